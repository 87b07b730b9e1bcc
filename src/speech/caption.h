#pragma once

#include "speech/lipsync_plan.h"

#include <QElapsedTimer>
#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <vector>

// Wrapped at 200 pixels in 5 pixels of padding and a 1-pixel border, in the band below the face.
inline constexpr int BUBBLE_WRAP_WIDTH = 200;
inline constexpr int BUBBLE_FRAME_HEIGHT = 2 * (5 + 1);
inline constexpr QPoint BUBBLE_HOME { 0, 150 };

// A segment's lines at the wrap width, how many the band shows, and the first shown at each step.
struct Caption
{
    QStringList lines; // the whole text, never empty (an empty text is one empty line)
    qsizetype rows = 1; // how many lines show at once: all of them, or as many as the band holds
    QRect geometry; // the bubble's, in the content area: the same at every step
    std::vector<qsizetype> first_line; // per plan step, the first line shown

    // The first line shown at a step of the plan; at or past its end, the last lines show.
    qsizetype first_shown(std::size_t step) const;
    QString shown_from(qsizetype first) const;
};

Caption make_caption(const QFont &font, const QString &text, const LipsyncPlan &plan, QSize area);

// One segment's mouth animation, held by its own timers until its last step has run.
struct MouthChain
{
    LipsyncPlan plan;
    Caption caption; // the bubble's lines at each step
    qsizetype shown_line = -1; // the first line the bubble shows now
    std::vector<qint64> deadlines_ms; // when each step starts, and the end of the last
    QElapsedTimer clock; // started with the first step
    quint64 generation = 0; // which chain is the newest
    std::vector<qint64> fired_ms; // when each step and the reset ran, on the chain's clock
};
