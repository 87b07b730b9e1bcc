#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>

// The two services that tell whether a program keeps the session from going idle, on a bus
// connection of their own as the desktop's would be: GNOME's session manager (InhibitedActions)
// and the freedesktop power management's inhibit interface (HasInhibit). Answers from `actions`
// and sends the change signals when told.
class InhibitorStandIn : public QDBusVirtualObject
{
public:
    enum Kind { GnomeSession, PowerManagement };

    explicit InhibitorStandIn(Kind kind)
        : kind(kind)
        , service(
              kind == GnomeSession ? "org.gnome.SessionManager" : "org.freedesktop.PowerManagement")
        , path(kind == GnomeSession ? "/org/gnome/SessionManager"
                                    : "/org/freedesktop/PowerManagement/Inhibit")
        , interface(kind == GnomeSession ? "org.gnome.SessionManager"
                                         : "org.freedesktop.PowerManagement.Inhibit")
        , bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, service))
    { }
    ~InhibitorStandIn() override
    {
        leave();
        QDBusConnection::disconnectFromBus(service);
    }
    bool join() { return bus.registerVirtualObject(path, this) && bus.registerService(service); }
    void leave()
    {
        bus.unregisterService(service);
        bus.unregisterObject(path);
    }

    // How each service announces a change of `actions` (for power management, non-zero is
    // "has an inhibitor").
    enum Announce { Value, OnlyInvalidate, InhibitorSignal };
    void change(quint32 now, Announce how = Value)
    {
        actions = now;
        if (kind == PowerManagement) {
            bus.send(
                QDBusMessage::createSignal(path, interface, "HasInhibitChanged") << (now != 0));
        } else if (how == InhibitorSignal) {
            bus.send(QDBusMessage::createSignal(
                         path, interface, now ? "InhibitorAdded" : "InhibitorRemoved")
                << QVariant::fromValue(QDBusObjectPath("/org/gnome/SessionManager/Inhibitor1")));
        } else {
            QVariantMap changed;
            QStringList invalidated;
            if (how == OnlyInvalidate)
                invalidated << "InhibitedActions";
            else
                changed.insert("InhibitedActions", now);
            bus.send(QDBusMessage::createSignal(
                         path, "org.freedesktop.DBus.Properties", "PropertiesChanged")
                << interface << changed << invalidated);
        }
    }

    quint32 actions = 0;

    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (kind == PowerManagement && message.member() == "HasInhibit")
            return connection.send(message.createReply(actions != 0));
        if (kind == GnomeSession && message.member() == "Get"
            && message.arguments().value(1) == "InhibitedActions")
            return connection.send(message.createReply(QVariant::fromValue(QDBusVariant(actions))));
        return false;
    }

private:
    Kind kind;
    QString service;
    QString path;
    QString interface;
    QDBusConnection bus;
};
