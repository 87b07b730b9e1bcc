#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

class QScreen;
class QWidget;

// Where the main window goes on the layer shell while no kept place says otherwise: at its
// screen's right edge, halfway down, clear of the top and bottom bands where panels open their
// menus and notifications show, and of the middle, where new windows (its own dialogs) open.
QPoint default_layer_place(QRect screen, QSize window);

// Makes window, a top-level widget not yet shown, a surface on the compositor's "top" layer with
// no exclusive zone, anchored to its screen's top-left corner, taking the keyboard only when
// clicked into. False, leaving the window as it is, off native Wayland or without the library.
bool make_layer_surface(QWidget *window);

// Puts a window made a layer surface with its top-left corner at top_left on screen; nothing for
// any other window.
void place_layer_surface(QWidget *window, QPoint top_left, QScreen *screen);

// The margins of a window made a layer surface, which are its place; nothing for any other.
std::optional<QMargins> layer_surface_margins(QWidget *window);
