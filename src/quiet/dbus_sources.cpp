#include "base/failure.h"
#include "quiet/quiet_sources.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

#include <algorithm>

namespace {

const QString PROPERTIES = QStringLiteral("org.freedesktop.DBus.Properties");
const QString LOCAL = QStringLiteral("org.freedesktop.DBus.Local");

// An error reply that says nobody owns the name: the service is not running.
bool is_absent(const QDBusMessage &reply)
{
    return QStringList { "org.freedesktop.DBus.Error.NameHasNoOwner",
        "org.freedesktop.DBus.Error.ServiceUnknown" }
        .contains(reply.errorName());
}

// What an error reply says, for the quiet log.
QString error_text(const QDBusMessage &reply)
{
    // The bus's own errors for a call that got no answer in time.
    if (QStringList { "org.freedesktop.DBus.Error.NoReply", "org.freedesktop.DBus.Error.Timeout",
            "org.freedesktop.DBus.Error.TimedOut" }
            .contains(reply.errorName()))
        return QStringLiteral("no answer in time: %1").arg(reply.errorMessage());
    return QStringLiteral("%1: %2").arg(reply.errorName(), reply.errorMessage());
}

// What came instead of an answer, for the quiet log.
QString describe(const QVariant &value)
{
    const int type = value.metaType().id();
    if (type == QMetaType::UnknownType)
        return QStringLiteral("nothing");
    if (type == QMetaType::QString)
        return QStringLiteral("the string \"%1\"").arg(value.toString());
    if (QList<int> { QMetaType::UChar, QMetaType::Short, QMetaType::UShort, QMetaType::Int,
            QMetaType::UInt, QMetaType::LongLong, QMetaType::ULongLong, QMetaType::Double }
            .contains(type))
        return QStringLiteral("the number %1").arg(value.toString());
    return QStringLiteral("a value of type %1").arg(QString::fromLatin1(value.typeName()));
}

} // namespace

struct BusSourceWatch::Service
{
    QString name;
    QString path;
    QString interface;
    // The method that answers (GetActive), or the property read with Get and followed through
    // PropertiesChanged (Inhibited).
    QString member;
    bool is_property = false;
    // For a method: the signal that carries the new value (ActiveChanged).
    QString signal = {};
    // Signals that tell of a change without its value: the service is asked again.
    QStringList hints = {};
    // GNOME's InhibitedActions: a set of flags, of which the idle one counts.
    bool flags = false;
    enum class Known { unasked, absent, silent, followed } known = Known::unasked;
    bool on = false;
    QString last_note = {};

    QString follower() const { return is_property ? QStringLiteral("PropertiesChanged") : signal; }
    QString expected() const { return flags ? "a set of flags" : "a boolean"; }
    // What an answer means; nothing when it is not one (a string "no", an integer 1).
    std::optional<bool> meaning(const QVariant &value) const
    {
        if (flags && value.metaType().id() == QMetaType::UInt)
            return holds_idle(value.toUInt());
        if (!flags && value.metaType().id() == QMetaType::Bool)
            return value.toBool();
        return std::nullopt;
    }
};

namespace {

std::vector<BusSourceWatch::Service> services_of(BusSource source)
{
    const QString freedesktop = QStringLiteral("org.freedesktop.ScreenSaver");
    const QString gnome = QStringLiteral("org.gnome.ScreenSaver");
    const QString notifications = QStringLiteral("org.freedesktop.Notifications");
    const QString session = QStringLiteral("org.gnome.SessionManager");
    switch (source) {
    case BusSource::screensaver:
        return {
            { freedesktop, "/org/freedesktop/ScreenSaver", freedesktop, "GetActive", false,
                "ActiveChanged" },
            { gnome, "/org/gnome/ScreenSaver", gnome, "GetActive", false, "ActiveChanged" },
        };
    case BusSource::notifications_inhibited:
        return { { notifications, "/org/freedesktop/Notifications", notifications, "Inhibited",
            true } };
    case BusSource::idle_inhibited:
        return {
            { session, "/org/gnome/SessionManager", session, "InhibitedActions", true, {},
                // Older sessions announce a change of inhibitors only through these.
                { "InhibitorAdded", "InhibitorRemoved" }, true },
            { "org.freedesktop.PowerManagement", "/org/freedesktop/PowerManagement/Inhibit",
                "org.freedesktop.PowerManagement.Inhibit", "HasInhibit", false,
                "HasInhibitChanged" },
        };
    case BusSource::screen_reader:
        // The accessibility bus's launcher, which GNOME and KDE tell while Orca runs.
        return { { "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Status", "ScreenReaderEnabled",
            true } };
    }
    return {};
}

QString absence_of(BusSource source)
{
    const QString what = source == BusSource::screensaver ? QStringLiteral("no screensaver service")
        : source == BusSource::notifications_inhibited ? QStringLiteral("no notification service")
        : source == BusSource::screen_reader
        ? QStringLiteral("no accessibility bus")
        : QStringLiteral("neither org.gnome.SessionManager nor org.freedesktop.PowerManagement");
    return what + QStringLiteral(" on the session bus yet; followed once one starts");
}

} // namespace

