#include "base/failure.h"
#include "base/x11_helpers.h"
#include "quiet/quiet_sources.h"

#include <QMetaObject>
#include <QSocketNotifier>

#include <algorithm>

namespace {

// Selects property changes on window, or nothing.
void watch_properties(xcb_connection_t *c, xcb_window_t window, bool watch)
{
    const uint32_t mask = watch ? XCB_EVENT_MASK_PROPERTY_CHANGE : XCB_EVENT_MASK_NO_EVENT;
    xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &mask);
}

} // namespace

struct FullscreenWatch::Connection
{
    xcb_connection_t *c = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t active_window = XCB_ATOM_NONE;
    xcb_atom_t state = XCB_ATOM_NONE;
    xcb_atom_t fullscreen = XCB_ATOM_NONE;
    ~Connection()
    {
        if (c != nullptr)
            xcb_disconnect(c);
    }
};

FullscreenWatch::FullscreenWatch(const QByteArray &display,
    std::function<bool(quint32 window)> is_own_, QuietReport report_, QObject *parent)
    : QObject(parent)
    , x(std::make_unique<Connection>())
    , is_own(std::move(is_own_))
    , report(std::move(report_))
{
    int screen_number = 0;
    x->c = xcb_connect(display.isEmpty() ? nullptr : display.constData(), &screen_number);
    if (xcb_connection_has_error(x->c)) {
        QMetaObject::invokeMethod(
            this, [missing = report.missing] { missing(QStringLiteral("no X display")); },
            Qt::QueuedConnection);
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(x->c));
    for (int i = 0; i < screen_number && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    x->root = screens.data->root;
    x->active_window = x_atom(x->c, "_NET_ACTIVE_WINDOW");
    x->state = x_atom(x->c, "_NET_WM_STATE");
    x->fullscreen = x_atom(x->c, "_NET_WM_STATE_FULLSCREEN");
    watch_properties(x->c, x->root, true);
    readable = new QSocketNotifier(xcb_get_file_descriptor(x->c), QSocketNotifier::Read, this);
    connect(readable, &QSocketNotifier::activated, this,
        [this] { guarded("fullscreen window", [this] { read_events(); }); });
    follow_active_window();
    evaluate();
    // Replies waited for above may have queued events that the socket will not announce again.
    read_events();
}

FullscreenWatch::~FullscreenWatch() = default;

void FullscreenWatch::read_events()
{
    bool active_moved = false;
    bool state_changed = false;
    while (auto event = x_reply(xcb_poll_for_event(x->c))) {
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            continue; // errors about windows that went away, among others
        const auto *notify = reinterpret_cast<const xcb_property_notify_event_t *>(event.get());
        if (notify->window == x->root && notify->atom == x->active_window)
            active_moved = true;
        else if (notify->window == active && notify->atom == x->state)
            state_changed = true;
    }
    if (xcb_connection_has_error(x->c)) {
        // The display went away: nothing more to follow.
        readable->setEnabled(false);
        active = 0;
        active_moved = state_changed = false;
        if (reported) {
            reported = false;
            report.changed(false);
        }
        return;
    }
    if (active_moved)
        follow_active_window();
    if (active_moved || state_changed)
        evaluate();
    xcb_flush(x->c);
}

void FullscreenWatch::follow_active_window()
{
    const std::vector<uint32_t> named = x_values(x->c, x->root, x->active_window, XCB_ATOM_WINDOW);
    const xcb_window_t now = named.empty() ? 0 : named[0];
    if (now == active)
        return;
    if (active != 0 && active != x->root)
        watch_properties(x->c, active, false);
    active = now;
    if (active != 0 && active != x->root)
        watch_properties(x->c, active, true);
}

void FullscreenWatch::evaluate()
{
    bool fullscreen = false;
    if (active != 0 && !is_own(active)) {
        const std::vector<uint32_t> states = x_values(x->c, active, x->state, XCB_ATOM_ATOM);
        fullscreen = std::find(states.begin(), states.end(), x->fullscreen) != states.end();
    }
    if (fullscreen != reported) {
        reported = fullscreen;
        report.changed(fullscreen);
    }
}
