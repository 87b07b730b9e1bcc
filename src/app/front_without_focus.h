#pragma once

#include <QMargins>

#include <functional>
#include <optional>

class QWidget;

// Shows window and brings it to the front of its layer without giving it the keyboard: the
// window the user is typing in stays active. Its first map asks for no focus (a user time of 0
// for the window manager). On X11, XWayland included, the front is asked for as a pager asks,
// with _NET_RESTACK_WINDOW, which window managers apply as a change of stacking alone; where the
// window manager does not offer it (xfwm4, which takes a plain raise as a request for the focus),
// the window's on-top state alone keeps it above ordinary windows. Elsewhere (Wayland, macOS) a
// plain raise, which does not activate there. A click on the window still gives it the keyboard.
void show_in_front_without_focus(QWidget *window);

// The window manager's frame around window as it says on X11 (_NET_FRAME_EXTENTS, set before it
// maps the window, where Qt may still have none); nothing elsewhere or where it does not say.
std::optional<QMargins> window_manager_frame(QWidget *window);

// On X11, calls changed (queued) each time the window manager sets the extents of its frame
// around window: once it has framed it, which may be after the window first paints. Nothing
// elsewhere.
void on_frame_extents(QWidget *window, std::function<void()> changed);
