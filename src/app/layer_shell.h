#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

class QScreen;
class QWidget;

// When none is kept: the screen's right edge, halfway down, clear of panels and of dialogs.
QPoint default_layer_place(QRect screen, QSize window);

// Makes window, not yet shown, a surface on the "top" layer anchored to its screen's top-left
// corner, taking the keyboard only when clicked into; false off native Wayland or the library.
bool make_layer_surface(QWidget *window);

// A layer surface's top-left corner put at top_left on screen; nothing for another window.
void place_layer_surface(QWidget *window, QPoint top_left, QScreen *screen);

// The margins of a window made a layer surface, which are its place; nothing for any other.
std::optional<QMargins> layer_surface_margins(QWidget *window);
