// Programs that keep the session from going idle, followed against stand-in session managers
// on a private session bus (tests/with_desktop.sh).
#include "quiet/inhibit_source.h"
#include "support/inhibitor_stand_in.h"

#include <QDBusConnection>
#include <QTest>

namespace {

// What the source reported, in order: "on", "off" or "missing: " and the reason.
struct Recorder
{
    QStringList seen;
    QuietReport report()
    {
        return { [this](bool on) { seen << (on ? "on" : "off"); },
            [this](const QString &why) { seen << "missing: " + why; }, {} };
    }
};

constexpr quint32 SUSPEND = 4;
constexpr quint32 IDLE = 8;
const QString NEITHER = "missing: neither org.gnome.SessionManager nor "
                        "org.freedesktop.PowerManagement on the session bus";

} // namespace

class TestInhibitSources : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run under dbus-run-session");
    }

    void idle_flag_data()
    {
        QTest::addColumn<quint32>("actions");
        QTest::addColumn<bool>("idle");
        QTest::newRow("nothing held") << 0u << false;
        QTest::newRow("logout, switch user, suspend, automount") << (1u | 2u | 4u | 16u) << false;
        QTest::newRow("idle alone") << IDLE << true;
        QTest::newRow("idle and suspend, as a film player asks") << (IDLE | SUSPEND) << true;
        QTest::newRow("every flag") << 0xffffffffu << true;
    }

    void idle_flag()
    {
        QFETCH(quint32, actions);
        QFETCH(bool, idle);
        QCOMPARE(holds_idle(actions), idle);
    }

    void gnome_session_manager_is_followed()
    {
        InhibitorStandIn gnome(InhibitorStandIn::GnomeSession);
        gnome.actions = SUSPEND; // a download holding off suspend only: not a reason
        QVERIFY(gnome.join());
        Recorder seen;
        IdleInhibitWatch watch(QDBusConnection::sessionBus(), seen.report());
        QTest::qWait(100);
        QCOMPARE(seen.seen, QStringList {});
        gnome.change(SUSPEND | IDLE);
        QTRY_COMPARE(seen.seen, QStringList { "on" });
        gnome.change(SUSPEND);
        QTRY_COMPARE(seen.seen, (QStringList { "on", "off" }));
        // A change named without its value, and one told only by the inhibitor signals.
        gnome.change(IDLE, InhibitorStandIn::OnlyInvalidate);
        QTRY_COMPARE(seen.seen, (QStringList { "on", "off", "on" }));
        gnome.change(0, InhibitorStandIn::InhibitorSignal);
        QTRY_COMPARE(seen.seen, (QStringList { "on", "off", "on", "off" }));
        gnome.change(IDLE, InhibitorStandIn::InhibitorSignal);
        QTRY_COMPARE(seen.seen.size(), 5);
        // The session manager leaving the bus while on ends the quiet.
        gnome.leave();
        QTRY_COMPARE(seen.seen, (QStringList { "on", "off", "on", "off", "on", "off" }));
    }

    void power_management_is_followed()
    {
        InhibitorStandIn power(InhibitorStandIn::PowerManagement);
        power.actions = 1; // a film already playing when the program starts
        QVERIFY(power.join());
        Recorder seen;
        IdleInhibitWatch watch(QDBusConnection::sessionBus(), seen.report());
        QTRY_COMPARE(seen.seen, QStringList { "on" });
        power.change(0);
        QTRY_COMPARE(seen.seen, (QStringList { "on", "off" }));
        power.change(1);
        QTRY_COMPARE(seen.seen, (QStringList { "on", "off", "on" }));
        power.leave();
        QTRY_COMPARE(seen.seen, (QStringList { "on", "off", "on", "off" }));
        // Neither was ever missing: the GNOME one's silence alone is not told.
        QVERIFY(!seen.seen.join(' ').contains("missing"));
    }

    void either_service_keeps_it_on()
    {
        InhibitorStandIn gnome(InhibitorStandIn::GnomeSession);
        InhibitorStandIn power(InhibitorStandIn::PowerManagement);
        QVERIFY(gnome.join());
        QVERIFY(power.join());
        Recorder seen;
        IdleInhibitWatch watch(QDBusConnection::sessionBus(), seen.report());
        gnome.change(IDLE);
        QTRY_COMPARE(seen.seen, QStringList { "on" });
        power.change(1);
        gnome.change(0);
        QTest::qWait(100);
        QCOMPARE(seen.seen, QStringList { "on" });
        power.change(0);
        QTRY_COMPARE(seen.seen, (QStringList { "on", "off" }));
    }

    void missing_then_arriving()
    {
        Recorder seen;
        IdleInhibitWatch watch(QDBusConnection::sessionBus(), seen.report());
        QTRY_COMPARE(seen.seen, QStringList { NEITHER });
        // A desktop whose service starts later is still followed; the reason is told once.
        InhibitorStandIn power(InhibitorStandIn::PowerManagement);
        power.actions = 1;
        QVERIFY(power.join());
        QTRY_COMPARE(seen.seen, (QStringList { NEITHER, "on" }));
        power.leave();
        QTRY_COMPARE(seen.seen, (QStringList { NEITHER, "on", "off" }));
    }

    void no_session_bus()
    {
        Recorder seen;
        IdleInhibitWatch watch(QDBusConnection("not connected"), seen.report());
        QTRY_COMPARE(seen.seen, QStringList { "missing: no session bus" });
    }
};

QTEST_GUILESS_MAIN(TestInhibitSources)
#include "test_inhibit_sources.moc"