BusSourceWatch::BusSourceWatch(
    QDBusConnection bus_, BusSource source, QuietReport report_, QObject *parent)
    : QObject(parent)
    , bus(std::move(bus_))
    , report(std::move(report_))
    , services(services_of(source))
    , absence(absence_of(source))
    , on_word(source == BusSource::screensaver     ? "active"
              : source == BusSource::screen_reader ? "enabled"
                                                   : "inhibited")
{
    if (!bus.isConnected()) {
        report.lose_later(this, QStringLiteral("no session bus"));
        return;
    }
    const char *slot = SLOT(signalled(QDBusMessage));
    // Sent by the connection itself when the bus goes away.
    bus.connect(QString(), QStringLiteral("/org/freedesktop/DBus/Local"), LOCAL,
        QStringLiteral("Disconnected"), this, slot);
    auto *presence = new QDBusServiceWatcher(this);
    presence->setConnection(bus);
    for (Service &service : services) {
        if (service.is_property)
            bus.connect(service.name, service.path, PROPERTIES, QStringLiteral("PropertiesChanged"),
                this, slot);
        else // any path: KDE sends ActiveChanged from more than one
            bus.connect(service.name, QString(), service.interface, service.signal, this, slot);
        for (const QString &hint : service.hints)
            bus.connect(service.name, service.path, service.interface, hint, this, slot);
        presence->addWatchedService(service.name);
    }
    connect(presence, &QDBusServiceWatcher::serviceOwnerChanged, this,
        [this](const QString &name, const QString &, const QString &owner) {
            guarded("desktop service", [&] {
                for (Service &service : services) {
                    if (service.name != name)
                        continue;
                    if (!owner.isEmpty()) {
                        ask(service);
                        continue;
                    }
                    service.known = Service::Known::absent;
                    note(&service, QStringLiteral("%1 left the session bus").arg(name));
                    set(service, false);
                }
            });
        });
    for (Service &service : services)
        ask(service);
}

BusSourceWatch::~BusSourceWatch() = default; // where Service is known

void BusSourceWatch::signalled(const QDBusMessage &message)
{
    guarded("desktop service", [&] {
        if (report.lost)
            return;
        const QVariantList arguments = message.arguments();
        if (message.interface() == LOCAL) {
            report.lose(QStringLiteral("the session bus went away"));
            return;
        }
        for (Service &service : services) {
            std::optional<bool> value;
            if (message.interface() == PROPERTIES && service.is_property
                && message.path() == service.path
                && arguments.value(0).toString() == service.interface) {
                const auto changed = qdbus_cast<QVariantMap>(arguments.value(1));
                if (changed.contains(service.member))
                    value = service.meaning(changed.value(service.member)).value_or(false);
                else if (qdbus_cast<QStringList>(arguments.value(2)).contains(service.member))
                    ask(service);
            } else if (message.interface() == service.interface) {
                if (service.hints.contains(message.member()))
                    ask(service);
                else if (message.member() == service.signal)
                    value = service.meaning(arguments.value(0)).value_or(false);
            }
            if (value)
                follow(service, *value,
                    QStringLiteral(" through its %1 signal").arg(service.follower()));
        }
    });
}

void BusSourceWatch::ask(Service &service)
{
    QDBusMessage call;
    if (service.is_property) {
        call = QDBusMessage::createMethodCall(
            service.name, service.path, PROPERTIES, QStringLiteral("Get"));
        call << service.interface << service.member;
    } else {
        call = QDBusMessage::createMethodCall(
            service.name, service.path, service.interface, service.member);
    }
    // Follow what runs; never have the bus start a service just to ask it.
    call.setAutoStartService(false);
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, &service] {
        guarded("desktop service", [&] { answered(service, watcher->reply()); });
        watcher->deleteLater();
    });
}

void BusSourceWatch::answered(Service &service, const QDBusMessage &reply)
{
    if (report.lost)
        return;
    if (is_absent(reply)) {
        service.known = Service::Known::absent;
        set(service, false);
        const bool none = std::all_of(services.cbegin(), services.cend(),
            [](const Service &each) { return each.known == Service::Known::absent; });
        if (none && !absence_told) {
            absence_told = true;
            note(nullptr, absence);
        }
        return;
    }
    QVariant value = reply.arguments().value(0);
    if (service.is_property)
        value = qvariant_cast<QDBusVariant>(value).variant();
    const std::optional<bool> on
        = reply.type() == QDBusMessage::ReplyMessage ? service.meaning(value) : std::nullopt;
    if (on) {
        follow(service, *on, QString());
        return;
    }
    // A service that does not answer, or answers with something else, tells nothing: what its
    // signal said, if anything, stands, and its next signal is followed.
    service.known = Service::Known::silent;
    const QString what = reply.type() == QDBusMessage::ReplyMessage
        ? QStringLiteral("%1 answered %2 with %3, not %4")
              .arg(service.name, service.member, describe(value), service.expected())
        : QStringLiteral("%1 did not answer %2 (%3)")
              .arg(service.name, service.member, error_text(reply));
    note(&service,
        what
            + QStringLiteral("; it counts as %1 until its %2 signal says otherwise")
                  .arg("not " + on_word, service.follower()));
}

// A service said what it holds; how (" through its ActiveChanged signal") is told when it is
// newly followed.
void BusSourceWatch::follow(Service &service, bool on, const QString &how)
{
    if (service.known != Service::Known::followed) {
        service.known = Service::Known::followed;
        absence_told = false;
        note(&service,
            QStringLiteral("following %1%2 (%3)")
                .arg(service.name, how, on ? on_word : "not " + on_word));
    }
    set(service, on);
}

void BusSourceWatch::set(Service &service, bool on)
{
    service.on = on;
    report.tell(std::any_of(
        services.cbegin(), services.cend(), [](const Service &each) { return each.on; }));
}

// Told once until the service has something else to tell.
void BusSourceWatch::note(Service *service, const QString &what)
{
    if (service != nullptr) {
        if (service->last_note == what)
            return;
        service->last_note = what;
    }
    if (report.note)
        report.note(what);
}
