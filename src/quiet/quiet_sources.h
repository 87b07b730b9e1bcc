#pragma once

#include <QDBusConnection>
#include <QLoggingCategory>
#include <QObject>
#include <QString>

#include <functional>
#include <utility>

// How the sources of quiet are followed: silent unless QT_LOGGING_RULES="jolking.quiet=true".
Q_DECLARE_LOGGING_CATEGORY(quiet_log)

// How a source of quiet reports on the UI thread: `changed` when its state changes (first only
// if it starts on), `missing` once if it cannot be followed, `note` lines for the quiet log.
struct QuietReport
{
    std::function<void(bool on)> changed;
    std::function<void(const QString &why)> missing;
    std::function<void(const QString &what)> note;
    bool told = false;
    bool lost = false;

    void tell(bool on)
    {
        if (std::exchange(told, on) != on)
            changed(on);
    }
    void lose(const QString &why)
    {
        tell(false);
        if (!std::exchange(lost, true))
            missing(why);
    }
};

// Whether GNOME's InhibitedActions flags hold off going idle (8), as a film or a call asks.
constexpr bool holds_idle(quint32 inhibited_actions)
{
    return (inhibited_actions & 8) != 0;
}

// The sources of quiet that desktop services hold on the session bus (dbus_sources.cpp names
// the services of each).
enum class BusSource { screensaver, notifications_inhibited, idle_inhibited, screen_reader };

// Follows one of them as a child of parent: each of its services is asked when it joins the
// bus, then followed through its change signal; on while any says so. A service that leaves,
// or the bus going away, counts as off. Asks never start a service.
void follow_bus_source(QDBusConnection bus, BusSource source, QuietReport report, QObject *parent);

// GNOME's Do Not Disturb: show-banners false in org.gnome.desktop.notifications (GSettings).
void follow_banners(QuietReport report, QObject *parent);

// Another program's fullscreen window in front on an X display (display, or $DISPLAY when
// empty), on a connection of its own so that the property changes it selects never mix with
// Qt's. is_own: whether a window is ours.
void follow_fullscreen(const QByteArray &display, std::function<bool(quint32 window)> is_own,
    QuietReport report, QObject *parent);

#ifdef DORVEL_WAYLAND_CLIENT
// The same on a Wayland compositor, from wlroots' foreign-toplevel list (sway, labwc, ...) or
// KWin's; missing when neither is offered. is_own: whether a window of this app_id is ours.
void follow_toplevels(
    std::function<bool(const QString &app_id)> is_own, QuietReport report, QObject *parent);
#endif
