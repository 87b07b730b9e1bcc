#include "quiet/toplevel_source.h"

#include "base/failure.h"
#include "quiet/quiet_log.h"

#include "wlr-foreign-toplevel-client.h"

#include <QSocketNotifier>
#include <wayland-client.h>

#include <algorithm>
#include <cstring>

namespace {

// The newest version whose events the generated code knows.
constexpr uint32_t MANAGER_VERSION = 3;

} // namespace

struct ToplevelWatch::Connection
{
    wl_display *display = nullptr;
    wl_registry *registry = nullptr;
    wl_callback *listed = nullptr; // answered once the registry has named every global
    zwlr_foreign_toplevel_manager_v1 *manager = nullptr;

    ~Connection()
    {
        if (manager != nullptr)
            zwlr_foreign_toplevel_manager_v1_destroy(manager);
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

void on_global(
    void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t version)
{
    auto *connection = static_cast<ToplevelWatch::Connection *>(data);
    if (connection->manager != nullptr
        || std::strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name) != 0)
        return;
    connection->manager = static_cast<zwlr_foreign_toplevel_manager_v1 *>(wl_registry_bind(registry,
        name, &zwlr_foreign_toplevel_manager_v1_interface, std::min(version, MANAGER_VERSION)));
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
    std::function<bool(const QString &)> is_own, QuietReport report_, QObject *parent)
    : QObject(parent)
    , tracker(std::move(is_own))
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
    if (wayland->manager == nullptr) {
        lost(QStringLiteral("the compositor does not list its windows "
                            "(no zwlr_foreign_toplevel_manager_v1)"));
        return;
    }
    zwlr_foreign_toplevel_manager_v1_add_listener(wayland->manager, &MANAGER_LISTENER, this);
    qCDebug(quiet_log) << "following the compositor's windows for fullscreen ones";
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
