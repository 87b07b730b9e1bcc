// The fullscreen rule over a Wayland compositor's window list, fed the foreign-toplevel
// protocol's events in the orders sway sends them and KWin's window list's events in the
// orders KWin sends them, and the layer surface's placement.
#include "app/window_memory.h"
#include "quiet/toplevel_tracker.h"

#include <QTest>

#include <vector>

namespace {

// The tracker under test learns which windows are ours only through the predicate that compares
// with this id.
const QString OWN = "io.github.jolkingdorvel.JolkingDorvel";

// KWin's state bits by name, as org_kde_plasma_window_management numbers them.
std::uint32_t plasma_flags(const QStringList &names)
{
    // A name's place in the list is its bit number, so the order must not change: active is bit 0
    // (1), fullscreen bit 3 (8), fullscreenable bit 11 (2048).
    static const QStringList BITS { "active", "minimized", "maximized", "fullscreen", "keep_above",
        "keep_below", "on_all_desktops", "demands_attention", "closeable", "minimizable",
        "maximizable", "fullscreenable" };
    std::uint32_t flags = 0;
    for (const QString &name : names) {
        // indexOf would give -1 for a misspelt name, and a shift by that is undefined, so the run
        // stops here instead.
        if (!BITS.contains(name))
            qFatal("unknown state %s", qPrintable(name));
        // "active fullscreen keep_above" gives 1 + 8 + 16 = 25, in whatever order the names come.
        flags |= 1u << BITS.indexOf(name);
    }
    return flags;
}

// Replays events written one per line as "<event> <window> [arguments]":
//   wlroots: app_id 1 foot | state 1 activated fullscreen | done 1 | closed 1 | forget
//   KWin: app_id_changed 1 foot | state_changed 1 active fullscreen | initial_state 1 |
//         unmapped 1
// and gives the verdict after each, '1' for a fullscreen window in front, '0' otherwise.
QString replay(
    const QStringList &events, ToplevelTracker::List list = ToplevelTracker::List::wlroots)
{
    // Each replay starts with a new tracker, so no window carries over from one row to the next.
    ToplevelTracker tracker([](const QString &app_id) { return app_id == OWN; }, list);
    QString verdicts;
    for (const QString &event : events) {
        // Arguments are split at spaces, so an app_id in a row cannot contain one. "forget" names
        // no window: value(1) is then empty and the handle null, which that branch does not use.
        const QStringList words = event.split(u' ', Qt::SkipEmptyParts);
        // Any address stands for a window's handle object.
        const auto window
            = reinterpret_cast<ToplevelTracker::Handle>(quintptr(words.value(1).toULongLong()));
        if (words[0] == "app_id_changed") {
            tracker.app_id(window, words.value(2));
        } else if (words[0] == "state_changed") {
            // With no names after the window, as in "state_changed 2", mid(2) is empty and the
            // flags are 0: a window that is neither active nor fullscreen.
            tracker.plasma_state(window, plasma_flags(words.mid(2)));
        } else if (words[0] == "initial_state") {
            // KWin's initial_state goes through the same call as done. It comes once per window in
            // these rows, and later changes have no closing event.
            tracker.done(window);
        } else if (words[0] == "unmapped") {
            tracker.closed(window);
        } else if (words[0] == "app_id") {
            tracker.app_id(window, words.value(2));
        } else if (words[0] == "state") {
            std::vector<std::uint32_t> states;
            for (const QString &state : words.mid(2)) {
                // Any other word becomes 99, a number that stands for a state the tracker does not
                // know.
                states.push_back(state == "maximized" ? ToplevelTracker::MAXIMIZED
                        : state == "minimized"        ? ToplevelTracker::MINIMIZED
                        : state == "activated"        ? ToplevelTracker::ACTIVATED
                        : state == "fullscreen"       ? ToplevelTracker::FULLSCREEN
                                                      : 99);
            }
            // "state 2" passes an empty array, whose data() may be null with a size of 0. This is
            // how a window loses all its states.
            tracker.state(window, states.data(), states.size());
        } else if (words[0] == "done") {
            tracker.done(window);
        } else if (words[0] == "closed") {
            tracker.closed(window);
        } else if (words[0] == "forget") {
            tracker.forget_all();
        } else {
            // A mistyped event ends the run rather than adding a verdict that could match by
            // chance.
            qFatal("unknown event %s", qPrintable(event));
        }
        // One digit is added for every event, even one that changes nothing, so the expected
        // string is as long as the event list and shows at which step the verdict turned.
        verdicts += tracker.fullscreen_active() ? u'1' : u'0';
    }
    return verdicts;
}

} // namespace

