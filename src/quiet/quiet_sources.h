#pragma once

#include <QDBusConnection>
#include <QLoggingCategory>
#include <QObject>
#include <QString>

#include <functional>
#include <utility>

// How the desktop's sources of quiet are followed, silent unless asked for
// (QT_LOGGING_RULES="jolking.quiet=true"); warnings stay on.
Q_DECLARE_LOGGING_CATEGORY(quiet_log)

// How a source of quiet reports, on the UI thread: `changed` when its state changes (first
// only if it starts on), `missing` once if it cannot be followed (it stays off), `note` lines
// for the quiet log about how it is followed.
struct QuietReport
{
    std::function<void(bool on)> changed;
    std::function<void(const QString &why)> missing;
    std::function<void(const QString &what)> note;
    bool told = false;
    bool lost = false;

    void tell(bool on)
    {
        if (on == told)
            return;
        told = on;
        changed(on);
    }
    void lose(const QString &why)
    {
        tell(false);
        if (!std::exchange(lost, true))
            missing(why);
    }
};

// Whether GNOME's InhibitedActions flags hold off going idle, as a film or a call asks.
constexpr bool holds_idle(quint32 inhibited_actions)
{
    return (inhibited_actions & 8) != 0;
}

// The sources of quiet that desktop services hold on the session bus.
enum class BusSource {
    screensaver, // org.freedesktop.ScreenSaver or org.gnome.ScreenSaver
    notifications_inhibited, // KDE's Do Not Disturb: org.freedesktop.Notifications' Inhibited
    idle_inhibited, // org.gnome.SessionManager's InhibitedActions, or PowerManagement's
    screen_reader, // ScreenReaderEnabled of org.a11y.Bus
};

// Follows one of them as a child of parent: each of its services is asked when it joins the
// bus, then followed through its change signal; on while any says so. A service that leaves,
// or the bus going away, counts as off. Asks never start a service.
void follow_bus_source(QDBusConnection bus, BusSource source, QuietReport report, QObject *parent);

// GNOME's Do Not Disturb: show-banners false in org.gnome.desktop.notifications, through
// GSettings, whose change notification comes through the GLib main loop Qt runs.
void follow_banners(QuietReport report, QObject *parent);

// Another program's fullscreen window in front on an X display (display, or $DISPLAY when
// empty): the root's _NET_ACTIVE_WINDOW has _NET_WM_STATE_FULLSCREEN. On a connection of its
// own, so that the property changes it selects (on the root and the active window only) never
// mix with Qt's. is_own: whether a window is ours.
void follow_fullscreen(const QByteArray &display, std::function<bool(quint32 window)> is_own,
    QuietReport report, QObject *parent);

#ifdef DORVEL_WAYLAND_CLIENT
// Another program's fullscreen window in front on a Wayland compositor, from wlroots'
// foreign-toplevel list (sway, labwc, ...) or KWin's, on a connection of its own. Missing
// when neither is offered. is_own: whether a window of this app_id is ours.
void follow_toplevels(
    std::function<bool(const QString &app_id)> is_own, QuietReport report, QObject *parent);
#endif
