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
#include <string_view>

namespace {

struct ToplevelWatch : QObject
{
    ToplevelWatch(std::function<bool(const QString &)> is_own, QuietReport report, QObject *parent)
        : QObject(parent)
        , tracker(std::move(is_own))
        , report(std::move(report))
    { }
    ~ToplevelWatch() override
    {
        // Plain proxies, none of which has a destroy request.
        for (void *proxy : std::initializer_list<void *> { manager, listed, registry })
            if (proxy != nullptr)
                wl_proxy_destroy(static_cast<wl_proxy *>(proxy));
#ifdef DORVEL_PLASMA_WINDOWS
        if (plasma != nullptr)
            org_kde_plasma_window_management_destroy(plasma);
#endif
        if (display != nullptr)
            wl_display_disconnect(display);
    }

    void globals_listed();
    void event(void *object, std::string_view name, const wl_argument *args);
    void lost(const QString &why)
    {
        readable->setEnabled(false);
        tracker.forget_all();
        report.lose(why);
    }
    void read_events()
    {
        // The usual reading sequence of a client that waits on the socket itself.
        while (wl_display_prepare_read(display) != 0)
            wl_display_dispatch_pending(display);
        if (wl_display_read_events(display) < 0 || wl_display_dispatch_pending(display) < 0)
            return lost(QStringLiteral("the Wayland connection ended"));
        wl_display_flush(display);
    }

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

// Every event of the registry, the window lists and their windows comes here by name, whatever
// the version bound adds.
int dispatch(const void *watch, void *object, uint32_t, const wl_message *event, wl_argument *args)
{
    guarded("fullscreen windows (Wayland)", [&] {
        static_cast<ToplevelWatch *>(const_cast<void *>(watch))->event(object, event->name, args);
    });
    return 0;
}

void listen(void *object, ToplevelWatch *watch)
{
    wl_proxy_add_dispatcher(static_cast<wl_proxy *>(object), dispatch, watch, nullptr);
}

// The first offer of an interface, bound at the newest version both sides know; global's
// arguments are the name, the interface and the version.
template <typename T>
void bind(T *&bound, const wl_interface &wanted, wl_registry *registry, const wl_argument *global)
{
    if (bound == nullptr && std::strcmp(global[1].s, wanted.name) == 0)
        bound = static_cast<T *>(wl_registry_bind(
            registry, global[0].u, &wanted, std::min(global[2].u, uint32_t(wanted.version))));
}

void ToplevelWatch::globals_listed()
{
    wl_callback_destroy(listed);
    listed = nullptr;
    if (manager != nullptr) {
        listen(manager, this);
        qCDebug(quiet_log) << "following the compositor's windows for fullscreen ones";
        return;
    }
#ifdef DORVEL_PLASMA_WINDOWS
    if (plasma != nullptr) {
        tracker.list = ToplevelTracker::List::plasma;
        listen(plasma, this);
        qCDebug(quiet_log) << "following KWin's windows for fullscreen ones";
        return;
    }
#endif
    // KWin lists its windows only to a program whose desktop file asks for the list.
    lost(QStringLiteral("the compositor lists its windows to none of this build's protocols "
                        "(zwlr_foreign_toplevel_manager_v1, org_kde_plasma_window_management "
                        "where built); KWin offers the latter to an installed copy only, whose "
                        "desktop file names it in X-KDE-Wayland-Interfaces"));
}

// The registry's, then both lists' events, wlroots' first, KWin's second where they differ.
void ToplevelWatch::event(void *object, std::string_view name, const wl_argument *args)
{
    if (object == listed)
        return globals_listed();
    if (name == "global") {
        bind(manager, zwlr_foreign_toplevel_manager_v1_interface, registry, args);
#ifdef DORVEL_PLASMA_WINDOWS
        // From version 4, which ends a window's first description with initial_state.
        if (args[2].u >= 4)
            bind(plasma, org_kde_plasma_window_management_interface, registry, args);
#endif
    } else if (name == "toplevel") {
        listen(args[0].o, this);
    } else if (name == "finished") {
        lost(QStringLiteral("the compositor stopped listing its windows"));
#ifdef DORVEL_PLASMA_WINDOWS
    } else if (name == "window") {
        listen(org_kde_plasma_window_management_get_window(plasma, args[0].u), this);
    } else if (name == "window_with_uuid") { // from version 13
        listen(org_kde_plasma_window_management_get_window_by_uuid(plasma, args[1].s), this);
    } else if (name == "state_changed") {
        tracker.plasma_state(object, args[0].u);
    } else if (name == "unmapped") {
        tracker.closed(object);
        org_kde_plasma_window_destroy(static_cast<org_kde_plasma_window *>(object));
#endif
    } else if (name == "app_id" || name == "app_id_changed") {
        tracker.app_id(object, QString::fromUtf8(args[0].s));
    } else if (name == "state") {
        tracker.state(object, static_cast<const uint32_t *>(args[0].a->data),
            args[0].a->size / sizeof(uint32_t));
    } else if (name == "done" || name == "initial_state") {
        tracker.done(object);
    } else if (name == "closed") {
        tracker.closed(object);
        zwlr_foreign_toplevel_handle_v1_destroy(
            static_cast<zwlr_foreign_toplevel_handle_v1 *>(object));
    }
    report.tell(tracker.fullscreen_active());
}

} // namespace

void follow_toplevels(
    std::function<bool(const QString &)> is_own, QuietReport report, QObject *parent)
{
    auto *watch = new ToplevelWatch(std::move(is_own), std::move(report), parent);
    wl_display *display = watch->display = wl_display_connect(nullptr);
    if (display == nullptr)
        return watch->report.lose(QStringLiteral("no Wayland compositor"));
    listen(watch->registry = wl_display_get_registry(display), watch);
    // Answered after every global has been named: whether a list was among them.
    listen(watch->listed = wl_display_sync(display), watch);
    wl_display_flush(display);
    watch->readable = new QSocketNotifier(wl_display_get_fd(display), QSocketNotifier::Read, watch);
    QObject::connect(watch->readable, &QSocketNotifier::activated, watch,
        [watch] { guarded("fullscreen windows (Wayland)", [watch] { watch->read_events(); }); });
}
