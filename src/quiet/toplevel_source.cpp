#include "base/failure.h"
#include "quiet/quiet_sources.h"
#include "quiet/toplevel_tracker.h"

#include "wlr-foreign-toplevel-client.h"
#ifdef DORVEL_PLASMA_WINDOWS
#include "plasma-window-management-client.h"
#endif

#include <QSocketNotifier>
#include <wayland-client.h>

#include <algorithm>
#include <cstring>

namespace {

class ToplevelWatch : public QObject
{
public:
    ToplevelWatch(std::function<bool(const QString &)> is_own, QuietReport report, QObject *parent);
    ~ToplevelWatch() override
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

    // Both lists' events about one window, fed to the tracker. On wlroots' list nothing counts
    // before done, so only done and closed change the report there.
    void app_id(const void *window, const char *id)
    {
        tracker.app_id(window, QString::fromUtf8(id));
        report.tell(tracker.fullscreen_active());
    }
    void done(const void *window)
    {
        tracker.done(window);
        report.tell(tracker.fullscreen_active());
    }
    void closed(const void *window)
    {
        tracker.closed(window);
        report.tell(tracker.fullscreen_active());
    }
    void globals_listed();
    void lost(const QString &why);
    void read_events();

    std::function<bool(const QString &)> is_own;
    ToplevelTracker tracker;
    QuietReport report;
    QSocketNotifier *readable = nullptr;
    wl_display *display = nullptr;
    wl_registry *registry = nullptr;
    wl_callback *listed = nullptr; // answered once the registry has named every global
    zwlr_foreign_toplevel_manager_v1 *manager = nullptr;
#ifdef DORVEL_PLASMA_WINDOWS
    org_kde_plasma_window_management *plasma = nullptr; // KWin's list, where wlroots' is not
#endif
};

// The newest version whose events the generated code knows.
constexpr uint32_t MANAGER_VERSION = 3;
#ifdef DORVEL_PLASMA_WINDOWS
// KWin's list: the oldest version that ends a window's first description (initial_state), and
// the newest whose events are handled below (the protocol files of Debian 12 and 13 know it).
constexpr uint32_t PLASMA_MIN_VERSION = 4;
constexpr uint32_t PLASMA_VERSION = 16;
#endif

ToplevelWatch &of(void *data)
{
    return *static_cast<ToplevelWatch *>(data);
}

// An event whose content does not bear on fullscreen windows.
template <typename... Arguments> void ignore(void *, Arguments...) { }

const zwlr_foreign_toplevel_handle_v1_listener TOPLEVEL_LISTENER = {
    .title = ignore,
    .app_id = [](void *data, zwlr_foreign_toplevel_handle_v1 *window,
                  const char *id) { of(data).app_id(window, id); },
    .output_enter = ignore,
    .output_leave = ignore,
    .state =
        [](void *data, zwlr_foreign_toplevel_handle_v1 *window, wl_array *states) {
            of(data).tracker.state(window, static_cast<const uint32_t *>(states->data),
                states->size / sizeof(uint32_t));
        },
    .done = [](void *data, zwlr_foreign_toplevel_handle_v1 *window) { of(data).done(window); },
    .closed =
        [](void *data, zwlr_foreign_toplevel_handle_v1 *window) {
            of(data).closed(window);
            zwlr_foreign_toplevel_handle_v1_destroy(window);
        },
    .parent = ignore,
};

const zwlr_foreign_toplevel_manager_v1_listener MANAGER_LISTENER = {
    .toplevel =
        [](void *data, zwlr_foreign_toplevel_manager_v1 *,
            zwlr_foreign_toplevel_handle_v1 *window) {
            zwlr_foreign_toplevel_handle_v1_add_listener(window, &TOPLEVEL_LISTENER, data);
        },
    .finished =
        [](void *data, zwlr_foreign_toplevel_manager_v1 *) {
            of(data).lost(QStringLiteral("the compositor stopped listing its windows"));
        },
};

#ifdef DORVEL_PLASMA_WINDOWS

// Every event up to PLASMA_VERSION has a handler: the Wayland library calls them unchecked.
// Newer releases of the protocol add events past that version, which is all this binds; their
// members stay empty.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
const org_kde_plasma_window_listener PLASMA_WINDOW_LISTENER = {
    .title_changed = ignore,
    .app_id_changed = [](void *data, org_kde_plasma_window *window,
                          const char *id) { of(data).app_id(window, id); },
    .state_changed =
        [](void *data, org_kde_plasma_window *window, uint32_t flags) {
            of(data).tracker.plasma_state(window, flags);
            of(data).report.tell(of(data).tracker.fullscreen_active());
        },
    .virtual_desktop_changed = ignore,
    .themed_icon_name_changed = ignore,
    .unmapped =
        [](void *data, org_kde_plasma_window *window) {
            of(data).closed(window);
            org_kde_plasma_window_destroy(window);
        },
    .initial_state = [](void *data, org_kde_plasma_window *window) { of(data).done(window); },
    .parent_window = ignore,
    .geometry = ignore,
    .icon_changed = ignore,
    .pid_changed = ignore,
    .virtual_desktop_entered = ignore,
    .virtual_desktop_left = ignore,
    .application_menu = ignore,
    .activity_entered = ignore,
    .activity_left = ignore,
    .resource_name_changed = ignore,
};

// Versions before 13 name a window by a number, later ones by a uuid as well.
const org_kde_plasma_window_management_listener PLASMA_LIST_LISTENER = {
    .show_desktop_changed = ignore,
    .window =
        [](void *data, org_kde_plasma_window_management *list, uint32_t id) {
            org_kde_plasma_window_add_listener(
                org_kde_plasma_window_management_get_window(list, id), &PLASMA_WINDOW_LISTENER,
                data);
        },
    .stacking_order_changed = ignore,
    .stacking_order_uuid_changed = ignore,
    .window_with_uuid =
        [](void *data, org_kde_plasma_window_management *list, uint32_t, const char *uuid) {
            org_kde_plasma_window_add_listener(
                org_kde_plasma_window_management_get_window_by_uuid(list, uuid),
                &PLASMA_WINDOW_LISTENER, data);
        },
};
#pragma GCC diagnostic pop

#endif

void on_global(
    void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t version)
{
    ToplevelWatch &wayland = of(data);
    if (wayland.manager == nullptr
        && std::strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name) == 0) {
        wayland.manager = static_cast<zwlr_foreign_toplevel_manager_v1 *>(wl_registry_bind(registry,
            name, &zwlr_foreign_toplevel_manager_v1_interface, std::min(version, MANAGER_VERSION)));
    }
#ifdef DORVEL_PLASMA_WINDOWS
    if (wayland.plasma == nullptr && version >= PLASMA_MIN_VERSION
        && std::strcmp(interface, org_kde_plasma_window_management_interface.name) == 0) {
        wayland.plasma = static_cast<org_kde_plasma_window_management *>(wl_registry_bind(registry,
            name, &org_kde_plasma_window_management_interface, std::min(version, PLASMA_VERSION)));
    }
#endif
}

