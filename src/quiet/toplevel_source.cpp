#include "quiet/toplevel_source.h"

#include "base/failure.h"
#include "quiet/quiet_log.h"

#include "wlr-foreign-toplevel-client.h"
#ifdef DORVEL_PLASMA_WINDOWS
#include "plasma-window-management-client.h"
#endif

#include <QSocketNotifier>
#include <wayland-client.h>

#include <algorithm>
#include <cstring>

namespace {

// The newest version whose events the generated code knows.
constexpr uint32_t MANAGER_VERSION = 3;
#ifdef DORVEL_PLASMA_WINDOWS
// KWin's list: the oldest version that ends a window's first description (initial_state), and
// the newest whose events are handled below (the protocol files of Debian 12 and 13 know it).
constexpr uint32_t PLASMA_MIN_VERSION = 4;
constexpr uint32_t PLASMA_VERSION = 16;
#endif

} // namespace

struct ToplevelWatch::Connection
{
    wl_display *display = nullptr;
    wl_registry *registry = nullptr;
    wl_callback *listed = nullptr; // answered once the registry has named every global
    zwlr_foreign_toplevel_manager_v1 *manager = nullptr;
#ifdef DORVEL_PLASMA_WINDOWS
    org_kde_plasma_window_management *plasma = nullptr; // KWin's list, where wlroots' is not
#endif

    ~Connection()
    {
        if (manager != nullptr)
            zwlr_foreign_toplevel_manager_v1_destroy(manager);
#ifdef DORVEL_PLASMA_WINDOWS
        if (plasma != nullptr)
            org_kde_plasma_window_management_destroy(plasma);
#endif
        if (listed != nullptr)
            wl_callback_destroy(listed);
        if (registry != nullptr)
            wl_registry_destroy(registry);
        if (display != nullptr)
            wl_display_disconnect(display);
    }
};

