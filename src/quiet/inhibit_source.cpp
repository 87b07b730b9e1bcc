#include "quiet/inhibit_source.h"

#include "base/failure.h"
#include "quiet/quiet_log.h"
#include "quiet/quiet_sources.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

namespace {

const QString SESSION_MANAGER = QStringLiteral("org.gnome.SessionManager");
const QString SESSION_MANAGER_PATH = QStringLiteral("/org/gnome/SessionManager");
const QString POWER_MANAGEMENT = QStringLiteral("org.freedesktop.PowerManagement");
const QString POWER_MANAGEMENT_PATH = QStringLiteral("/org/freedesktop/PowerManagement/Inhibit");
const QString POWER_MANAGEMENT_INHIBIT = QStringLiteral("org.freedesktop.PowerManagement.Inhibit");
const QString PROPERTIES = QStringLiteral("org.freedesktop.DBus.Properties");

} // namespace

IdleInhibitWatch::IdleInhibitWatch(QDBusConnection bus_, QuietReport report_, QObject *parent)
    : QObject(parent)
    , bus(std::move(bus_))
    , report(std::move(report_))
{
    if (!bus.isConnected()) {
        missing_told = true;
        QMetaObject::invokeMethod(
            this, [this] { report.missing(QStringLiteral("no session bus")); },
            Qt::QueuedConnection);
        return;
    }
    bus.connect(SESSION_MANAGER, SESSION_MANAGER_PATH, PROPERTIES,
        QStringLiteral("PropertiesChanged"), this,
        SLOT(gnome_properties_changed(QString, QVariantMap, QStringList)));
    // Older sessions announce a change of inhibitors only through these.
    for (const char *signal : { "InhibitorAdded", "InhibitorRemoved" })
        bus.connect(SESSION_MANAGER, SESSION_MANAGER_PATH, SESSION_MANAGER,
            QString::fromLatin1(signal), this, SLOT(gnome_inhibitors_changed()));
    bus.connect(POWER_MANAGEMENT, POWER_MANAGEMENT_PATH, POWER_MANAGEMENT_INHIBIT,
        QStringLiteral("HasInhibitChanged"), this, SLOT(power_management_changed(bool)));
    presence = new QDBusServiceWatcher(this);
    presence->setConnection(bus);
    presence->setWatchedServices({ SESSION_MANAGER, POWER_MANAGEMENT });
    // Only two names are watched, so any name but the session manager's means the power side.
    const auto which
        = [](const QString &name) { return name == SESSION_MANAGER ? GNOME_SIDE : POWER_SIDE; };
    connect(presence, &QDBusServiceWatcher::serviceRegistered, this,
        [this, which](const QString &name) { ask(which(name)); });
    // A service that has left sends no further signal, so its side is turned off here; the other
    // side may still keep the result on.
    connect(presence, &QDBusServiceWatcher::serviceUnregistered, this,
        [this, which](const QString &name) { set(which(name), false); });
    ask(GNOME_SIDE);
    ask(POWER_SIDE);
}

void IdleInhibitWatch::gnome_properties_changed(
    const QString &interface, const QVariantMap &changed, const QStringList &invalidated)
{
    guarded("idle inhibitors", [&] {
        if (interface != SESSION_MANAGER)
            return;
        // The value is a set of flags: 12 contains 8 and counts as on, 5 does not. A value that
        // cannot be converted gives 0 and so counts as off.
        const auto value = changed.constFind(QStringLiteral("InhibitedActions"));
        if (value != changed.constEnd())
            set(GNOME_SIDE, holds_idle(value->toUInt()));
        else if (invalidated.contains(QStringLiteral("InhibitedActions")))
            ask(GNOME_SIDE);
    });
}

void IdleInhibitWatch::gnome_inhibitors_changed()
{
    // One inhibitor coming or going does not tell what the rest hold back, so the whole set is
    // asked for again.
    guarded("idle inhibitors", [&] { ask(GNOME_SIDE); });
}

void IdleInhibitWatch::power_management_changed(bool has_inhibit)
{
    // This signal carries the service's overall state, so no question is needed.
    guarded("idle inhibitors", [&] { set(POWER_SIDE, has_inhibit); });
}

void IdleInhibitWatch::ask(Which which)
{
    QDBusMessage call;
    if (which == GNOME_SIDE) {
        call = QDBusMessage::createMethodCall(
            SESSION_MANAGER, SESSION_MANAGER_PATH, PROPERTIES, QStringLiteral("Get"));
        call << SESSION_MANAGER << QStringLiteral("InhibitedActions");
    } else {
        call = QDBusMessage::createMethodCall(POWER_MANAGEMENT, POWER_MANAGEMENT_PATH,
            POWER_MANAGEMENT_INHIBIT, QStringLiteral("HasInhibit"));
    }
    // Follow what runs; never have the bus start a service just to ask it.
    call.setAutoStartService(false);
    // The watcher is a child of this watch, so a reply that arrives after the watch is destroyed
    // is not handled.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, which] {
        guarded("idle inhibitors", [&] {
            const QDBusMessage reply = watcher->reply();
            const bool answered
                = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty();
            // Stays false when there is no usable reply, so a failed question also clears what
            // that side said before.
            bool on = false;
            if (answered) {
                const QVariant value = reply.arguments().constFirst();
                QString why;
                on = which == GNOME_SIDE
                    ? holds_idle(qvariant_cast<QDBusVariant>(value).variant().toUInt())
                    : boolean_answer(value, &why).value_or(false);
                // why is filled only on the power side, by boolean_answer(), so the log line can
                // name that service.
                if (!why.isEmpty())
                    qCInfo(quiet_log) << "idle inhibitors:" << POWER_MANAGEMENT << why;
            } else {
                qCDebug(quiet_log) << "idle inhibitors:"
                                   << (which == GNOME_SIDE ? SESSION_MANAGER : POWER_MANAGEMENT)
                                   << "did not answer:" << reply.errorName();
            }
            // An answer of the wrong type is still an answer: failed is set for an error reply or
            // an empty one.
            services[which].failed = !answered;
            set(which, on);
            // Both flags start false, so one failure alone tells nothing: if GNOME's question
            // fails first, the report waits until the power side's fails as well. missing_told
            // keeps it to a single report, though both services are still watched and asked when
            // they appear.
            if (services[GNOME_SIDE].failed && services[POWER_SIDE].failed && !missing_told) {
                missing_told = true;
                report.missing(QStringLiteral("neither %1 nor %2 on the session bus")
                                   .arg(SESSION_MANAGER, POWER_MANAGEMENT));
            }
        });
        watcher->deleteLater();
    });
}

// With both sides on, turning one off leaves now true and reports nothing; turning off the second
// reports false. reported is updated before the callback runs, so a nested call sees the new
// value.
void IdleInhibitWatch::set(Which which, bool on)
{
    services[which].on = on;
    const bool now = services[GNOME_SIDE].on || services[POWER_SIDE].on;
    if (now != reported) {
        reported = now;
        report.changed(now);
    }
}
