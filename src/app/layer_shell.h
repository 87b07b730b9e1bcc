#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

class QScreen;
class QWidget;

// Whether this build can put a window on the layer shell at all.
bool layer_shell_built();

// Where the main window goes on the layer shell until a kept position says otherwise: its
// top-left corner on a screen, the window at the screen's right edge and halfway down. That is
// clear of the bands along the top and bottom edges where panels open their menus and tooltips
// (the tray sits at a panel's right end, so its menu opens in a right-hand corner) and where
// notifications show, and clear of the middle, where compositors put new windows (Dorvel's own
// dialogs included), which the top layer would cover.
QPoint default_layer_place(QRect screen, QSize window);

// Makes window, a top-level widget not yet shown, a surface on the compositor's "top" layer:
// above ordinary windows, no exclusive zone (panels keep their room and other windows theirs),
// keyboard focus only when the user clicks into it (never as it maps), anchored to the top-left
// corner of its screen. False, leaving the window as it is, where it cannot be (not on native
// Wayland, or built without the layer-shell library).
bool make_layer_surface(QWidget *window);

// Puts a window made a layer surface with its top-left corner at top_left (desktop
// coordinates), on screen; for a kept window position. Nothing for any other window.
void place_layer_surface(QWidget *window, QPoint top_left, QScreen *screen);

// The margins of a window made a layer surface, which are its place; nothing for any other.
std::optional<QMargins> layer_surface_margins(QWidget *window);
