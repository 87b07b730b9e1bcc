// Each source of quiet against a stand-in: a service on a private session bus, a GSettings
// keyfile backend with the schema compiled into a temporary folder, X properties on a private
// X display. Runs under dbus-run-session and xvfb-run (tests/with_desktop.sh); the application
// itself on the offscreen platform.
#include "quiet/quiet_sources.h"
#include "support/running_app.h"
#include "support/stand_in_service.h"

#include <QDBusConnection>
#include <QLoggingCategory>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// What a source reported, in order: "on", "off" or "missing: " and the reason; and apart, the
// lines it gave for the quiet log.
struct Recorder
{
    // States and log lines are kept apart so that a note cannot disturb an exact comparison of the
    // on and off history.
    QStringList seen;
    QStringList notes;
    // The callbacks hold a pointer to this recorder, so it must neither move nor end before the
    // source does. The tests declare it ahead of the QObject they pass along, which is therefore
    // destroyed first.
    QuietReport report()
    {
        return { [this](bool on) { seen << (on ? "on" : "off"); },
            [this](const QString &why) { seen << "missing: " + why; },
            [this](const QString &what) { notes << what; } };
    }
};

StandInService freedesktop_screensaver()
{
    // The arguments are bus name, object path and interface; this service uses one text for its
    // name and its interface.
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
    // A null display name makes xcb read DISPLAY, which is the private display under xvfb-run. The
    // root of the first screen is kept because the active window is announced as a property there.
    FakeWindowManager()
        : c(xcb_connect(nullptr, nullptr))
    {
        root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    }
    ~FakeWindowManager() { xcb_disconnect(c); }
    bool connected() const { return xcb_connection_has_error(c) == 0; }
    // The window is never mapped: the tests only need something that can carry properties. xcb
    // buffers requests, so the flush is what sends the creation to the server.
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
        // Both atoms are always prepared and the item count below picks one or two of them. With
        // false, the property still holds the "above" state, so a source that merely looked for a
        // non-empty _NET_WM_STATE would fail. Replace mode drops the old state.
        const xcb_atom_t states[]
            = { atom("_NET_WM_STATE_ABOVE"), atom("_NET_WM_STATE_FULLSCREEN") };
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_STATE"), XCB_ATOM_ATOM,
            32, fullscreen ? 2 : 1, states);
        xcb_flush(c);
    }

private:
    xcb_atom_t atom(const char *name)
    {
        // Interning is a round trip to the server; the 0 asks it to create the atom if nobody has
        // yet. The reply is malloc'ed memory that the caller must free, so the number is copied
        // out first.
        auto *answer = xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = answer->atom;
        std::free(answer);
        return value;
    }
    void set(xcb_window_t window, const char *property, xcb_atom_t type, uint32_t value)
    {
        // Format 32 with a count of 1 sends exactly the one 32-bit value, which suits both a
        // window and an atom.
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom(property), type, 32, 1, &value);
        xcb_flush(c);
    }

    xcb_connection_t *c;
    xcb_window_t root;
};

// Writes a message as Qt's own handler does outside a test, which logs them elsewhere.
void to_standard_error(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // qFormatLogMessage applies Qt's message pattern, whose default puts the category before the
    // text. The "jolking.quiet: " prefix expected further down comes from there.
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

// Whatever the process writes to its standard error while it lives, by anyone, Qt's messages
// included.
class StandardErrorCapture
{
public:
    // The real standard error is duplicated first, as dup2 below closes that descriptor.
    StandardErrorCapture()
        : saved(dup(STDERR_FILENO))
    {
        // Text already buffered belongs to the old target, so it is flushed before the switch. The
        // file has to be open before its handle exists. The message handler comes last: Qt Test's
        // own one would send Qt's messages to the test log, and they would never reach the file.
        std::fflush(stderr);
        file.open();
        dup2(file.handle(), STDERR_FILENO);
        test_handler = qInstallMessageHandler(to_standard_error);
    }
    // A test that returns early on a failed check still gets its standard error back.
    ~StandardErrorCapture() { restore(); }
    // Restores standard error and gives what was written to it, a line a row.
    QStringList lines()
    {
        // Restoring first flushes what is still buffered into the file, so the read below is
        // complete. It also ends the capture for good.
        restore();
        // The duplicated descriptor shares its offset with the file, which therefore stands at the
        // end after the writes.
        file.seek(0);
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }

private:
    void restore()
    {
        // A negative value means there is nothing to restore, so lines() followed by the
        // destructor does the work once.
        if (saved < 0)
            return;
        qInstallMessageHandler(test_handler);
        // This flush has to come before dup2, or the last buffered text would go to the real
        // standard error and be absent from the capture.
        std::fflush(stderr);
        dup2(saved, STDERR_FILENO);
        close(saved);
        saved = -1;
    }
    QTemporaryFile file;
    int saved;
    QtMessageHandler test_handler = nullptr;
};

} // namespace

