#include "base/failure.h"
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

// An error reply that says nobody owns the name: the service is not running.
bool is_absent(const QDBusMessage &reply)
{
    const QString error = reply.errorName();
    return error == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner")
        || error == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown");
}

// An error reply of the bus itself for a call that got no answer in time.
bool is_unanswered(const QDBusMessage &reply)
{
    const QString error = reply.errorName();
    return error == QLatin1String("org.freedesktop.DBus.Error.NoReply")
        || error == QLatin1String("org.freedesktop.DBus.Error.Timeout")
        || error == QLatin1String("org.freedesktop.DBus.Error.TimedOut");
}

// What an error reply says, for the quiet log.
QString error_text(const QDBusMessage &reply)
{
    if (is_unanswered(reply))
        return QStringLiteral("no answer in time: %1").arg(reply.errorMessage());
    return QStringLiteral("%1: %2").arg(reply.errorName(), reply.errorMessage());
}

} // namespace

std::optional<bool> boolean_answer(const QVariant &value, QString *why)
{
    if (value.metaType().id() == QMetaType::Bool)
        return value.toBool();
    switch (value.metaType().id()) {
    case QMetaType::UnknownType:
        *why = QStringLiteral("nothing");
        break;
    case QMetaType::QString:
        *why = QStringLiteral("the string \"%1\"").arg(value.toString());
        break;
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        *why = QStringLiteral("the number %1").arg(value.toString());
        break;
    default:
        *why = QStringLiteral("a value of type %1").arg(QString::fromLatin1(value.typeName()));
    }
    return std::nullopt;
}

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
    // Any object path: KDE sends the signal from more than one. Only a boolean argument
    // matches the slots' signature, so a signal with anything else never arrives.
    bus.connect(FREEDESKTOP_SCREENSAVER, QString(), FREEDESKTOP_SCREENSAVER,
        QStringLiteral("ActiveChanged"), this, SLOT(freedesktop_changed(bool)));
    bus.connect(GNOME_SCREENSAVER, QString(), GNOME_SCREENSAVER, QStringLiteral("ActiveChanged"),
        this, SLOT(gnome_changed(bool)));
    presence = new QDBusServiceWatcher(this);
    presence->setConnection(bus);
    presence->setWatchedServices({ FREEDESKTOP_SCREENSAVER, GNOME_SCREENSAVER });
    connect(presence, &QDBusServiceWatcher::serviceRegistered, this,
        [this](const QString &name) { ask(name == FREEDESKTOP_SCREENSAVER ? 0 : 1); });
    connect(presence, &QDBusServiceWatcher::serviceUnregistered, this, [this](const QString &name) {
        const std::size_t index = name == FREEDESKTOP_SCREENSAVER ? 0 : 1;
        services[index].known = Known::absent;
        note(QStringLiteral("%1 left the session bus").arg(name));
        set(index, false);
    });
    ask(0);
    ask(1);
}

void ScreensaverWatch::freedesktop_changed(bool active)
{
    guarded("screensaver", [&] { signalled(0, active); });
}

void ScreensaverWatch::gnome_changed(bool active)
{
    guarded("screensaver", [&] { signalled(1, active); });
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
        [this, index](const QDBusMessage &reply) { answered(index, reply); }, "screensaver");
}

void ScreensaverWatch::answered(std::size_t index, const QDBusMessage &reply)
{
    Service &service = services[index];
    if (reply.type() != QDBusMessage::ReplyMessage && is_absent(reply)) {
        service.known = Known::absent;
        set(index, false);
        if (services[0].known == Known::absent && services[1].known == Known::absent
            && !absence_told) {
            absence_told = true;
            note(QStringLiteral(
                "no screensaver service on the session bus yet; followed once one starts"));
        }
        return;
    }
    // A service that does not answer, or answers with anything but a boolean, tells nothing of
    // the lock: what its signal said, if anything, stands, and its next signal is followed.
    QString why;
    const std::optional<bool> active = reply.type() != QDBusMessage::ReplyMessage
        ? std::nullopt
        : boolean_answer(reply.arguments().value(0), &why);
    if (!active) {
        service.known = Known::silent;
        const QString what = reply.type() == QDBusMessage::ReplyMessage
            ? QStringLiteral("%1 answered GetActive with %2, not a boolean").arg(service.name, why)
            : QStringLiteral("%1 did not answer GetActive (%2)")
                  .arg(service.name, error_text(reply));
        note(what
            + QStringLiteral("; it counts as not active until its ActiveChanged signal says "
                             "otherwise"));
        return;
    }
    service.known = Known::followed;
    absence_told = false;
    note(QStringLiteral("following %1 (%2)")
             .arg(service.name, *active ? QStringLiteral("active") : QStringLiteral("not active")));
    set(index, *active);
}

void ScreensaverWatch::signalled(std::size_t index, bool active)
{
    Service &service = services[index];
    if (service.known != Known::followed) {
        service.known = Known::followed;
        absence_told = false;
        note(QStringLiteral("following %1 through its ActiveChanged signal (%2)")
                 .arg(service.name,
                     active ? QStringLiteral("active") : QStringLiteral("not active")));
    }
    set(index, active);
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

void ScreensaverWatch::note(const QString &what) const
{
    if (report.note)
        report.note(what);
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
        QString why;
        if (value != changed.constEnd())
            set(boolean_answer(*value, &why).value_or(false));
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
        this, bus.asyncCall(call), [this](const QDBusMessage &reply) { answered(reply); },
        "Do Not Disturb");
}

void NotificationsWatch::answered(const QDBusMessage &reply)
{
    QString what;
    std::optional<bool> inhibited;
    if (reply.type() != QDBusMessage::ReplyMessage) {
        // Asked without starting it, a service that is not running has no owner. A notification
        // service without the property (GNOME's) has no such switch while it runs.
        what = is_absent(reply)
            ? QStringLiteral("no notification service on the session bus yet; followed once one "
                             "starts")
            : QStringLiteral("the notification service has no Inhibited property (%1); followed "
                             "if another service starts")
                  .arg(error_text(reply));
    } else {
        QString why;
        inhibited = boolean_answer(
            qvariant_cast<QDBusVariant>(reply.arguments().value(0)).variant(), &why);
        what = inhibited ? QStringLiteral("following the notification service's Inhibited property")
                         : QStringLiteral("the notification service's Inhibited property is %1, "
                                          "not a boolean; following its changes")
                               .arg(why);
    }
    if (what != last_note && report.note)
        report.note(what);
    last_note = what;
    set(inhibited.value_or(false));
}

void NotificationsWatch::set(bool inhibited)
{
    if (inhibited != reported) {
        reported = inhibited;
        report.changed(inhibited);
    }
}
