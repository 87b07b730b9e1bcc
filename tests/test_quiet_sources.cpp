// Each source of quiet against a stand-in: a service on a private session bus, a GSettings
// keyfile backend with the schema compiled into a temporary folder, X properties on a private
// X display. Runs under dbus-run-session and xvfb-run (tests/with_desktop.sh).
#include "quiet/quiet_sources.h"
#include "support/stand_in_service.h"

#include <QDBusConnection>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <xcb/xcb.h>

#include <cstring>

namespace {

// What a source reported, in order: "on", "off" or "missing: " and the reason.
struct Recorder
{
    QStringList seen;
    QuietReport report()
    {
        return { [this](bool on) { seen << (on ? "on" : "off"); },
            [this](const QString &why) { seen << "missing: " + why; } };
    }
};

StandInService freedesktop_screensaver()
{
    return { SCREENSAVER, SCREENSAVER_PATH, SCREENSAVER };
}

StandInService notification_service()
{
    return { NOTIFICATIONS, NOTIFICATIONS_PATH, NOTIFICATIONS };
}

// A private X connection that sets the properties a window manager would.
class FakeWindowManager
{
public:
    FakeWindowManager()
        : c(xcb_connect(nullptr, nullptr))
    {
        root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    }
    ~FakeWindowManager() { xcb_disconnect(c); }
    bool connected() const { return xcb_connection_has_error(c) == 0; }
    xcb_window_t new_window()
    {
        const xcb_window_t window = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, root, 0, 0, 10, 10, 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_flush(c);
        return window;
    }
    void activate(xcb_window_t window) { set(root, "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, window); }
    void set_fullscreen(xcb_window_t window, bool fullscreen)
    {
        const xcb_atom_t states[]
            = { atom("_NET_WM_STATE_ABOVE"), atom("_NET_WM_STATE_FULLSCREEN") };
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_STATE"), XCB_ATOM_ATOM,
            32, fullscreen ? 2 : 1, states);
        xcb_flush(c);
    }

private:
    xcb_atom_t atom(const char *name)
    {
        auto *answer = xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = answer->atom;
        std::free(answer);
        return value;
    }
    void set(xcb_window_t window, const char *property, xcb_atom_t type, uint32_t value)
    {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom(property), type, 32, 1, &value);
        xcb_flush(c);
    }

    xcb_connection_t *c;
    xcb_window_t root;
};

} // namespace

class TestQuietSources : public QObject
{
    Q_OBJECT

    QTemporaryDir settings_home;

private slots:
    void initTestCase()
    {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run under dbus-run-session");
        // GSettings reads these on first use: our own copy of the one key, in a keyfile.
        const QString schemas = settings_home.filePath("schemas");
        QVERIFY(QDir().mkpath(schemas));
        QFile schema(schemas + "/org.gnome.desktop.notifications.gschema.xml");
        QVERIFY(schema.open(QIODevice::WriteOnly));
        schema.write(R"(<schemalist>
  <schema id="org.gnome.desktop.notifications" path="/org/gnome/desktop/notifications/">
    <key name="show-banners" type="b"><default>true</default></key>
  </schema>
</schemalist>)");
        schema.close();
        QCOMPARE(QProcess::execute("glib-compile-schemas", { schemas }), 0);
        qputenv("GSETTINGS_SCHEMA_DIR", schemas.toUtf8());
        qputenv("GSETTINGS_BACKEND", "keyfile");
        qputenv("XDG_CONFIG_HOME", settings_home.filePath("config").toUtf8());
    }

    void screensaver_follows_its_service_data()
    {
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("path");
        QTest::newRow("freedesktop") << "org.freedesktop.ScreenSaver"
                                     << "/org/freedesktop/ScreenSaver";
        QTest::newRow("GNOME") << "org.gnome.ScreenSaver"
                               << "/org/gnome/ScreenSaver";
    }

    void screensaver_follows_its_service()
    {
        QFETCH(QString, service);
        QFETCH(QString, path);
        StandInService stand_in(service, path, service);
        stand_in.active = true; // already locked when the program starts
        QVERIFY(stand_in.join());
        Recorder seen;
        ScreensaverWatch watch(QDBusConnection::sessionBus(), seen.report());
        QTRY_COMPARE(seen.seen, QStringList { "on" });
        stand_in.send_active(false);
        QTRY_COMPARE(seen.seen, (QStringList { "on", "off" }));
        stand_in.send_active(true);
        QTRY_COMPARE(seen.seen, (QStringList { "on", "off", "on" }));
        // The service leaving the bus while on (it crashed) ends the quiet.
        stand_in.leave();
        QTRY_COMPARE(seen.seen, (QStringList { "on", "off", "on", "off" }));
    }

