#include "app/front_without_focus.h"

#include <QGuiApplication>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#endif

namespace {

#if QT_CONFIG(xcb)

template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    const Reply<xcb_intern_atom_reply_t> answer(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr),
        &std::free);
    return answer ? answer->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// Whether the window manager lists the hint among those it supports (the list can change when
// another window manager takes over, so it is read each time: one round trip per phrase).
bool supported(xcb_connection_t *c, xcb_window_t root, xcb_atom_t hint)
{
    const xcb_atom_t net_supported = atom(c, "_NET_SUPPORTED");
    const Reply<xcb_get_property_reply_t> list(
        xcb_get_property_reply(
            c, xcb_get_property(c, 0, root, net_supported, XCB_ATOM_ATOM, 0, 4096), nullptr),
        &std::free);
    if (!list || list->format != 32)
        return false;
    const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(list.get()));
    const int count = xcb_get_property_value_length(list.get()) / int(sizeof(xcb_atom_t));
    return std::find(atoms, atoms + count, hint) != atoms + count;
}

// On X11, asks the window manager to put the window at the front of its layer where it offers
// that as a change of stacking alone. Where it does not (xfwm4), nothing is asked: a raise there
// either activates the window or does nothing at all, and the window's on-top state already keeps
// it above every ordinary window. False when this is not X11.
bool restack_on_x11(QWidget *window)
{
    // Other platforms may offer the interface too (offscreen does), without a connection.
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (QGuiApplication::platformName() != QLatin1String("xcb") || x11 == nullptr
        || x11->connection() == nullptr)
        return false;
    xcb_connection_t *c = x11->connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t restack = atom(c, "_NET_RESTACK_WINDOW");
    if (restack == XCB_ATOM_NONE || !supported(c, root, restack))
        return true;
    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = xcb_window_t(window->winId());
    message.type = restack;
    message.data.data32[0] = 2; // from a pager: a change of stacking, not of the focus
    message.data.data32[1] = XCB_WINDOW_NONE; // no sibling: the front of its layer
    message.data.data32[2] = XCB_STACK_MODE_ABOVE;
    xcb_send_event(c, 0, root,
        XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char *>(&message));
    xcb_flush(c);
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
