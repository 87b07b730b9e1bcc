#pragma once

#include <QDBusConnection>
#include <QLoggingCategory>
#include <QObject>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

class QDBusMessage;
class QSocketNotifier;
struct xcb_connection_t;

// What the desktop's sources of quiet are doing: which are followed, which cannot be, and what
// their services answered. Silent unless asked for, as in QT_LOGGING_RULES="jolking.quiet=true";
// warnings, kept for faults the user must act on, stay on.
Q_DECLARE_LOGGING_CATEGORY(quiet_log)

// How a source of quiet reports, always on the thread that made it (the UI thread): `changed`
// whenever its state changes (never with the state it last reported; the first report comes
// only if the source starts on), `missing` at most once, when it cannot be followed at all,
// after which it stays off. `note`, when set, hears how the source is followed as that changes
// (a service not there yet, one that does not answer or answers with something else than a
// boolean, one that is followed again): lines for the quiet log, never a state.
struct QuietReport
{
    std::function<void(bool on)> changed;
    std::function<void(const QString &why)> missing;
    std::function<void(const QString &what)> note;
    bool told = false;
    bool lost = false;

    // Calls `changed` unless the source already said so.
    void tell(bool on)
    {
        if (on == told)
            return;
        told = on;
        changed(on);
    }
    // The source cannot be followed (any more): off, and `missing` told once.
    void lose(const QString &why)
    {
        tell(false);
        if (!std::exchange(lost, true))
            missing(why);
    }
    // Never inside a constructor: the owner may still be wiring things up.
    void lose_later(QObject *watch, const QString &why)
    {
        QMetaObject::invokeMethod(
            watch, [this, why] { lose(why); }, Qt::QueuedConnection);
    }
};

// GNOME's session manager lists what its inhibitors hold back in InhibitedActions, a set of
// flags; this one is "the session must not go idle", which is what a film, a presentation or a
// call asks for.
constexpr bool holds_idle(quint32 inhibited_actions)
{
    return (inhibited_actions & 8) != 0;
}

// The sources of quiet that desktop services hold on the session bus.
enum class BusSource {
    // The screensaver or screen lock: org.freedesktop.ScreenSaver or org.gnome.ScreenSaver
    // (GetActive, ActiveChanged).
    screensaver,
    // KDE's Do Not Disturb: the Inhibited property of org.freedesktop.Notifications.
    notifications_inhibited,
    // A program keeps the session from going idle: GNOME's org.gnome.SessionManager holds the
    // idle flag in InhibitedActions (also told by its inhibitor signals), or
    // org.freedesktop.PowerManagement.Inhibit says HasInhibit.
    idle_inhibited,
    // A screen reader runs: ScreenReaderEnabled of org.a11y.Status on org.a11y.Bus.
    screen_reader,
};

// Follows one of them. Each of its services is asked once it is on the bus (and again whenever
// it gets another owner), then followed through its change signal; the source is on while any
// of them says so. A service that leaves the bus, or the bus going away, counts as off. Asks
// never start a service.
class BusSourceWatch : public QObject
{
    Q_OBJECT
public:
    BusSourceWatch(
        QDBusConnection bus, BusSource source, QuietReport report, QObject *parent = nullptr);
    ~BusSourceWatch() override;

    struct Service; // one service's switch: how it is asked and followed, and what it said

private slots:
    void signalled(const QDBusMessage &message);

private:
    void ask(Service &service);
    void answered(Service &service, const QDBusMessage &reply);
    void follow(Service &service, bool on, const QString &how);
    void set(Service &service, bool on);
    void note(Service *service, const QString &what);

    QDBusConnection bus;
    QuietReport report;
    std::vector<Service> services;
    QString absence; // what the log says while none of them is on the bus
    QString on_word; // how it names the source's state ("active"), and "not " that
    bool absence_told = false;
};

// GNOME's Do Not Disturb: show-banners false in org.gnome.desktop.notifications, read through
// GSettings when that schema is installed, followed through its change notification (which
// arrives through the GLib main context that Qt's event loop runs).
class BannersWatch : public QObject
{
public:
    explicit BannersWatch(QuietReport report, QObject *parent = nullptr);
    ~BannersWatch() override;

    void reread(); // called by GSettings on a change of the key

private:
    QuietReport report;
    struct _GSettings *settings = nullptr; // GIO's own name; its header stays out of this one
};

// A fullscreen window in front: on an X display (X11 or XWayland), the window named by the
// root's _NET_ACTIVE_WINDOW has _NET_WM_STATE_FULLSCREEN and is not one of ours. Uses a
// connection of its own, so that the property changes it selects never mix with Qt's, and
// follows PropertyNotify on the root and on the active window only: no wake-up while nothing
// changes.
class FullscreenWatch : public QObject
{
public:
    // display: the X display's name, empty for $DISPLAY. is_own: whether a window is ours.
    FullscreenWatch(const QByteArray &display, std::function<bool(quint32 window)> is_own,
        QuietReport report, QObject *parent = nullptr);
    ~FullscreenWatch() override;

private:
    void read_events();
    void follow_active_window();

    xcb_connection_t *c = nullptr;
    quint32 root = 0, active = 0;
    quint32 active_atom = 0, state_atom = 0, fullscreen_atom = 0;
    std::function<bool(quint32)> is_own;
    QuietReport report;
    QSocketNotifier *readable = nullptr;
};

#ifdef DORVEL_WAYLAND_CLIENT
// Follows a fullscreen window in front, as a child of parent, on a Wayland compositor that lists
// its windows through wlroots' foreign-toplevel protocol (sway, Hyprland, river, labwc, ...) or
// KWin's own list (org_kde_plasma_window_management, where the build has its protocol file): the
// activated toplevel is fullscreen and not one of ours. Uses a Wayland connection of its own, read
// whenever its socket has something to read: no wake-up while nothing changes. Missing when no
// compositor answers or it offers neither list to this program. is_own: whether a window of
// this app_id is one of ours.
void follow_toplevels(
    std::function<bool(const QString &app_id)> is_own, QuietReport report, QObject *parent);
#endif
