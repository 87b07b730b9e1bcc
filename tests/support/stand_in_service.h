#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>

#include <optional>

// A desktop service on the session bus (or the bus at address), on a connection of its own as
// another program's would be: it answers GetActive (the screensaver's) and Get of the Inhibited
// property (the notification service's) from its fields, and sends their change signals when told.
class StandInService : public QDBusVirtualObject
{
public:
    StandInService(QString service, QString path, QString interface, const QString &address = {})
        : bus(address.isEmpty()
                ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, service)
                : QDBusConnection::connectToBus(address, service))
        , service(std::move(service))
        , path(std::move(path))
        , interface(std::move(interface))
    { }
    ~StandInService() override
    {
        leave();
        QDBusConnection::disconnectFromBus(service);
    }
    // Takes the service's name on the bus; false when the bus refused.
    bool join() { return bus.registerVirtualObject(path, this) && bus.registerService(service); }
    void leave()
    {
        bus.unregisterService(service);
        bus.unregisterObject(path);
    }
    void send_active(bool now)
    {
        active = now;
        bus.send(QDBusMessage::createSignal(path, interface, "ActiveChanged") << now);
    }
    // With only_invalidate, the signal names the property without its value.
    void send_inhibited(bool now, bool only_invalidate = false)
    {
        inhibited = now;
        QVariantMap changed;
        QStringList invalidated;
        if (only_invalidate)
            invalidated << "Inhibited";
        else
            changed.insert("Inhibited", now);
        bus.send(
            QDBusMessage::createSignal(path, "org.freedesktop.DBus.Properties", "PropertiesChanged")
            << interface << changed << invalidated);
    }

    bool active = false;
    bool inhibited = false;
    bool has_inhibited = true;
    // How GetActive is answered: with `active` as a boolean (by default), with this value
    // instead, or, with answers false, by the error the bus gives a caller that waited in vain.
    std::optional<QVariant> active_answer;
    bool answers = true;

    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.member() == "GetActive") {
            if (!answers)
                return connection.send(message.createErrorReply(
                    "org.freedesktop.DBus.Error.NoReply", "Did not receive a reply."));
            return connection.send(message.createReply(active_answer.value_or(QVariant(active))));
        }
        if (message.member() == "Get" && message.arguments().value(1) == "Inhibited") {
            return connection.send(has_inhibited
                    ? message.createReply(QVariant::fromValue(QDBusVariant(inhibited)))
                    : message.createErrorReply(
                        "org.freedesktop.DBus.Error.InvalidArgs", "No such property"));
        }
        return false;
    }

private:
    QDBusConnection bus;
    QString service;
    QString path;
    QString interface;
};

inline constexpr auto SCREENSAVER = "org.freedesktop.ScreenSaver";
inline constexpr auto SCREENSAVER_PATH = "/org/freedesktop/ScreenSaver";
inline constexpr auto NOTIFICATIONS = "org.freedesktop.Notifications";
inline constexpr auto NOTIFICATIONS_PATH = "/org/freedesktop/Notifications";
