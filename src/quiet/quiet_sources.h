#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QDBusMessage;
class QDBusPendingCallWatcher;
class QDBusServiceWatcher;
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

// What an answer of a desktop service means for a switch: only a boolean counts, anything else
// (a string "no", an integer 1) is not an answer. Nothing, with `why` set to what came instead.
std::optional<bool> boolean_answer(const QVariant &value, QString *why);

// The screensaver or screen lock: org.freedesktop.ScreenSaver or org.gnome.ScreenSaver on the
// bus, whichever is there (on when either says so); followed through ActiveChanged, and asked
// again with GetActive whenever one of them appears on the bus.
class ScreensaverWatch : public QObject
{
    Q_OBJECT
public:
    ScreensaverWatch(QDBusConnection bus, QuietReport report, QObject *parent = nullptr);

private slots:
    void freedesktop_changed(bool active);
    void gnome_changed(bool active);

private:
    // What is known of a service: whether it is there and answers its GetActive.
    enum class Known { unasked, absent, silent, followed };
    struct Service
    {
        QString name;
        QString path;
        bool active = false;
        Known known = Known::unasked;
    };
    void ask(std::size_t index);
    void answered(std::size_t index, const QDBusMessage &reply);
    void signalled(std::size_t index, bool active);
    void set(std::size_t index, bool active);
    void note(const QString &what) const;

    QDBusConnection bus;
    QuietReport report;
    std::array<Service, 2> services;
    QDBusServiceWatcher *presence = nullptr;
    bool reported = false;
    bool missing_told = false;
    bool absence_told = false;
};

// KDE's Do Not Disturb: the Inhibited property of org.freedesktop.Notifications, followed
// through PropertiesChanged.
class NotificationsWatch : public QObject
{
    Q_OBJECT
public:
    NotificationsWatch(QDBusConnection bus, QuietReport report, QObject *parent = nullptr);

private slots:
    void properties_changed(
        const QString &interface, const QVariantMap &changed, const QStringList &invalidated);

private:
    void ask();
    void answered(const QDBusMessage &reply);
    void set(bool inhibited);

    QDBusConnection bus;
    QuietReport report;
    QDBusServiceWatcher *presence = nullptr;
    bool reported = false;
    bool missing_told = false;
    QString last_note; // told once until something else is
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
    void *settings = nullptr; // the GSettings object; GIO stays out of this header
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
