#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>

// The services that tell, on a bus connection of their own as the desktop's would be, whether a
// program keeps the session from going idle, GNOME's session manager (InhibitedActions) and the
// freedesktop power management's inhibit interface (HasInhibit), or whether a screen reader
// runs: the accessibility bus's launcher (ScreenReaderEnabled, non-zero `actions`). Answers
// from `actions` and sends the change signals when told; without `has_property` its property
// is unknown to it.
class InhibitorStandIn : public QDBusVirtualObject
{
public:
    enum Kind { GnomeSession, PowerManagement, ScreenReader };

    explicit InhibitorStandIn(Kind kind)
        : kind(kind)
        , service(kind == GnomeSession   ? "org.gnome.SessionManager"
                  : kind == ScreenReader ? "org.a11y.Bus"
                                         : "org.freedesktop.PowerManagement")
        , path(kind == GnomeSession      ? "/org/gnome/SessionManager"
                  : kind == ScreenReader ? "/org/a11y/bus"
                                         : "/org/freedesktop/PowerManagement/Inhibit")
        , interface(kind == GnomeSession ? "org.gnome.SessionManager"
                  : kind == ScreenReader ? "org.a11y.Status"
                                         : "org.freedesktop.PowerManagement.Inhibit")
        , property(kind == ScreenReader ? "ScreenReaderEnabled" : "InhibitedActions")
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
                invalidated << property;
            else
                changed.insert(property, value());
            bus.send(QDBusMessage::createSignal(
                         path, "org.freedesktop.DBus.Properties", "PropertiesChanged")
                << interface << changed << invalidated);
        }
    }

    quint32 actions = 0;
    bool has_property = true;

    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (kind == PowerManagement && message.member() == "HasInhibit")
            return connection.send(message.createReply(actions != 0));
        if (kind != PowerManagement && message.member() == "Get") {
            return connection.send(has_property && message.arguments().value(1) == property
                    ? message.createReply(QVariant::fromValue(QDBusVariant(value())))
                    : message.createErrorReply(
                        "org.freedesktop.DBus.Error.InvalidArgs", "No such property"));
        }
        return false;
    }

private:
    QVariant value() const
    {
        return kind == ScreenReader ? QVariant(actions != 0) : QVariant(actions);
    }

    Kind kind;
    QString service;
    QString path;
    QString interface;
    QString property;
    QDBusConnection bus;
};
