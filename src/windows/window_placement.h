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

// A new window's frame corner by the centring rule, unless the frame would overlap the main one's:
// then touching it inside the available area, to its right, else left, below, above, lined up with
// its top or left edge as far as the area allows; the centring rule when no side has room.
QPoint window_position(const PlacementInput &input);

// A selected History row (-1: none) once the list is read again: it moves up by the fewest oldest
// entries whose loss makes the old list agree with the new one, -1 when it was one of them.
int row_after_reread(const QStringList &before, int row, const QStringList &after);
