#include "app/jolking_dorvel.h"
#include "quiet/quiet_sources.h"

#include <QGuiApplication>
#include <QWidget>

Q_LOGGING_CATEGORY(quiet_log, "jolking.quiet", QtWarningMsg)

void JolkingDorvel::follow_quiet_sources()
{
    const auto report = [this](bool QuietSources::*source, const char *name) {
        return QuietReport {
            [this, source](bool on) { set_quiet_source(source, on); },
            // For those who ask: a source the desktop lacks is no fault the user must act on.
            [name](const QString &why) {
                qCInfo(quiet_log, "not following %s (%s); it never keeps the character quiet", name,
                    qUtf8Printable(why));
            },
            [name](
                const QString &what) { qCInfo(quiet_log, "%s: %s", name, qUtf8Printable(what)); },
        };
    };
    const QDBusConnection bus = QDBusConnection::sessionBus();
    follow_bus_source(
        bus, BusSource::screensaver, report(&QuietSources::screen_locked, "the screen lock"), this);
    follow_bus_source(bus, BusSource::notifications_inhibited,
        report(&QuietSources::notifications_inhibited, "Do Not Disturb (KDE)"), this);
    follow_bus_source(bus, BusSource::idle_inhibited,
        report(&QuietSources::idle_inhibited, "idle inhibitors"), this);
    follow_bus_source(bus, BusSource::screen_reader,
        report(&QuietSources::screen_reader, "the screen reader"), this);
#ifdef DORVEL_WAYLAND_CLIENT
    // Native Wayland windows, which the X display never sees; our own windows carry our
    // desktop entry's name as their app_id.
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        follow_toplevels(
            [](const QString &app_id) { return app_id == QGuiApplication::desktopFileName(); },
            report(&QuietSources::toplevel_fullscreen, "fullscreen windows (Wayland)"), this);
    } else {
        report(&QuietSources::toplevel_fullscreen, "fullscreen windows (Wayland)")
            .missing(QStringLiteral("no Wayland display"));
    }
#endif
    if (is_gnome_session(qEnvironmentVariable("XDG_CURRENT_DESKTOP")))
        follow_banners(report(&QuietSources::banners_hidden, "Do Not Disturb (GNOME)"), this);
    else
        report(&QuietSources::banners_hidden, "Do Not Disturb (GNOME)")
            .missing(QStringLiteral("not a GNOME session"));
    // Only on X11 are our windows' ids X windows; elsewhere none of them can be the active one.
    const bool on_x11 = QGuiApplication::platformName() == QLatin1String("xcb");
    follow_fullscreen(
        QByteArray(), [on_x11](quint32 window) { return on_x11 && QWidget::find(WId(window)); },
        report(&QuietSources::fullscreen_active, "fullscreen windows"), this);
}