// Most tests follow one source with a Recorder, change the desktop's side and compare the whole
// history of reports, so a repeated or misplaced report fails too. Answers and signals arrive
// through the event loop, hence QTRY_COMPARE, which keeps it running until the lists match or time
// runs out. The settings folder is a member so that it lasts through all the tests.
class TestQuietSources : public QObject
{
    Q_OBJECT

    QTemporaryDir settings_home;

private slots:
    // Qt Test runs this once before the other slots, and a failure here skips them all.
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
        // GSettings reads the compiled form and not the XML, so the tool has to run on the folder
        // before the variable points to it.
        QCOMPARE(QProcess::execute("glib-compile-schemas", { schemas }), 0);
        // Programs started later inherit these variables, so the gsettings tool writes to the same
        // keyfile as this process reads. The keyfile lies under XDG_CONFIG_HOME, which keeps the
        // user's real settings out of reach.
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
        // The service's name serves as its interface too.
        StandInService stand_in(service, path, service);
        stand_in.active = true; // already locked when the program starts
        QVERIFY(stand_in.join());
        Recorder seen;
        QObject watch;
        follow_bus_source(
            QDBusConnection::sessionBus(), BusSource::screensaver, seen.report(), &watch);
        // No signal has been sent yet, so this first "on" can only come from asking the service
        // for its state.
        QTRY_COMPARE(seen.seen, QStringList { "on" });
        stand_in.send_active(false);
        QTRY_COMPARE(seen.seen, (QStringList { "on", "off" }));
        stand_in.send_active(true);
        QTRY_COMPARE(seen.seen, (QStringList { "on", "off", "on" }));
        // The service leaving the bus while on (it crashed) ends the quiet.
        stand_in.leave();
        QTRY_COMPARE(seen.seen, (QStringList { "on", "off", "on", "off" }));
    }

    // The session bus going away (its daemon killed) while a service says "on": the source is
    // off for good, and says why.
    void a_bus_that_goes_away_ends_the_quiet_data()
    {
        QTest::addColumn<BusSource>("source");
        QTest::newRow("the screen lock") << BusSource::screensaver;
        QTest::newRow("Do Not Disturb") << BusSource::notifications_inhibited;
    }

    void a_bus_that_goes_away_ends_the_quiet()
    {
        QFETCH(BusSource, source);
        QProcess daemon;
        // A daemon of its own can be killed without ending the bus the other tests use. --nofork
        // keeps it the direct child that kill() reaches, and --print-address=1 writes its address
        // to standard output, where the first line is read.
        daemon.start("dbus-daemon", { "--session", "--nofork", "--print-address=1" });
        QVERIFY(daemon.waitForReadyRead(5000));
        const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
        const bool screensaver = source == BusSource::screensaver;
        StandInService stand_in(screensaver ? SCREENSAVER : NOTIFICATIONS,
            screensaver ? SCREENSAVER_PATH : NOTIFICATIONS_PATH,
            screensaver ? SCREENSAVER : NOTIFICATIONS, address);
        // Both flags are set so that the service says "on" whichever source the row follows.
        stand_in.active = stand_in.inhibited = true;
        QVERIFY(stand_in.join());
        // connectToBus returns the existing connection when a name is already taken, so each row
        // uses its own tag as the name.
        const QString name = QTest::currentDataTag();
        {
            Recorder seen;
            QObject watch;
            follow_bus_source(
                QDBusConnection::connectToBus(address, name), source, seen.report(), &watch);
            QTRY_COMPARE(seen.seen, QStringList { "on" });
            daemon.kill();
            QVERIFY(daemon.waitForFinished());
            // The order matters: the quiet ends first, then the reason is given. A lone "missing"
            // would leave the last known state at "on".
            QTRY_COMPARE(
                seen.seen, (QStringList { "on", "off", "missing: the session bus went away" }));
        }
        // The inner block has ended the watch and the recorder by now, so the connection is closed
        // only after its users are gone.
        QDBusConnection::disconnectFromBus(name);
    }

    void screensaver_missing_then_arriving()
    {
        Recorder seen;
        QObject watch;
        follow_bus_source(
            QDBusConnection::sessionBus(), BusSource::screensaver, seen.report(), &watch);
        // An absent service is a note and not a "missing" report, because it can still start and
        // be followed.
        QTRY_COMPARE(seen.notes,
            QStringList {
                "no org.freedesktop.ScreenSaver or org.gnome.ScreenSaver on the session bus yet; "
                "followed once one starts" });
        // A desktop that starts its service later is followed, and the log says so.
        StandInService stand_in = freedesktop_screensaver();
        // The state is set before the service joins, so it is already locked when it is first
        // asked.
        stand_in.active = true;
        QVERIFY(stand_in.join());
        QTRY_COMPARE(seen.seen, QStringList { "on" });
        QCOMPARE(seen.notes.last(), "following org.freedesktop.ScreenSaver (on)");
    }

    // QVariant would turn both the text "no" and the integer 1 into true. The rows demand that
    // only a real boolean count, or a faulty service could keep the character quiet. In the third
    // row the error's name and message take the place of the value.
    void screensaver_without_a_boolean_answer_data()
    {
        QTest::addColumn<bool>("answers");
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<QString>("note");
        const QString counts = "; it counts as off until its ActiveChanged signal says "
                               "otherwise";
        QTest::newRow("the string \"no\"")
            << true << QVariant("no")
            << R"(org.freedesktop.ScreenSaver gave no usable answer to GetActive (QVariant(QString, "no")))"
                + counts;
        QTest::newRow("the integer 1")
            << true << QVariant(1)
            << "org.freedesktop.ScreenSaver gave no usable answer to GetActive (QVariant(int, 1))"
                + counts;
        QTest::newRow("no answer in time")
            << false << QVariant()
            << "org.freedesktop.ScreenSaver gave no usable answer to GetActive "
               "(org.freedesktop.DBus.Error.NoReply: Did not receive a reply.)"
                + counts;
    }

    void screensaver_without_a_boolean_answer()
    {
        QFETCH(bool, answers);
        QFETCH(QVariant, answer);
        QFETCH(QString, note);
        StandInService stand_in = freedesktop_screensaver();
        // The service considers itself active, so a lenient reading of its answer would show up as
        // "on".
        stand_in.active = true;
        stand_in.answers = answers;
        // An invalid QVariant marks the row in which no answer comes, and the service's own
        // setting is left alone.
        if (answer.isValid())
            stand_in.active_answer = answer;
        QVERIFY(stand_in.join());
        Recorder seen;
        QObject watch;
        follow_bus_source(
            QDBusConnection::sessionBus(), BusSource::screensaver, seen.report(), &watch);
        // Waiting for the note comes first: the list of states is empty from the start, so
        // checking it sooner would prove nothing.
        QTRY_COMPARE(seen.notes, QStringList { note });
        QCOMPARE(seen.seen, QStringList {}); // not quiet on such an answer
        // Its signal is followed all the same.
        stand_in.send_active(true);
        QTRY_COMPARE(seen.seen, QStringList { "on" });
        // The note names the signal as the way the state was learned, unlike the plain "(on)"
        // after a usable answer.
        QCOMPARE(seen.notes.last(),
            "following org.freedesktop.ScreenSaver through its ActiveChanged signal (on)");
        stand_in.send_active(false);
        QTRY_COMPARE(seen.seen, (QStringList { "on", "off" }));
    }

    void do_not_disturb_follows_the_inhibited_property()
    {
        StandInService stand_in = notification_service();
        stand_in.inhibited = true;
        QVERIFY(stand_in.join());
        Recorder seen;
        QObject watch;
        follow_bus_source(QDBusConnection::sessionBus(), BusSource::notifications_inhibited,
            seen.report(), &watch);
        QTRY_COMPARE(seen.seen, QStringList { "on" });
        stand_in.send_inhibited(false);
        QTRY_COMPARE(seen.seen, (QStringList { "on", "off" }));
        // A change announced without its value is asked for.
        stand_in.send_inhibited(true, true);
        // PropertiesChanged may name a property without its value. This "on" therefore needs a
        // fresh query, and the service has to answer that with its new state.
        QTRY_COMPARE(seen.seen, (QStringList { "on", "off", "on" }));
    }

    // Two kinds of absence are told apart: no service on the bus, which may still come, and a
    // service that lacks the property, whose error is quoted.
    void do_not_disturb_missing_data()
    {
        QTest::addColumn<bool>("service");
        QTest::addColumn<QString>("note");
        QTest::newRow("no service")
            << false
            << "no org.freedesktop.Notifications on the session bus yet; followed once one starts";
        QTest::newRow("no property")
            << true
            << "org.freedesktop.Notifications gave no usable answer to Inhibited "
               "(org.freedesktop.DBus.Error.InvalidArgs: No such property); it counts as off "
               "until its PropertiesChanged signal says otherwise";
    }

    void do_not_disturb_missing()
    {
        QFETCH(bool, service);
        QFETCH(QString, note);
        StandInService stand_in = notification_service();
        stand_in.has_inhibited = false;
        if (service)
            QVERIFY(stand_in.join());
        Recorder seen;
        QObject watch;
        follow_bus_source(QDBusConnection::sessionBus(), BusSource::notifications_inhibited,
            seen.report(), &watch);
        QTRY_COMPARE(seen.notes, QStringList { note });
        // An event that must not happen cannot be waited for, so a fixed pause gives a second note
        // or a late state time to arrive.
        QTest::qWait(100);
        QCOMPARE(seen.notes.size(), 1);
        QCOMPARE(seen.seen, QStringList {});
    }

    void banners_follow_gsettings_changed_by_another_program()
    {
        Recorder seen;
        QObject owner;
        follow_banners(seen.report(), &owner);
        // The tool runs as a process of its own, so the change has to reach this one through the
        // keyfile. execute() gives the exit code or a negative number if the tool could not start
        // or crashed, so 0 means the value was set.
        const auto gsettings_set = [](const char *value) {
            return QProcess::execute(
                "gsettings", { "set", "org.gnome.desktop.notifications", "show-banners", value });
        };
        QCOMPARE(gsettings_set("false"), 0);
        // The key is the inverse of the source: show-banners false means "on". Its default of true
        // explains why nothing was reported before.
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
        // Two windows are fullscreen before the source starts while a third, ordinary one is
        // active, so a source that looked at all windows would report "on" at once.
        wm.set_fullscreen(film, true);
        wm.set_fullscreen(ours, true);
        wm.activate(editor);
        Recorder seen;
        QObject owner;
        // The predicate tells the source which windows belong to the program. The window named
        // ours is created like the others and counts as the program's own only through this
        // lambda.
        follow_fullscreen(
            {}, [ours](quint32 window) { return window == ours; }, seen.report(), &owner);
        QTest::qWait(50);
        QCOMPARE(seen.seen, QStringList {});
        wm.activate(film);
        QTRY_COMPARE(seen.seen, QStringList { "on" });
        // The active window does not change here, so the source must also watch the properties of
        // that window and not just those of the root.
        wm.set_fullscreen(film, false); // left fullscreen, still active
        QTRY_COMPARE(seen.seen, (QStringList { "on", "off" }));
        wm.set_fullscreen(film, true);
        QTRY_COMPARE(seen.seen, (QStringList { "on", "off", "on" }));
        wm.activate(ours); // our own fullscreen window never counts
        QTRY_COMPARE(seen.seen, (QStringList { "on", "off", "on", "off" }));
        wm.set_fullscreen(editor, true); // not the active one: nothing changes
        // Window 0 is X11's None, meaning that no window is active. It has to leave the state at
        // "off".
        wm.activate(0);
        QTest::qWait(100);
        QCOMPARE(seen.seen.size(), 4);
        // The editor went fullscreen while it was not active. The fifth report shows that a
        // window's state is read when it becomes active and not only when it changes.
        wm.activate(editor);
        QTRY_COMPARE(seen.seen.size(), 5);
        QCOMPARE(seen.seen.last(), "on");
    }

    // The program's own lines about the desktop: none on standard error at a normal start,
    // each with its category when QT_LOGGING_RULES (here its programmatic twin) asks for them.
    void desktop_lines_show_only_when_asked()
    {
        // With this desktop name the GNOME switch is not followed, which yields the "not a GNOME
        // session" line expected below.
        qputenv("XDG_CURRENT_DESKTOP", "XFCE");
        StandInService stand_in = freedesktop_screensaver();
        stand_in.active = true;
        QVERIFY(stand_in.join());
        // The lines are taken while the application still runs, and that restores standard error,
        // so nothing written during its shutdown is captured.
        const auto start = [](StandardErrorCapture &capture) {
            RunningApp app;
            app->follow_quiet_sources();
            // Every source has answered once the lock is seen and the other call returned.
            const bool locked = QTest::qWaitFor([&] { return inside(*app).quiet.load(); });
            QTest::qWait(100);
            // If the lock is never seen, a text is returned in place of the captured lines. An
            // empty list would let the first comparison pass without the sources having answered.
            return locked ? capture.lines() : QStringList { "the lock was never seen" };
        };
        // The first run goes before any filter rule is set. Its lines() has given standard error
        // back before the second capture takes it over, so the two do not nest.
        StandardErrorCapture by_default;
        QCOMPARE(start(by_default), QStringList {});

        QLoggingCategory::setFilterRules("jolking.quiet=true");
        StandardErrorCapture asked;
        QStringList lines = start(asked);
        // The rule is cleared before the comparison, since a failing QCOMPARE returns at once and
        // would leave the category on for later tests.
        QLoggingCategory::setFilterRules(QString());
        lines.sort(); // the services answer in any order
        // The sort goes by character code, capitals first, so "Do Not Disturb" stands before "idle
        // inhibitors". A new expected line must be put in at its sorted place.
        QCOMPARE(lines,
            (QStringList {
                "jolking.quiet: Do Not Disturb (KDE): no org.freedesktop.Notifications on the "
                "session bus yet; followed once one starts",
                "jolking.quiet: idle inhibitors: no org.gnome.SessionManager or "
                "org.freedesktop.PowerManagement on the session bus yet; followed once one starts",
                "jolking.quiet: not following Do Not Disturb (GNOME) (not a GNOME session); it "
                "never keeps the character quiet",
                "jolking.quiet: not following fullscreen windows (Wayland) (no Wayland display); "
                "it never keeps the character quiet",
                "jolking.quiet: the screen lock: following org.freedesktop.ScreenSaver "
                "(on)",
                "jolking.quiet: the screen reader: no org.a11y.Bus on the session bus yet; "
                "followed once one starts" }));
    }

    void fullscreen_without_a_display()
    {
        Recorder seen;
        QObject owner;
        follow_fullscreen(
            ":4099", [](quint32) { return false; }, seen.report(), &owner);
        // With no display to open, a single "missing" is expected and no "off" before it, because
        // the source was never on.
        QTRY_COMPARE(seen.seen, QStringList { "missing: no X display" });
    }
};

QTEST_MAIN(TestQuietSources)
#include "test_quiet_sources.moc"
