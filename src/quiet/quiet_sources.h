#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QDBusMessage;
class QSocketNotifier;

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
};

// GNOME's session manager lists what its inhibitors hold back in InhibitedActions, a set of
// flags; this one is "the session must not go idle", which is what a film, a presentation or a
// call asks for.
constexpr quint32 GNOME_INHIBIT_IDLE = 8;

// Whether InhibitedActions holds the idle flag.
constexpr bool holds_idle(quint32 inhibited_actions)
{
    return (inhibited_actions & GNOME_INHIBIT_IDLE) != 0;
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
    void set(Service &service, bool on);
    void note(Service *service, const QString &what);

    QDBusConnection bus;
    QuietReport report;
    std::vector<Service> services;
    BusSource source;
    bool reported = false;
    bool absence_told = false;
    bool bus_gone = false;
};

// GNOME's Do Not Disturb: show-banners false in org.gnome.desktop.notifications, read through
// GSettings when that schema is installed, followed through its change notification (which
// arrives through the GLib main context that Qt's event loop runs).
class BannersWatch : public QObject
{
public:
    explicit BannersWatch(QuietReport report, QObject *parent = nullptr);
    ~BannersWatch() override;

    // Called by GSettings on a change of the key.
    void reread();

private:
    QuietReport report;
    struct _GSettings *settings = nullptr; // GIO's own name; its header stays out of this one
    bool reported = false;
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
    struct Connection;
    void read_events();
    void follow_active_window();
    void evaluate();

    std::unique_ptr<Connection> x;
    std::function<bool(quint32)> is_own;
    QuietReport report;
    QSocketNotifier *readable = nullptr;
    quint32 active = 0;
    bool reported = false;
};
