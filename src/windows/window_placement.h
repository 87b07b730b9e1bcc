#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

// The top-left corner that centres a window on the screen: half the screen less half the
// window, each halved with integer division rounding down.
QPoint centred_position(QSize screen, QSize window);

// Where a new window opens, for window_position.
struct PlacementInput
{
    QRect screen; // the whole screen, for the centring rule on it
    QRect available; // the screen less its panels and docks, in desktop coordinates
    QRect main_frame; // the main window with its frame; null while it is not shown
    QSize window; // the new window's size, frame excluded
    QMargins frame; // the frame the window manager puts around the new window
};

// The top-left corner of a new window's frame: by the centring rule (on the screen, counted from
// its top-left corner, which is the desktop's origin on a single screen), unless the frame there
// would overlap the main window's frame. Then beside the main window, touching it, with the
// whole frame inside the available area: to its right, else its left, else below, else above;
// beside it, the new window lines up with the main window's top (left or right) or left edge
// (below or above) as far as the area allows. When no side has room, the centring rule.
QPoint window_position(const PlacementInput &input);
