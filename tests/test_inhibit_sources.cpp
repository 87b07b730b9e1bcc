// Programs that keep the session from going idle, and a screen reader, followed against
// stand-in services on a private session bus (tests/with_desktop.sh).
#include "quiet/quiet_sources.h"
#include "support/inhibitor_stand_in.h"

#include <QDBusConnection>
#include <QTest>

namespace {

// What the source reported, in order: "on", "off" or "missing: " and the reason; and apart, the
// lines it gave for the quiet log.
struct Recorder
{
    QStringList seen;
    QStringList notes;
    QuietReport report()
    {
        return { [this](bool on) { seen << (on ? "on" : "off"); },
            [this](const QString &why) { seen << "missing: " + why; },
            [this](const QString &what) { notes << what; } };
    }
};

QDBusConnection session_bus()
{
    return QDBusConnection::sessionBus();
}

constexpr quint32 SUSPEND = 4;
constexpr quint32 IDLE = 8;
const QString NEITHER = "no org.gnome.SessionManager or org.freedesktop.PowerManagement on the "
                        "session bus yet; followed once one starts";
const QString FOLLOWING_GNOME = "following org.gnome.SessionManager (off)";
const QString FOLLOWING_POWER = "following org.freedesktop.PowerManagement (off)";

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
        QObject watch;
        follow_bus_source(session_bus(), BusSource::idle_inhibited, seen.report(), &watch);
        // Changes only once the first answer is in: one sent earlier may cross it.
        QTRY_COMPARE(seen.notes, QStringList { FOLLOWING_GNOME });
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
        QObject watch;
        follow_bus_source(session_bus(), BusSource::idle_inhibited, seen.report(), &watch);
        QTRY_COMPARE(seen.seen, QStringList { "on" });
        power.change(0);
        QTRY_COMPARE(seen.seen, (QStringList { "on", "off" }));
        power.change(1);
        QTRY_COMPARE(seen.seen, (QStringList { "on", "off", "on" }));
        power.leave();
        QTRY_COMPARE(seen.seen, (QStringList { "on", "off", "on", "off" }));
        // The GNOME one's absence alone is not told.
        QCOMPARE(seen.notes,
            (QStringList { "following org.freedesktop.PowerManagement (on)",
                "org.freedesktop.PowerManagement left the session bus" }));
    }

    void either_service_keeps_it_on()
    {
        InhibitorStandIn gnome(InhibitorStandIn::GnomeSession);
        InhibitorStandIn power(InhibitorStandIn::PowerManagement);
        QVERIFY(gnome.join());
        QVERIFY(power.join());
        Recorder seen;
        QObject watch;
        follow_bus_source(session_bus(), BusSource::idle_inhibited, seen.report(), &watch);
        QTRY_COMPARE(seen.notes.size(), 2);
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
        QObject watch;
        follow_bus_source(session_bus(), BusSource::idle_inhibited, seen.report(), &watch);
        QTRY_COMPARE(seen.notes, QStringList { NEITHER });
        // A desktop whose service starts later is followed from then on.
        InhibitorStandIn power(InhibitorStandIn::PowerManagement);
        power.actions = 1;
        QVERIFY(power.join());
        QTRY_COMPARE(seen.seen, QStringList { "on" });
        power.leave();
        QTRY_COMPARE(seen.seen, (QStringList { "on", "off" }));
        QCOMPARE(seen.notes,
            (QStringList { NEITHER, "following org.freedesktop.PowerManagement (on)",
                "org.freedesktop.PowerManagement left the session bus" }));
    }

    // Orca turned on and off through the accessibility bus's launcher, which a desktop may start
    // after the program, or which may not know the property.
    void screen_reader_is_followed()
    {
        Recorder seen;
        QObject watch;
        follow_bus_source(session_bus(), BusSource::screen_reader, seen.report(), &watch);
        const QString none = "no org.a11y.Bus on the session bus yet; followed once one starts";
        QTRY_COMPARE(seen.notes, QStringList { none });
        InhibitorStandIn launcher(InhibitorStandIn::ScreenReader);
        QVERIFY(launcher.join());
        QTRY_COMPARE(seen.notes, (QStringList { none, "following org.a11y.Bus (off)" }));
        launcher.change(1);
        QTRY_COMPARE(seen.seen, QStringList { "on" });
        launcher.change(0);
        QTRY_COMPARE(seen.seen, (QStringList { "on", "off" }));
        launcher.change(1, InhibitorStandIn::OnlyInvalidate);
        QTRY_COMPARE(seen.seen, (QStringList { "on", "off", "on" }));
        // Orca still on as the launcher leaves the bus: the quiet ends with it.
        launcher.leave();
        QTRY_COMPARE(seen.seen, (QStringList { "on", "off", "on", "off" }));
        QCOMPARE(seen.notes.last(), "org.a11y.Bus left the session bus");

        // A launcher that does not know the property: never quiet, said in the log.
        launcher.has_property = false;
        launcher.actions = 1;
        QVERIFY(launcher.join());
        QTRY_COMPARE(seen.notes.last(),
            "org.a11y.Bus gave no usable answer to ScreenReaderEnabled (org.freedesktop.DBus.Error."
            "InvalidArgs: No such property); it counts as off until its PropertiesChanged "
            "signal says otherwise");
        QCOMPARE(seen.seen.size(), 4);
    }

    void no_session_bus()
    {
        Recorder seen;
        QObject watch;
        follow_bus_source(
            QDBusConnection("not connected"), BusSource::idle_inhibited, seen.report(), &watch);
        QTRY_COMPARE(seen.seen, QStringList { "missing: no session bus" });
    }
};

QTEST_GUILESS_MAIN(TestInhibitSources)
#include "test_inhibit_sources.moc"
