#include "base/failure.h"
#include "quiet/quiet_sources.h"

// GLib names a struct member `signals`, which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

namespace {

constexpr auto SCHEMA = "org.gnome.desktop.notifications";
constexpr auto KEY = "show-banners";

struct BannersWatch : QObject
{
    BannersWatch(QuietReport report, QObject *parent)
        : QObject(parent)
        , report(std::move(report))
    { }
    ~BannersWatch() override
    {
        if (settings != nullptr) {
            g_signal_handlers_disconnect_by_data(settings, this);
            g_object_unref(settings);
        }
    }
    void reread() { report.tell(!g_settings_get_boolean(settings, KEY)); }

    QuietReport report;
    GSettings *settings = nullptr;
};

void on_changed(GSettings *, const gchar *, gpointer watch)
{
    guarded("Do Not Disturb (GSettings)", [&] { static_cast<BannersWatch *>(watch)->reread(); });
}

} // namespace

void follow_banners(QuietReport report, QObject *parent)
{
    auto *watch = new BannersWatch(std::move(report), parent);
    GSettingsSchemaSource *source = g_settings_schema_source_get_default();
    GSettingsSchema *schema
        = source != nullptr ? g_settings_schema_source_lookup(source, SCHEMA, TRUE) : nullptr;
    if (schema != nullptr && g_settings_schema_has_key(schema, KEY))
        watch->settings = g_settings_new_full(schema, nullptr, nullptr);
    if (schema != nullptr)
        g_settings_schema_unref(schema);
    if (watch->settings == nullptr) {
        watch->report.lose(QStringLiteral("the schema %1 is not installed").arg(SCHEMA));
        return;
    }
    g_signal_connect(watch->settings, "changed::show-banners", G_CALLBACK(on_changed), watch);
    // GSettings sends change notifications only for keys that have been read.
    watch->reread();
}
