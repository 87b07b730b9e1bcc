#include "base/failure.h"
#include "quiet/quiet_sources.h"

// GLib names a struct member `signals`, which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

#include <QLibrary>

namespace {

constexpr auto SCHEMA = "org.gnome.desktop.notifications";
constexpr auto KEY = "show-banners";

// GIO is loaded when GNOME's setting is first followed: linked, it cost every start on every
// desktop 1.1 MiB of peak memory and 2.5 ms (docs/performance.md).
QLibrary &gio_library()
{
    static QLibrary library(QStringLiteral("gio-2.0"), 0);
    return library;
}
#define GIO(function) reinterpret_cast<decltype(&function)>(gio_library().resolve(#function))

struct BannersWatch : QObject
{
    BannersWatch(QuietReport report, QObject *parent)
        : QObject(parent)
        , report(std::move(report))
    { }
    ~BannersWatch() override
    {
        if (settings != nullptr) {
            GIO(g_signal_handlers_disconnect_matched)
            (settings, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
            GIO(g_object_unref)(settings);
        }
    }
    void reread() { report.tell(!GIO(g_settings_get_boolean)(settings, KEY)); }

    QuietReport report;
    GSettings *settings = nullptr;
};

} // namespace

void follow_banners(QuietReport report, QObject *parent)
{
    auto *watch = new BannersWatch(std::move(report), parent);
    if (!gio_library().load()) {
        watch->report.lose(gio_library().errorString());
        return;
    }
    GSettingsSchemaSource *source = GIO(g_settings_schema_source_get_default)();
    GSettingsSchema *schema
        = source != nullptr ? GIO(g_settings_schema_source_lookup)(source, SCHEMA, TRUE) : nullptr;
    if (schema != nullptr && GIO(g_settings_schema_has_key)(schema, KEY))
        watch->settings = GIO(g_settings_new_full)(schema, nullptr, nullptr);
    if (schema != nullptr)
        GIO(g_settings_schema_unref)(schema);
    if (watch->settings == nullptr) {
        watch->report.lose(QStringLiteral("the schema %1 is not installed").arg(SCHEMA));
        return;
    }
    GIO(g_signal_connect_data)
    (watch->settings, "changed::show-banners",
        G_CALLBACK(+[](GSettings *, const gchar *, gpointer data) {
            guarded(
                "Do Not Disturb (GSettings)", [&] { static_cast<BannersWatch *>(data)->reread(); });
        }),
        watch, nullptr, GConnectFlags(0));
    // GSettings sends change notifications only for keys that have been read.
    watch->reread();
}