class TestToplevelTracker : public QObject
{
    Q_OBJECT

private slots:
    void follows_the_window_list_data()
    {
        QTest::addColumn<QStringList>("events");
        // In the first row the fifth event, a done, turns the verdict to 1. The sixth already
        // drops fullscreen, but the verdict holds until the seventh, the next done.
        QTest::addColumn<QString>("verdicts");
        // How sway 1.10 announces a new window, then its going fullscreen and back.
        QTest::newRow("film goes fullscreen and back") << QStringList { "app_id 1 mpv",
            "state 1 activated", "done 1", "state 1 activated fullscreen", "done 1",
            "state 1 activated", "done 1" } << "0000110";
        QTest::newRow("nothing counts before done")
            << QStringList { "app_id 1 mpv", "state 1 activated fullscreen", "done 1" } << "001";
        // The focus moves: the old window loses activated, the new one gains it, each with
        // its own done, in either order.
        QTest::newRow("focus moves away from a fullscreen film") << QStringList { "app_id 1 mpv",
            "state 1 activated fullscreen", "done 1", "app_id 2 foot", "state 2", "done 2",
            "state 1 fullscreen", "done 1", "state 2 activated", "done 2" }
                                                                 << "0011111000";
        // The film is fullscreen from the third event on but not activated, and the new window is
        // activated but not fullscreen. Both conditions meet in one window only at the last done.
        QTest::newRow("focus comes back, new window told first") << QStringList { "app_id 1 mpv",
            "state 1 fullscreen", "done 1", "app_id 2 foot", "state 2 activated", "done 2",
            "state 2", "done 2", "state 1 activated fullscreen", "done 1" }
                                                                 << "0000000001";
        QTest::newRow("fullscreen but not activated")
            << QStringList { "app_id 1 mpv", "state 1 fullscreen maximized", "done 1" } << "000";
        QTest::newRow("minimized and activated is not fullscreen")
            << QStringList { "state 1 activated minimized", "done 1" } << "00";
        QTest::newRow("our own window never counts")
            << QStringList { "app_id 1 " + OWN, "state 1 activated fullscreen", "done 1" } << "000";
        // The app_id may come after the state in the same batch: judged at done.
        QTest::newRow("own app_id after the state")
            << QStringList { "state 1 activated fullscreen", "app_id 1 " + OWN, "done 1" } << "000";
        // With no app_id event nothing marks the window as ours, so it is taken for somebody
        // else's.
        QTest::newRow("a window without an app_id counts")
            << QStringList { "state 1 activated fullscreen", "done 1" } << "01";
        // The second batch brings no state event. Its done must keep the last state rather than
        // fall back to an empty one.
        QTest::newRow("a title change keeps the state") << QStringList { "app_id 1 mpv",
            "state 1 activated fullscreen", "done 1", "app_id 1 mpv", "done 1" }
                                                        << "00111";
        // Closing takes effect at once, without waiting for a done.
        QTest::newRow("closed while fullscreen")
            << QStringList { "state 1 activated fullscreen", "done 1", "closed 1" } << "010";
        // Closing must also discard what was still waiting for done, or the late done would bring
        // the window back.
        QTest::newRow("closed before its first done")
            << QStringList { "state 1 activated fullscreen", "closed 1", "done 1" } << "000";
        QTest::newRow("unknown states are ignored")
            << QStringList { "state 1 activated fullscreen whatever", "done 1" } << "01";
        QTest::newRow("the compositor stops telling")
            << QStringList { "state 1 activated fullscreen", "done 1", "forget" } << "010";
    }

    void follows_the_window_list()
    {
        QFETCH(QStringList, events);
        QFETCH(QString, verdicts);
        QCOMPARE(replay(events), verdicts);
    }

