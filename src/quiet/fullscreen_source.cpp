#include "base/failure.h"
#include "base/x11_helpers.h"
#include "quiet/quiet_sources.h"

#include <QSocketNotifier>

#include <algorithm>

namespace {

struct FullscreenWatch : QObject
{
    FullscreenWatch(const QByteArray &display, std::function<bool(quint32)> is_own_,
        QuietReport report_, QObject *parent)
        : QObject(parent)
        , is_own(std::move(is_own_))
        , report(std::move(report_))
    {
        int screen_number = 0;
        c = xcb_connect(display.isEmpty() ? nullptr : display.constData(), &screen_number);
        if (xcb_connection_has_error(c)) {
            report.lose(QStringLiteral("no X display"));
            return;
        }
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
        for (int i = 0; i < screen_number && screens.rem > 0; ++i)
            xcb_screen_next(&screens);
        root = screens.data->root;
        active_atom = x_atom(c, "_NET_ACTIVE_WINDOW");
        state_atom = x_atom(c, "_NET_WM_STATE");
        fullscreen_atom = x_atom(c, "_NET_WM_STATE_FULLSCREEN");
        watch_properties(root, true);
        readable = new QSocketNotifier(xcb_get_file_descriptor(c), QSocketNotifier::Read, this);
        connect(readable, &QSocketNotifier::activated, this,
            [this] { guarded("fullscreen window", [this] { read_events(); }); });
        follow_active_window();
        // Replies waited for above may have queued events that the socket will not announce again.
        read_events();
    }
    ~FullscreenWatch() override { xcb_disconnect(c); }

    // Selects property changes on window, or nothing; never on the root, which stays watched.
    void watch_properties(xcb_window_t window, bool watch)
    {
        const uint32_t mask = watch ? XCB_EVENT_MASK_PROPERTY_CHANGE : XCB_EVENT_MASK_NO_EVENT;
        if (window != 0 && (window != root || watch))
            xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &mask);
    }

    void read_events()
    {
        bool changed = false;
        while (auto event = x_reply(xcb_poll_for_event(c))) {
            if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
                continue; // errors about windows that went away, among others
            const auto *notify = reinterpret_cast<const xcb_property_notify_event_t *>(event.get());
            changed = changed || (notify->window == root && notify->atom == active_atom)
                || (notify->window == active && notify->atom == state_atom);
        }
        if (xcb_connection_has_error(c)) { // the display went away
            readable->setEnabled(false);
            active = 0;
            return report.tell(false);
        }
        if (changed)
            follow_active_window();
        xcb_flush(c);
    }

    // Follows the property changes of the window now active, and tells whether it is fullscreen.
    void follow_active_window()
    {
        const std::vector<uint32_t> named = x_values(c, root, active_atom, XCB_ATOM_WINDOW);
        const xcb_window_t now = named.empty() ? 0 : named[0];
        if (now != active) {
            watch_properties(active, false);
            watch_properties(active = now, true);
        }
        bool fullscreen = false;
        if (active != 0 && !is_own(active)) {
            const std::vector<uint32_t> states = x_values(c, active, state_atom, XCB_ATOM_ATOM);
            fullscreen = std::find(states.begin(), states.end(), fullscreen_atom) != states.end();
        }
        report.tell(fullscreen);
    }

    std::function<bool(quint32)> is_own;
    QuietReport report;
    xcb_connection_t *c = nullptr;
    xcb_window_t root = 0, active = 0;
    xcb_atom_t active_atom = 0, state_atom = 0, fullscreen_atom = 0;
    QSocketNotifier *readable = nullptr;
};

} // namespace

void follow_fullscreen(const QByteArray &display, std::function<bool(quint32)> is_own,
    QuietReport report, QObject *parent)
{
    new FullscreenWatch(display, std::move(is_own), std::move(report), parent);
}
