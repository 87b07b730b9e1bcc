#include "base/failure.h"
#include "quiet/quiet_sources.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QDebug>

#include <algorithm>

namespace {

const QString PROPERTIES = QStringLiteral("org.freedesktop.DBus.Properties");
const QString CHANGED = QStringLiteral("PropertiesChanged");
const QString LOCAL = QStringLiteral("org.freedesktop.DBus.Local");

// One service's switch: how it is asked and followed, and what it said.
struct Service
{
    QString name, path, interface;
    QString member; // the method that answers (GetActive), or the property (Inhibited)
    QString signal; // what carries a new value: ActiveChanged, or PropertiesChanged
    QStringList hints = {}; // signals of a change without its value: asked again
    bool flags = false; // GNOME's InhibitedActions: a set of flags, of which idle counts
    enum class Known { unasked, absent, silent, followed } known = Known::unasked;
    bool on = false;
    QString last_note = {};

    bool is_property() const { return signal == CHANGED; }
    // What an answer means; nothing when it is not one (a string "no", an integer 1).
    std::optional<bool> meaning(const QVariant &value) const
    {
        if (flags && value.typeId() == QMetaType::UInt)
            return holds_idle(value.toUInt());
        if (!flags && value.typeId() == QMetaType::Bool)
            return value.toBool();
        return std::nullopt;
    }
};

std::vector<Service> services_of(BusSource source)
{
    switch (source) {
    case BusSource::screensaver:
        return { { "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                     "org.freedesktop.ScreenSaver", "GetActive", "ActiveChanged" },
            { "org.gnome.ScreenSaver", "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver",
                "GetActive", "ActiveChanged" } };
    case BusSource::notifications_inhibited:
        return { { "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
            "org.freedesktop.Notifications", "Inhibited", CHANGED } };
    case BusSource::idle_inhibited:
        return { { "org.gnome.SessionManager", "/org/gnome/SessionManager",
                     "org.gnome.SessionManager", "InhibitedActions", CHANGED,
                     // Older sessions announce a change of inhibitors only through these.
                     { "InhibitorAdded", "InhibitorRemoved" }, true },
            { "org.freedesktop.PowerManagement", "/org/freedesktop/PowerManagement/Inhibit",
                "org.freedesktop.PowerManagement.Inhibit", "HasInhibit", "HasInhibitChanged" } };
    case BusSource::screen_reader:
        // The accessibility bus's launcher, which GNOME and KDE tell while Orca runs.
        return { { "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Status", "ScreenReaderEnabled",
            CHANGED } };
    }
    return {};
}

class BusSourceWatch : public QObject
{
    Q_OBJECT
public:
    BusSourceWatch(QDBusConnection bus_, BusSource source, QuietReport report_, QObject *parent)
        : QObject(parent)
        , bus(std::move(bus_))
        , report(std::move(report_))
        , services(services_of(source))
    {
        if (!bus.isConnected()) {
            report.lose(QStringLiteral("no session bus"));
            return;
        }
        const char *slot = SLOT(signalled(QDBusMessage));
        // Sent by the connection itself when the bus goes away.
        bus.connect(QString(), QStringLiteral("/org/freedesktop/DBus/Local"), LOCAL,
            QStringLiteral("Disconnected"), this, slot);
        auto *presence = new QDBusServiceWatcher(this);
        presence->setConnection(bus);
        connect(presence, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &name, const QString &, const QString &owner) {
                guarded("desktop service", [&] {
                    for (Service &service : services) {
                        if (service.name == name && !owner.isEmpty())
                            ask(service);
                        else if (service.name == name)
                            absent(service, QStringLiteral("%1 left the session bus").arg(name));
                    }
                });
            });
        for (Service &service : services) {
            // A signal of the interface from any path: KDE sends ActiveChanged from several.
            bus.connect(service.name, service.is_property() ? service.path : QString(),
                service.is_property() ? PROPERTIES : service.interface, service.signal, this, slot);
            for (const QString &hint : service.hints)
                bus.connect(service.name, service.path, service.interface, hint, this, slot);
            presence->addWatchedService(service.name);
            ask(service);
        }
    }

private slots:
    void signalled(const QDBusMessage &message)
    {
        guarded("desktop service", [&] {
            if (report.lost)
                return;
            if (message.interface() == LOCAL)
                return report.lose(QStringLiteral("the session bus went away"));
            const QVariantList arguments = message.arguments();
            for (Service &service : services) {
                const bool property = service.is_property() && message.interface() == PROPERTIES
                    && message.path() == service.path
                    && arguments.value(0).toString() == service.interface;
                if (!property && message.interface() != service.interface)
                    continue;
                if (service.hints.contains(message.member())
                    || (property
                        && qdbus_cast<QStringList>(arguments.value(2)).contains(service.member)))
                    ask(service);
                const QVariant value = property
                    ? qdbus_cast<QVariantMap>(arguments.value(1)).value(service.member)
                    : arguments.value(0);
                if (message.member() == service.signal && value.isValid())
                    follow(service, service.meaning(value).value_or(false),
                        QStringLiteral(" through its %1 signal").arg(service.signal));
            }
        });
    }

private:
    void ask(Service &service)
    {
        QDBusMessage call = service.is_property()
            ? QDBusMessage::createMethodCall(service.name, service.path, PROPERTIES, "Get")
                << service.interface << service.member
            : QDBusMessage::createMethodCall(
                service.name, service.path, service.interface, service.member);
        // Follow what runs; never have the bus start a service just to ask it.
        call.setAutoStartService(false);
        auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, &service] {
            guarded("desktop service", [&] { answered(service, watcher->reply()); });
            watcher->deleteLater();
        });
    }

    void answered(Service &service, const QDBusMessage &reply)
    {
        if (report.lost)
            return;
        // Nobody owns the name: the service is not running.
        if (QStringList { "org.freedesktop.DBus.Error.NameHasNoOwner",
                "org.freedesktop.DBus.Error.ServiceUnknown" }
                .contains(reply.errorName()))
            return absent(service, QString());
        const bool answer = reply.type() == QDBusMessage::ReplyMessage;
        QVariant value = reply.arguments().value(0);
        if (service.is_property())
            value = qvariant_cast<QDBusVariant>(value).variant();
        if (const std::optional<bool> on = answer ? service.meaning(value) : std::nullopt)
            return follow(service, *on, QString());
        // A service that does not answer, or answers with something else, tells nothing: what
        // its signal said, if anything, stands, and its next signal is followed.
        service.known = Service::Known::silent;
        QString got;
        if (answer)
            QDebug(&got).nospace() << value; // QVariant(QString, "no")
        else
            got = reply.errorName() + QStringLiteral(": ") + reply.errorMessage();
        note(service,
            QStringLiteral("%1 gave no usable answer to %2 (%3); it counts as off until its %4 "
                           "signal says otherwise")
                .arg(service.name, service.member, got, service.signal));
    }

    // The service is not on the bus: off, and the log hears why (it left), or that none is.
    void absent(Service &service, const QString &why)
    {
        service.known = Service::Known::absent;
        set(service, false);
        if (!why.isEmpty())
            return note(service, why);
        QStringList names;
        for (const Service &each : services)
            if (each.known == Service::Known::absent)
                names << each.name;
        if (absence_told || names.size() != qsizetype(services.size()))
            return;
        absence_told = true;
        report.note(QStringLiteral("no %1 on the session bus yet; followed once one starts")
                        .arg(names.join(" or ")));
    }

    // A service said what it holds; how (" through its ActiveChanged signal") is told when new.
    void follow(Service &service, bool on, const QString &how)
    {
        if (std::exchange(service.known, Service::Known::followed) != Service::Known::followed) {
            absence_told = false;
            note(service,
                QStringLiteral("following %1%2 (%3)")
                    .arg(service.name, how, on ? QStringLiteral("on") : QStringLiteral("off")));
        }
        set(service, on);
    }

    void set(Service &service, bool on)
    {
        service.on = on;
        report.tell(std::any_of(
            services.cbegin(), services.cend(), [](const Service &each) { return each.on; }));
    }

    // Told once until the service has something else to tell.
    void note(Service &service, const QString &what)
    {
        if (std::exchange(service.last_note, what) != what)
            report.note(what);
    }

    QDBusConnection bus;
    QuietReport report;
    std::vector<Service> services;
    bool absence_told = false;
};

} // namespace

void follow_bus_source(QDBusConnection bus, BusSource source, QuietReport report, QObject *parent)
{
    new BusSourceWatch(std::move(bus), source, std::move(report), parent);
}

#include "dbus_sources.moc"
