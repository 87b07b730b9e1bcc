#include "app/front_without_focus.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#if QT_CONFIG(xcb)
#include "base/x11_helpers.h"

#include <QAbstractNativeEventFilter>
#include <QTimer>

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

// The window's X window: Qt makes another when the window's flags change before it shows.
xcb_window_t x_id(QWidget *window)
{
    return xcb_window_t(window->windowHandle()->winId());
}

xcb_window_t root_of(xcb_connection_t *c)
{
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

bool holds(const std::vector<uint32_t> &values, uint32_t value)
{
    return std::find(values.begin(), values.end(), value) != values.end();
}

// Follows the window's own properties on X11. A window that maps with a user time of 0 is
// refused the focus, as asked; KWin then marks it as asking for attention (Plasma's task bar
// highlights it until it is clicked), and so does marco when the active window overlaps it.
// Whenever the window's state shows the mark while it is shown without activation, the window
// manager is asked to take it off (action 0, from an ordinary application: source 1); a refused
// request to activate it (a second start) keeps it.
class X11Watch : public QObject, public QAbstractNativeEventFilter
{
public:
    X11Watch(QWidget *window, xcb_connection_t *c)
        : QObject(window)
        , window(window)
        , c(c)
        , state(x_atom(c, "_NET_WM_STATE"))
        , attention(x_atom(c, "_NET_WM_STATE_DEMANDS_ATTENTION"))
        , extents(x_atom(c, "_NET_FRAME_EXTENTS"))
    {
        setObjectName(QStringLiteral("dorvel_x11_watch"));
        qApp->installNativeEventFilter(this);
    }
    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        const auto *event = static_cast<const xcb_property_notify_event_t *>(message);
        if (type != "xcb_generic_event_t" || (event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY
            || window->windowHandle() == nullptr || event->window != x_id(window))
            return false;
        const xcb_window_t own = event->window;
        if (event->atom == state && window->testAttribute(Qt::WA_ShowWithoutActivating)
            && holds(x_values(c, own, state, XCB_ATOM_ATOM), attention))
            x_ask_window_manager(c, root_of(c), own, state, { 0, attention, 0, 1, 0 });
        else if (event->atom == extents && frame_changed)
            QTimer::singleShot(0, this, frame_changed);
        return false;
    }
    std::function<void()> frame_changed;

private:
    QWidget *window;
    xcb_connection_t *c;
    xcb_atom_t state, attention, extents;
};

// The window's watch, made the first time it is asked for (before or after the window first
// shows); none when this is not X11.
X11Watch *x11_watch(QWidget *window)
{
    xcb_connection_t *c = x11_connection();
    if (c == nullptr)
        return nullptr;
    auto *watch = window->findChild<QObject *>(
        QStringLiteral("dorvel_x11_watch"), Qt::FindDirectChildrenOnly);
    return watch != nullptr ? static_cast<X11Watch *>(watch) : new X11Watch(window, c);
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
    x11_watch(window);
    const xcb_window_t root = root_of(c);
    // The list of hints can change when another window manager takes over, so it is read each
    // time: one round trip per phrase.
    const xcb_atom_t restack = x_atom(c, "_NET_RESTACK_WINDOW");
    if (restack == XCB_ATOM_NONE
        || !holds(x_values(c, root, x_atom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM), restack))
        return true;
    // From a pager (source 2): a change of stacking, not of the focus; no sibling: the front of
    // its layer.
    x_ask_window_manager(
        c, root, x_id(window), restack, { 2, XCB_WINDOW_NONE, XCB_STACK_MODE_ABOVE, 0, 0 });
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

void on_frame_extents(QWidget *window, std::function<void()> changed)
{
#if QT_CONFIG(xcb)
    if (X11Watch *watch = x11_watch(window))
        watch->frame_changed = std::move(changed);
#else
    (void)window;
    (void)changed;
#endif
}

std::optional<QMargins> window_manager_frame(QWidget *window)
{
#if QT_CONFIG(xcb)
    if (xcb_connection_t *c = x11_connection(); c != nullptr && window->windowHandle() != nullptr) {
        const std::vector<uint32_t> extents
            = x_values(c, x_id(window), x_atom(c, "_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL);
        if (extents.size() == 4) // left, right, top, bottom
            return QMargins(int(extents[0]), int(extents[2]), int(extents[1]), int(extents[3]));
    }
#endif
    (void)window;
    return std::nullopt;
}
