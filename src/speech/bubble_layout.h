#pragma once

#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>

// The bubble wraps its text at 200 pixels inside its padding (10 left and right, 5 above and
// below) and its 1-pixel border.
inline constexpr int BUBBLE_WRAP_WIDTH = 200;
inline constexpr int BUBBLE_FRAME_WIDTH = 2 * (10 + 1);
inline constexpr int BUBBLE_FRAME_HEIGHT = 2 * (5 + 1);
// Where the bubble sits when it fits below the character.
inline constexpr QPoint BUBBLE_HOME { 0, 150 };

struct BubbleLayout
{
    QString shown; // the lines it shows, joined by "\n"
    QRect geometry; // in the content area
    bool elided = false; // the last shown line ends in "…" for the part left out
};

// Where the bubble goes in an area of the given size and which lines of the text it shows.
// At home when it fits below it; otherwise moved up so that its lower edge rests on the area's;
// a text taller than the whole area shows the lines that fit, the last ending in "…". Only a
// bounded prefix of the text is laid out, so the cost does not grow with the text.
BubbleLayout layout_bubble(const QFont &font, const QString &text, QSize area);