namespace {

ToplevelWatch *watch_of(void *data)
{
    return static_cast<ToplevelWatch *>(data);
}

ToplevelTracker::Handle handle_of(zwlr_foreign_toplevel_handle_v1 *toplevel)
{
    return reinterpret_cast<ToplevelTracker::Handle>(toplevel);
}

void on_title(void *, zwlr_foreign_toplevel_handle_v1 *, const char *) { }

void on_app_id(void *data, zwlr_foreign_toplevel_handle_v1 *toplevel, const char *app_id)
{
    watch_of(data)->tracker.app_id(handle_of(toplevel), QString::fromUtf8(app_id));
}

void on_output(void *, zwlr_foreign_toplevel_handle_v1 *, wl_output *) { }

void on_state(void *data, zwlr_foreign_toplevel_handle_v1 *toplevel, wl_array *states)
{
    watch_of(data)->tracker.state(handle_of(toplevel), static_cast<const uint32_t *>(states->data),
        states->size / sizeof(uint32_t));
}

void on_done(void *data, zwlr_foreign_toplevel_handle_v1 *toplevel)
{
    watch_of(data)->tracker.done(handle_of(toplevel));
    watch_of(data)->changed();
}

void on_closed(void *data, zwlr_foreign_toplevel_handle_v1 *toplevel)
{
    watch_of(data)->tracker.closed(handle_of(toplevel));
    zwlr_foreign_toplevel_handle_v1_destroy(toplevel);
    watch_of(data)->changed();
}

void on_parent(void *, zwlr_foreign_toplevel_handle_v1 *, zwlr_foreign_toplevel_handle_v1 *) { }

const zwlr_foreign_toplevel_handle_v1_listener TOPLEVEL_LISTENER = {
    on_title,
    on_app_id,
    on_output,
    on_output,
    on_state,
    on_done,
    on_closed,
    on_parent,
};

void on_toplevel(
    void *data, zwlr_foreign_toplevel_manager_v1 *, zwlr_foreign_toplevel_handle_v1 *toplevel)
{
    zwlr_foreign_toplevel_handle_v1_add_listener(toplevel, &TOPLEVEL_LISTENER, data);
}

void on_finished(void *data, zwlr_foreign_toplevel_manager_v1 *)
{
    watch_of(data)->lost(QStringLiteral("the compositor stopped listing its windows"));
}

const zwlr_foreign_toplevel_manager_v1_listener MANAGER_LISTENER = { on_toplevel, on_finished };

#ifdef DORVEL_PLASMA_WINDOWS

// An event whose content does not bear on fullscreen windows.
template <typename... Arguments> void ignore(void *, Arguments...) { }

ToplevelTracker::Handle handle_of(org_kde_plasma_window *window)
{
    return reinterpret_cast<ToplevelTracker::Handle>(window);
}

void on_plasma_app_id(void *data, org_kde_plasma_window *window, const char *app_id)
{
    watch_of(data)->tracker.app_id(handle_of(window), QString::fromUtf8(app_id));
    watch_of(data)->changed();
}

void on_plasma_state(void *data, org_kde_plasma_window *window, uint32_t flags)
{
    watch_of(data)->tracker.plasma_state(handle_of(window), flags);
    watch_of(data)->changed();
}

void on_plasma_initial_state(void *data, org_kde_plasma_window *window)
{
    watch_of(data)->tracker.done(handle_of(window));
    watch_of(data)->changed();
}

void on_plasma_unmapped(void *data, org_kde_plasma_window *window)
{
    watch_of(data)->tracker.closed(handle_of(window));
    org_kde_plasma_window_destroy(window);
    watch_of(data)->changed();
}

// Every event up to PLASMA_VERSION has a handler: the Wayland library calls them unchecked.
const org_kde_plasma_window_listener &plasma_window_listener()
{
    static const org_kde_plasma_window_listener listener = [] {
        org_kde_plasma_window_listener events {};
        events.title_changed = ignore;
        events.app_id_changed = on_plasma_app_id;
        events.state_changed = on_plasma_state;
        events.virtual_desktop_changed = ignore;
        events.themed_icon_name_changed = ignore;
        events.unmapped = on_plasma_unmapped;
        events.initial_state = on_plasma_initial_state;
        events.parent_window = ignore;
        events.geometry = ignore;
        events.icon_changed = ignore;
        events.pid_changed = ignore;
        events.virtual_desktop_entered = ignore;
        events.virtual_desktop_left = ignore;
        events.application_menu = ignore;
        events.activity_entered = ignore;
        events.activity_left = ignore;
        events.resource_name_changed = ignore;
        return events;
    }();
    return listener;
}

void follow_plasma_window(void *data, org_kde_plasma_window *window)
{
    org_kde_plasma_window_add_listener(window, &plasma_window_listener(), data);
}

// Versions before 13 name a window by a number, later ones by a uuid as well.
void on_plasma_window(void *data, org_kde_plasma_window_management *list, uint32_t id)
{
    follow_plasma_window(data, org_kde_plasma_window_management_get_window(list, id));
}

void on_plasma_window_with_uuid(
    void *data, org_kde_plasma_window_management *list, uint32_t, const char *uuid)
{
    follow_plasma_window(data, org_kde_plasma_window_management_get_window_by_uuid(list, uuid));
}

const org_kde_plasma_window_management_listener &plasma_list_listener()
{
    static const org_kde_plasma_window_management_listener listener = [] {
        org_kde_plasma_window_management_listener events {};
        events.show_desktop_changed = ignore;
        events.window = on_plasma_window;
        events.stacking_order_changed = ignore;
        events.stacking_order_uuid_changed = ignore;
        events.window_with_uuid = on_plasma_window_with_uuid;
        return events;
    }();
    return listener;
}

#endif

void on_global(
    void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t version)
{
    auto *connection = static_cast<ToplevelWatch::Connection *>(data);
    if (connection->manager == nullptr
        && std::strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name) == 0) {
        connection->manager
            = static_cast<zwlr_foreign_toplevel_manager_v1 *>(wl_registry_bind(registry, name,
                &zwlr_foreign_toplevel_manager_v1_interface, std::min(version, MANAGER_VERSION)));
    }
#ifdef DORVEL_PLASMA_WINDOWS
    if (connection->plasma == nullptr && version >= PLASMA_MIN_VERSION
        && std::strcmp(interface, org_kde_plasma_window_management_interface.name) == 0) {
        connection->plasma
            = static_cast<org_kde_plasma_window_management *>(wl_registry_bind(registry, name,
                &org_kde_plasma_window_management_interface, std::min(version, PLASMA_VERSION)));
    }
#endif
}