    void screensaver_missing_then_arriving()
    {
        Recorder seen;
        ScreensaverWatch watch(QDBusConnection::sessionBus(), seen.report());
        QTRY_COMPARE(
            seen.seen, QStringList { "missing: no screensaver service on the session bus" });
        // A desktop that starts its service later is still followed; the reason is told once.
        StandInService stand_in = freedesktop_screensaver();
        stand_in.active = true;
        QVERIFY(stand_in.join());
        QTRY_COMPARE(seen.seen.size(), 2);
        QCOMPARE(seen.seen.last(), "on");
    }

    void do_not_disturb_follows_the_inhibited_property()
    {
        StandInService stand_in = notification_service();
        stand_in.inhibited = true;
        QVERIFY(stand_in.join());
        Recorder seen;
        NotificationsWatch watch(QDBusConnection::sessionBus(), seen.report());
        QTRY_COMPARE(seen.seen, QStringList { "on" });
        stand_in.send_inhibited(false);
        QTRY_COMPARE(seen.seen, (QStringList { "on", "off" }));
        // A change announced without its value is asked for.
        stand_in.send_inhibited(true, true);
        QTRY_COMPARE(seen.seen, (QStringList { "on", "off", "on" }));
    }

    void do_not_disturb_missing_data()
    {
        QTest::addColumn<bool>("service");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no service") << false << "no notification service on the session bus";
        QTest::newRow("no property")
            << true << "the notification service has no Inhibited property";
    }

    void do_not_disturb_missing()
    {
        QFETCH(bool, service);
        QFETCH(QString, reason);
        StandInService stand_in = notification_service();
        stand_in.has_inhibited = false;
        if (service)
            QVERIFY(stand_in.join());
        Recorder seen;
        NotificationsWatch watch(QDBusConnection::sessionBus(), seen.report());
        QTRY_COMPARE(seen.seen, QStringList { "missing: " + reason });
        QTest::qWait(100);
        QCOMPARE(seen.seen.size(), 1);
    }

    void banners_follow_gsettings_changed_by_another_program()
    {
        Recorder seen;
        BannersWatch watch(seen.report());
        const auto gsettings_set = [](const char *value) {
            return QProcess::execute(
                "gsettings", { "set", "org.gnome.desktop.notifications", "show-banners", value });
        };
        QCOMPARE(gsettings_set("false"), 0);
        QTRY_COMPARE(seen.seen, QStringList { "on" });
        QCOMPARE(gsettings_set("true"), 0);
        QTRY_COMPARE(seen.seen, (QStringList { "on", "off" }));
    }

    void fullscreen_follows_the_active_window()
    {
        FakeWindowManager wm;
        QVERIFY2(wm.connected(), "run under xvfb-run");
        const xcb_window_t film = wm.new_window();
        const xcb_window_t ours = wm.new_window();
        const xcb_window_t editor = wm.new_window();
        wm.set_fullscreen(film, true);
        wm.set_fullscreen(ours, true);
        wm.activate(editor);
        Recorder seen;
        FullscreenWatch watch(
            {}, [ours](quint32 window) { return window == ours; }, seen.report());
        QTest::qWait(50);
        QCOMPARE(seen.seen, QStringList {});
        wm.activate(film);
        QTRY_COMPARE(seen.seen, QStringList { "on" });
        wm.set_fullscreen(film, false); // left fullscreen, still active
        QTRY_COMPARE(seen.seen, (QStringList { "on", "off" }));
        wm.set_fullscreen(film, true);
        QTRY_COMPARE(seen.seen, (QStringList { "on", "off", "on" }));
        wm.activate(ours); // our own fullscreen window never counts
        QTRY_COMPARE(seen.seen, (QStringList { "on", "off", "on", "off" }));
        wm.set_fullscreen(editor, true); // not the active one: nothing changes
        wm.activate(0);
        QTest::qWait(100);
        QCOMPARE(seen.seen.size(), 4);
        wm.activate(editor);
        QTRY_COMPARE(seen.seen.size(), 5);
        QCOMPARE(seen.seen.last(), "on");
    }

    void fullscreen_without_a_display()
    {
        Recorder seen;
        FullscreenWatch watch(
            ":4099", [](quint32) { return false; }, seen.report());
        QTRY_COMPARE(seen.seen, QStringList { "missing: no X display" });
    }
};

QTEST_GUILESS_MAIN(TestQuietSources)
#include "test_quiet_sources.moc"