    void follows_kwins_window_list_data()
    {
        // After initial_state each change counts at once. In the first row the fourth event alone
        // gives 1 and the fifth takes it back, with nothing like done between them.
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QString>("verdicts");
        // A window already there when the list is bound, or newly mapped: its description,
        // then initial_state; KWin always sends the capabilities along with the state.
        QTest::newRow("film goes fullscreen and back") << QStringList { "app_id_changed 1 mpv",
            "state_changed 1 active closeable fullscreenable", "initial_state 1",
            "state_changed 1 active fullscreen closeable fullscreenable",
            "state_changed 1 active closeable fullscreenable" }
                                                       << "00010";
        QTest::newRow("nothing counts before initial_state") << QStringList {
            "state_changed 1 active fullscreen", "app_id_changed 1 mpv", "initial_state 1"
        } << "001";
        // The verdict falls at the seventh event, when the film loses active, before the other
        // window gains it: for a moment no window is active.
        QTest::newRow("focus moves to another window") << QStringList { "app_id_changed 1 mpv",
            "state_changed 1 active fullscreen", "initial_state 1", "app_id_changed 2 foot",
            "state_changed 2", "initial_state 2", "state_changed 1 fullscreen",
            "state_changed 2 active" } << "00111100";
        QTest::newRow("kept above and fullscreen, a film over everything")
            << QStringList { "state_changed 1 active fullscreen keep_above", "initial_state 1" }
            << "01";
        QTest::newRow("minimized, fullscreen but not active")
            << QStringList { "state_changed 1 minimized fullscreen", "initial_state 1" } << "00";
        QTest::newRow("our own window never counts") << QStringList { "app_id_changed 1 " + OWN,
            "state_changed 1 active fullscreen", "initial_state 1" }
                                                     << "000";
        // Unlike in the wlroots list, the late app_id is judged immediately, so the verdict drops
        // on that very event.
        QTest::newRow("an app_id that turns out to be ours") << QStringList {
            "state_changed 1 active fullscreen", "initial_state 1", "app_id_changed 1 " + OWN
        } << "010";
        QTest::newRow("unmapped while fullscreen")
            << QStringList { "state_changed 1 active fullscreen", "initial_state 1", "unmapped 1" }
            << "010";
        // The initial_state that arrives after the unmapping must not revive the window from its
        // earlier flags.
        QTest::newRow("unmapped before its initial state")
            << QStringList { "state_changed 1 active fullscreen", "unmapped 1", "initial_state 1" }
            << "000";
    }

    void follows_kwins_window_list()
    {
        QFETCH(QStringList, events);
        QFETCH(QString, verdicts);
        // The list kind decides when a change counts: plasma applies it directly once a window is
        // announced, while the default, wlroots, waits for done.
        QCOMPARE(replay(events, ToplevelTracker::List::plasma), verdicts);
    }

    void layer_margins_data()
    {
        QTest::addColumn<QPoint>("top_left");
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QMargins>("margins");
        // For the 250 by 230 window used below, the largest margins on this screen are 1280 - 250
        // = 1030 and 800 - 230 = 570. QRect::right() is 1279, so a limit worked out from it would
        // be one short.
        const QRect first(0, 0, 1280, 800);
        const QRect second(1280, 0, 1920, 1080); // to the right of the first
        QTest::newRow("inside the first screen")
            << QPoint(100, 50) << first << QMargins(100, 50, 0, 0);
        // Margins count from the screen's own corner: 1480 - 1280 = 200. The right and bottom
        // margins stay 0 in every row.
        QTest::newRow("on the second screen, counted from its corner")
            << QPoint(1480, 300) << second << QMargins(200, 300, 0, 0);
        QTest::newRow("past the right and bottom edges")
            << QPoint(1200, 790) << first << QMargins(1030, 570, 0, 0);
        QTest::newRow("past the left and top edges")
            << QPoint(-40, -10) << first << QMargins(0, 0, 0, 0);
        // 100 - 1280 is negative, so the left margin is held at 0, while the top margin needs no
        // correction.
        QTest::newRow("left on another screen's coordinates")
            << QPoint(100, 100) << second << QMargins(0, 100, 0, 0);
        // The largest margins would be 200 - 250 = -50 and 100 - 230 = -130. The lower bound of 0
        // has to win over them, so the window runs over the right and bottom edges instead.
        QTest::newRow("screen smaller than the window: top-left wins")
            << QPoint(50, 50) << QRect(0, 0, 200, 100) << QMargins(0, 0, 0, 0);
    }

    void layer_margins()
    {
        QFETCH(QPoint, top_left);
        QFETCH(QRect, screen);
        QFETCH(QMargins, margins);
        // The leading :: is needed: inside the class the plain name finds this test slot, which
        // takes no arguments, and not the function under test.
        QCOMPARE(::layer_margins(top_left, screen, QSize(250, 230)), margins);
    }
};

// Runs with a QCoreApplication only, so no display or compositor is needed: the events are all
// made up by replay.
QTEST_GUILESS_MAIN(TestToplevelTracker)
#include "test_toplevel_tracker.moc"
