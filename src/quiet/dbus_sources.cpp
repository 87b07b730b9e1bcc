#include "app/failure.h"
#include "quiet/quiet_sources.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

namespace {

const QString FREEDESKTOP_SCREENSAVER = QStringLiteral("org.freedesktop.ScreenSaver");
const QString GNOME_SCREENSAVER = QStringLiteral("org.gnome.ScreenSaver");
const QString NOTIFICATIONS = QStringLiteral("org.freedesktop.Notifications");
const QString NOTIFICATIONS_PATH = QStringLiteral("/org/freedesktop/Notifications");
const QString PROPERTIES = QStringLiteral("org.freedesktop.DBus.Properties");

// Runs done with the reply of an asynchronous call, on the caller's thread.
void on_reply(QObject *owner, const QDBusPendingCall &call,
    std::function<void(const QDBusMessage &)> done, const char *where)
{
    auto *watcher = new QDBusPendingCallWatcher(call, owner);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, owner,
        [watcher, done = std::move(done), where] {
            guarded(where, [&] { done(watcher->reply()); });
            watcher->deleteLater();
        });
}

void tell_missing(QObject *owner, const QuietReport &report, bool &told, const QString &why)
{
    if (told)
        return;
    told = true;
    // Later, never inside the constructor: the owner may still be wiring things up.
    QMetaObject::invokeMethod(
        owner, [missing = report.missing, why] { missing(why); }, Qt::QueuedConnection);
}

} // namespace

ScreensaverWatch::ScreensaverWatch(QDBusConnection bus_, QuietReport report_, QObject *parent)
    : QObject(parent)
    , bus(std::move(bus_))
    , report(std::move(report_))
    , services { { { FREEDESKTOP_SCREENSAVER, QStringLiteral("/org/freedesktop/ScreenSaver") },
          { GNOME_SCREENSAVER, QStringLiteral("/org/gnome/ScreenSaver") } } }
{
    if (!bus.isConnected()) {
        tell_missing(this, report, missing_told, QStringLiteral("no session bus"));
        return;
    }
    // Any object path: KDE sends the signal from more than one.
    bus.connect(FREEDESKTOP_SCREENSAVER, QString(), FREEDESKTOP_SCREENSAVER,
        QStringLiteral("ActiveChanged"), this, SLOT(freedesktop_changed(bool)));
    bus.connect(GNOME_SCREENSAVER, QString(), GNOME_SCREENSAVER, QStringLiteral("ActiveChanged"),
        this, SLOT(gnome_changed(bool)));
    presence = new QDBusServiceWatcher(this);
    presence->setConnection(bus);
    presence->setWatchedServices({ FREEDESKTOP_SCREENSAVER, GNOME_SCREENSAVER });
    connect(presence, &QDBusServiceWatcher::serviceRegistered, this,
        [this](const QString &name) { ask(name == FREEDESKTOP_SCREENSAVER ? 0 : 1); });
    connect(presence, &QDBusServiceWatcher::serviceUnregistered, this,
        [this](const QString &name) { set(name == FREEDESKTOP_SCREENSAVER ? 0 : 1, false); });
    ask(0);
    ask(1);
}

void ScreensaverWatch::freedesktop_changed(bool active)
{
    guarded("screensaver", [&] { set(0, active); });
}

void ScreensaverWatch::gnome_changed(bool active)
{
    guarded("screensaver", [&] { set(1, active); });
}

void ScreensaverWatch::ask(std::size_t index)
{
    const Service &service = services[index];
    QDBusMessage call = QDBusMessage::createMethodCall(
        service.name, service.path, service.name, QStringLiteral("GetActive"));
    // Follow what runs; never have the bus start a screensaver just to ask it.
    call.setAutoStartService(false);
    on_reply(
        this, bus.asyncCall(call),
        [this, index](const QDBusMessage &reply) {
            const bool answered
                = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty();
            services[index].failed = !answered;
            set(index, answered && reply.arguments().constFirst().toBool());
            if (services[0].failed && services[1].failed)
                tell_missing(this, report, missing_told,
                    QStringLiteral("no screensaver service on the session bus"));
        },
        "screensaver");
}

void ScreensaverWatch::set(std::size_t index, bool active)
{
    services[index].active = active;
    const bool on = services[0].active || services[1].active;
    if (on != reported) {
        reported = on;
        report.changed(on);
    }
}

NotificationsWatch::NotificationsWatch(QDBusConnection bus_, QuietReport report_, QObject *parent)
    : QObject(parent)
    , bus(std::move(bus_))
    , report(std::move(report_))
{
    if (!bus.isConnected()) {
        tell_missing(this, report, missing_told, QStringLiteral("no session bus"));
        return;
    }
    bus.connect(NOTIFICATIONS, NOTIFICATIONS_PATH, PROPERTIES, QStringLiteral("PropertiesChanged"),
        this, SLOT(properties_changed(QString, QVariantMap, QStringList)));
    presence = new QDBusServiceWatcher(this);
    presence->setConnection(bus);
    presence->setWatchedServices({ NOTIFICATIONS });
    connect(presence, &QDBusServiceWatcher::serviceRegistered, this, [this] { ask(); });
    connect(presence, &QDBusServiceWatcher::serviceUnregistered, this, [this] { set(false); });
    ask();
}

void NotificationsWatch::properties_changed(
    const QString &interface, const QVariantMap &changed, const QStringList &invalidated)
{
    guarded("Do Not Disturb", [&] {
        if (interface != NOTIFICATIONS)
            return;
        const auto value = changed.constFind(QStringLiteral("Inhibited"));
        if (value != changed.constEnd())
            set(value->toBool());
        else if (invalidated.contains(QStringLiteral("Inhibited")))
            ask();
    });
}

void NotificationsWatch::ask()
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        NOTIFICATIONS, NOTIFICATIONS_PATH, PROPERTIES, QStringLiteral("Get"));
    call << NOTIFICATIONS << QStringLiteral("Inhibited");
    call.setAutoStartService(false); // a notification service that starts later is asked then
    on_reply(
        this, bus.asyncCall(call),
        [this](const QDBusMessage &reply) {
            if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
                // A notification service without the property (GNOME's) has no such switch.
                // Asked without starting it, a service that is not running has no owner.
                const QString error = reply.errorName();
                const bool absent = error == "org.freedesktop.DBus.Error.NameHasNoOwner"
                    || error == "org.freedesktop.DBus.Error.ServiceUnknown";
                tell_missing(this, report, missing_told,
                    absent ? QStringLiteral("no notification service on the session bus")
                           : QStringLiteral("the notification service has no Inhibited property"));
                set(false);
                return;
            }
            set(qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant().toBool());
        },
        "Do Not Disturb");
}

void NotificationsWatch::set(bool inhibited)
{
    if (inhibited != reported) {
        reported = inhibited;
        report.changed(inhibited);
    }
}
