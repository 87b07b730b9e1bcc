#include "base/failure.h"
#include "quiet/quiet_sources.h"

// GLib names a struct member `signals`, which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

#include <QMetaObject>

#include <dlfcn.h>

namespace {

constexpr auto SCHEMA = "org.gnome.desktop.notifications";
constexpr auto KEY = "show-banners";

// GIO's few functions used here, loaded when this source is first followed (after the window's
// first paint) rather than linked: linked, GIO and the six libraries it needs would load at every
// start, before the first frame.
struct Gio
{
    decltype(&g_settings_schema_source_get_default) schema_source_get_default = nullptr;
    decltype(&g_settings_schema_source_lookup) schema_source_lookup = nullptr;
    decltype(&g_settings_schema_has_key) schema_has_key = nullptr;
    decltype(&g_settings_schema_unref) schema_unref = nullptr;
    decltype(&g_settings_new_full) settings_new_full = nullptr;
    decltype(&g_settings_get_boolean) settings_get_boolean = nullptr;
    decltype(&g_signal_connect_data) signal_connect_data = nullptr;
    decltype(&g_signal_handlers_disconnect_matched) signal_handlers_disconnect_matched = nullptr;
    decltype(&g_object_unref) object_unref = nullptr;
    bool loaded = false;
};

template <typename F> void find(void *library, const char *name, F &function, bool &all)
{
    function = reinterpret_cast<F>(dlsym(library, name));
    all = all && function != nullptr;
}

// Loaded once, never unloaded; `loaded` is false where GIO is not installed.
const Gio &gio()
{
    static const Gio functions = [] {
        Gio g;
        void *library = dlopen("libgio-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return g;
        bool all = true;
        find(library, "g_settings_schema_source_get_default", g.schema_source_get_default, all);
        find(library, "g_settings_schema_source_lookup", g.schema_source_lookup, all);
        find(library, "g_settings_schema_has_key", g.schema_has_key, all);
        find(library, "g_settings_schema_unref", g.schema_unref, all);
        find(library, "g_settings_new_full", g.settings_new_full, all);
        find(library, "g_settings_get_boolean", g.settings_get_boolean, all);
        find(library, "g_signal_connect_data", g.signal_connect_data, all);
        find(library, "g_signal_handlers_disconnect_matched", g.signal_handlers_disconnect_matched,
            all);
        find(library, "g_object_unref", g.object_unref, all);
        g.loaded = all;
        return g;
    }();
    return functions;
}

void on_changed(GSettings *, const gchar *, gpointer watch)
{
    guarded("Do Not Disturb (GSettings)", [&] { static_cast<BannersWatch *>(watch)->reread(); });
}

} // namespace

BannersWatch::BannersWatch(QuietReport report_, QObject *parent)
    : QObject(parent)
    , report(std::move(report_))
{
    const Gio &g = gio();
    GSettingsSchemaSource *source = g.loaded ? g.schema_source_get_default() : nullptr;
    GSettingsSchema *schema
        = source != nullptr ? g.schema_source_lookup(source, SCHEMA, TRUE) : nullptr;
    const bool usable = schema != nullptr && g.schema_has_key(schema, KEY);
    if (!usable) {
        if (schema != nullptr)
            g.schema_unref(schema);
        const QString why = g.loaded ? QStringLiteral("the schema %1 is not installed").arg(SCHEMA)
                                     : QStringLiteral("GIO (libgio-2.0.so.0) is not installed");
        QMetaObject::invokeMethod(
            this, [missing = report.missing, why] { missing(why); }, Qt::QueuedConnection);
        return;
    }
    GSettings *gsettings = g.settings_new_full(schema, nullptr, nullptr);
    g.schema_unref(schema);
    settings = gsettings;
    g.signal_connect_data(gsettings, "changed::show-banners", G_CALLBACK(on_changed), this, nullptr,
        GConnectFlags(0));
    // GSettings sends change notifications only for keys that have been read.
    reread();
}

BannersWatch::~BannersWatch()
{
    if (settings != nullptr) {
        gio().signal_handlers_disconnect_matched(
            settings, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
        gio().object_unref(settings);
    }
}

void BannersWatch::reread()
{
    const bool hidden = !gio().settings_get_boolean(static_cast<GSettings *>(settings), KEY);
    if (hidden != reported) {
        reported = hidden;
        report.changed(hidden);
    }
}