void on_global_remove(void *, wl_registry *, uint32_t) { }

const wl_registry_listener REGISTRY_LISTENER = { on_global, on_global_remove };

void on_listed(void *data, wl_callback *, uint32_t)
{
    watch_of(data)->globals_listed();
}

const wl_callback_listener LISTED_LISTENER = { on_listed };

} // namespace

ToplevelWatch::ToplevelWatch(
    std::function<bool(const QString &)> is_own_, QuietReport report_, QObject *parent)
    : QObject(parent)
    , is_own(std::move(is_own_))
    , tracker(is_own)
    , wayland(std::make_unique<Connection>())
    , report(std::move(report_))
{
    wayland->display = wl_display_connect(nullptr);
    if (wayland->display == nullptr) {
        // Later, never inside the constructor: the owner may still be wiring things up.
        QMetaObject::invokeMethod(
            this, [this] { lost(QStringLiteral("no Wayland compositor")); }, Qt::QueuedConnection);
        return;
    }
    wayland->registry = wl_display_get_registry(wayland->display);
    wl_registry_add_listener(wayland->registry, &REGISTRY_LISTENER, wayland.get());
    // Answered after every global has been named: whether the manager was among them.
    wayland->listed = wl_display_sync(wayland->display);
    wl_callback_add_listener(wayland->listed, &LISTED_LISTENER, this);
    wl_display_flush(wayland->display);
    readable
        = new QSocketNotifier(wl_display_get_fd(wayland->display), QSocketNotifier::Read, this);
    connect(readable, &QSocketNotifier::activated, this,
        [this] { guarded("fullscreen windows (Wayland)", [this] { read_events(); }); });
}

ToplevelWatch::~ToplevelWatch() = default;

void ToplevelWatch::globals_listed()
{
    wl_callback_destroy(wayland->listed);
    wayland->listed = nullptr;
    if (wayland->manager != nullptr) {
        zwlr_foreign_toplevel_manager_v1_add_listener(wayland->manager, &MANAGER_LISTENER, this);
        qCDebug(quiet_log) << "following the compositor's windows for fullscreen ones";
        return;
    }
#ifdef DORVEL_PLASMA_WINDOWS
    if (wayland->plasma != nullptr) {
        tracker = ToplevelTracker(is_own, ToplevelTracker::List::plasma);
        org_kde_plasma_window_management_add_listener(
            wayland->plasma, &plasma_list_listener(), this);
        wl_display_flush(wayland->display);
        qCDebug(quiet_log) << "following KWin's windows for fullscreen ones";
        return;
    }
    // KWin lists its windows only to a program whose desktop file asks for the list.
    lost(QStringLiteral("the compositor lists its windows to none of this program's protocols "
                        "(zwlr_foreign_toplevel_manager_v1, org_kde_plasma_window_management); "
                        "KWin offers the latter to an installed copy only, whose desktop file "
                        "names it in X-KDE-Wayland-Interfaces"));
#else
    lost(QStringLiteral("the compositor does not list its windows "
                        "(no zwlr_foreign_toplevel_manager_v1; this build cannot read KWin's "
                        "list)"));
#endif
}

void ToplevelWatch::changed()
{
    const bool on = tracker.fullscreen_active();
    if (on != reported) {
        reported = on;
        report.changed(on);
    }
}

void ToplevelWatch::lost(const QString &why)
{
    if (readable != nullptr)
        readable->setEnabled(false);
    tracker.forget_all();
    changed();
    if (!missing_told) {
        missing_told = true;
        report.missing(why);
    }
}

void ToplevelWatch::read_events()
{
    wl_display *display = wayland->display;
    // The usual reading sequence of a client that waits on the socket itself.
    while (wl_display_prepare_read(display) != 0)
        wl_display_dispatch_pending(display);
    if (wl_display_read_events(display) < 0 || wl_display_dispatch_pending(display) < 0) {
        lost(QStringLiteral("the Wayland connection ended"));
        return;
    }
    wl_display_flush(display);
}
