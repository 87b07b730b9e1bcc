#pragma once

#include "quiet/quiet_sources.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <array>

class QDBusServiceWatcher;

// GNOME's session manager lists what its inhibitors hold back in InhibitedActions, a set of
// flags; this one is "the session must not go idle", which is what a film, a presentation or a
// call asks for.
constexpr quint32 GNOME_INHIBIT_IDLE = 8;

// Whether InhibitedActions holds the idle flag.
constexpr bool holds_idle(quint32 inhibited_actions)
{
    return (inhibited_actions & GNOME_INHIBIT_IDLE) != 0;
}

// A program keeps the session from going idle: GNOME's org.gnome.SessionManager (its
// InhibitedActions property, followed through PropertiesChanged and its inhibitor signals) or
// org.freedesktop.PowerManagement.Inhibit (HasInhibit, followed through HasInhibitChanged),
// whichever the session bus has; on when either says so. Each is asked again whenever it
// appears on the bus, and counts as off when it leaves.
class IdleInhibitWatch : public QObject
{
    Q_OBJECT
public:
    IdleInhibitWatch(QDBusConnection bus, QuietReport report, QObject *parent = nullptr);

private slots:
    void gnome_properties_changed(
        const QString &interface, const QVariantMap &changed, const QStringList &invalidated);
    void gnome_inhibitors_changed();
    void power_management_changed(bool has_inhibit);

private:
    enum Which : std::size_t { GNOME_SIDE = 0, POWER_SIDE = 1 };
    struct Service
    {
        bool on = false;
        bool failed = false; // its last question failed: not there, or not answering
    };
    void ask(Which which);
    void set(Which which, bool on);

    QDBusConnection bus;
    QuietReport report;
    std::array<Service, 2> services;
    QDBusServiceWatcher *presence = nullptr;
    bool reported = false;
    bool missing_told = false;
};
