#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringList>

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

// The top-left corner of a new window's frame: by the centring rule on the screen (counted from
// its top-left corner), unless the frame there would overlap the main window's frame. Then
// beside the main window, touching it, wholly inside the available area: to its right, else its
// left, else below, else above, lined up with the main window's top or left edge as far as the
// area allows. When no side has room, the centring rule.
QPoint window_position(const PlacementInput &input);

// Where a selected row of the History list is once the list is read again. The history only
// grows at its end and loses its oldest entries at its start, so the new list is taken as the
// old one less the fewest oldest entries that make it agree; the row moves up by as many, and is
// -1 when it was one of them. -1 too when no row was selected.
int row_after_reread(const QStringList &before, int row, const QStringList &after);