const wl_registry_listener REGISTRY_LISTENER = { .global = on_global, .global_remove = ignore };

const wl_callback_listener LISTED_LISTENER = {
    .done = [](void *data, wl_callback *, uint32_t) { of(data).globals_listed(); },
};

ToplevelWatch::ToplevelWatch(
    std::function<bool(const QString &)> is_own_, QuietReport report_, QObject *parent)
    : QObject(parent)
    , is_own(std::move(is_own_))
    , tracker(is_own)
    , report(std::move(report_))
{
    display = wl_display_connect(nullptr);
    if (display == nullptr) {
        report.lose_later(this, QStringLiteral("no Wayland compositor"));
        return;
    }
    registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &REGISTRY_LISTENER, this);
    // Answered after every global has been named: whether the manager was among them.
    listed = wl_display_sync(display);
    wl_callback_add_listener(listed, &LISTED_LISTENER, this);
    wl_display_flush(display);
    readable = new QSocketNotifier(wl_display_get_fd(display), QSocketNotifier::Read, this);
    connect(readable, &QSocketNotifier::activated, this,
        [this] { guarded("fullscreen windows (Wayland)", [this] { read_events(); }); });
}

void ToplevelWatch::globals_listed()
{
    wl_callback_destroy(listed);
    listed = nullptr;
    if (manager != nullptr) {
        zwlr_foreign_toplevel_manager_v1_add_listener(manager, &MANAGER_LISTENER, this);
        qCDebug(quiet_log) << "following the compositor's windows for fullscreen ones";
        return;
    }
#ifdef DORVEL_PLASMA_WINDOWS
    if (plasma != nullptr) {
        tracker = ToplevelTracker(is_own, ToplevelTracker::List::plasma);
        org_kde_plasma_window_management_add_listener(plasma, &PLASMA_LIST_LISTENER, this);
        wl_display_flush(display);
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

void ToplevelWatch::lost(const QString &why)
{
    readable->setEnabled(false);
    tracker.forget_all();
    report.lose(why);
}

void ToplevelWatch::read_events()
{
    // The usual reading sequence of a client that waits on the socket itself.
    while (wl_display_prepare_read(display) != 0)
        wl_display_dispatch_pending(display);
    if (wl_display_read_events(display) < 0 || wl_display_dispatch_pending(display) < 0) {
        lost(QStringLiteral("the Wayland connection ended"));
        return;
    }
    wl_display_flush(display);
}

} // namespace

void follow_toplevels(
    std::function<bool(const QString &)> is_own, QuietReport report, QObject *parent)
{
    new ToplevelWatch(std::move(is_own), std::move(report), parent);
}
