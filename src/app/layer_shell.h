#pragma once

#include <QMargins>
#include <QPoint>

#include <optional>

class QScreen;
class QWidget;

// Whether this build can put a window on the layer shell at all.
bool layer_shell_built();

// Makes window, a top-level widget not yet shown, a surface on the compositor's "top" layer:
// above ordinary windows, no exclusive zone (panels keep their room and other windows theirs),
// keyboard focus only when the user clicks into it, anchored to the top-left corner of its
// screen. False, leaving the window as it is, where it cannot be (not on native Wayland, or
// built without the layer-shell library).
bool make_layer_surface(QWidget *window);

// Puts a window made a layer surface with its top-left corner at top_left (desktop
// coordinates), on screen; for a kept window position. Nothing for any other window.
void place_layer_surface(QWidget *window, QPoint top_left, QScreen *screen);

// The margins of a window made a layer surface, which are its place; nothing for any other.
std::optional<QMargins> layer_surface_margins(QWidget *window);
