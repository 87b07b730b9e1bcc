#include "app/front_without_focus.h"

#include <QGuiApplication>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#if QT_CONFIG(xcb)
#include "base/x11_helpers.h"

#include <algorithm>
#endif

namespace {

#if QT_CONFIG(xcb)

// The X display's connection, or none when this is not X11 (other platforms may offer the
// interface too, as offscreen does, without a connection).
xcb_connection_t *x11_connection()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (QGuiApplication::platformName() != QLatin1String("xcb") || x11 == nullptr)
        return nullptr;
    return x11->connection();
}

xcb_window_t root_of(xcb_connection_t *c)
{
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

// On X11, asks the window manager to put the window at the front of its layer where it offers
// that as a change of stacking alone. Where it does not (xfwm4), nothing is asked: a raise there
// either activates the window or does nothing at all, and the window's on-top state already keeps
// it above every ordinary window. False when this is not X11.
bool restack_on_x11(QWidget *window)
{
    xcb_connection_t *c = x11_connection();
    if (c == nullptr)
        return false;
    const xcb_window_t root = root_of(c);
    const auto own = xcb_window_t(window->winId());
    // A window that maps with a user time of 0 is refused the focus, as asked; KWin then marks
    // it as asking for attention, and Plasma's task bar highlights it until it is clicked. It
    // asks for none: the state is removed (action 0), from an ordinary application (source 1).
    x_ask_window_manager(c, root, own, x_atom(c, "_NET_WM_STATE"),
        { 0, x_atom(c, "_NET_WM_STATE_DEMANDS_ATTENTION"), 0, 1, 0 });
    // The list of hints can change when another window manager takes over, so it is read each
    // time: one round trip per phrase.
    const xcb_atom_t restack = x_atom(c, "_NET_RESTACK_WINDOW");
    const std::vector<uint32_t> supported
        = x_values(c, root, x_atom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM);
    if (restack == XCB_ATOM_NONE
        || std::find(supported.begin(), supported.end(), restack) == supported.end())
        return true;
    // From a pager (source 2): a change of stacking, not of the focus; no sibling: the front of
    // its layer.
    x_ask_window_manager(c, root, own, restack, { 2, XCB_WINDOW_NONE, XCB_STACK_MODE_ABOVE, 0, 0 });
    return true;
}

#else

bool restack_on_x11(QWidget *)
{
    return false;
}

#endif

} // namespace

void show_in_front_without_focus(QWidget *window)
{
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->show();
    if (!restack_on_x11(window))
        window->raise();
}

std::optional<QMargins> window_manager_frame(QWidget *window)
{
#if QT_CONFIG(xcb)
    if (xcb_connection_t *c = x11_connection(); c != nullptr && window->windowHandle() != nullptr) {
        const std::vector<uint32_t> extents = x_values(
            c, xcb_window_t(window->winId()), x_atom(c, "_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL);
        if (extents.size() == 4) // left, right, top, bottom
            return QMargins(int(extents[0]), int(extents[2]), int(extents[1]), int(extents[3]));
    }
#endif
    (void)window;
    return std::nullopt;
}
