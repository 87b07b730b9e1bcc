#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringList>

// Half the screen less half the window, each halved rounding down: the centring rule.
QPoint centred_position(QSize screen, QSize window);

struct PlacementInput
{
    QRect screen; // the whole screen, for the centring rule on it
    QRect available; // the screen less its panels and docks, in desktop coordinates
    QRect main_frame; // the main window with its frame; null while it is not shown
    QSize window; // the new window's size, frame excluded
    QMargins frame; // the frame the window manager puts around the new window
};

// The top-left corner of a new window's frame: by the centring rule on the screen, unless the
// frame there would overlap the main window's. Then beside the main window, touching it, wholly
// inside the available area: to its right, else left, below, above, lined up with its top or
// left edge as far as the area allows; the centring rule when no side has room.
QPoint window_position(const PlacementInput &input);

// Where a selected row of the History list (-1: none) is once the list is read again. The history
// grows at its end and loses its oldest entries, so the row moves up by the fewest oldest entries
// that make the old list agree with the new one, and is -1 when it was one of them.
int row_after_reread(const QStringList &before, int row, const QStringList &after);
