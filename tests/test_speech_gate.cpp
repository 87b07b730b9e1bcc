/*
 * Drives the whole speaking path of the app, from say() through window, bubble, mouth, measuring
 * and speech tool to the pauses and the error log, with a fake world in place of the tools and the
 * clock. RunningApp holds both sides: the app itself, reached through * and ->, and the world,
 * which records commands, sleeps and time limits and can hold or fail a run. A text passes a gate
 * that one utterance holds at a time, so the tests wait for quiet before they read the records or
 * say the next text. The test thread is also the UI thread and must keep its event loop turning
 * while background work goes on.
 */
#include "speech/caption.h"
#include "speech/tool_run.h"
#include "support/running_app.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QWindow>

#include <iostream>
#include <sstream>

namespace {

// Copies of a pixmap share one cache key, so comparing keys tells which stored picture a label
// shows without looking at pixels.
qint64 shown_key(const QLabel *label)
{
    return label->pixmap().cacheKey();
}

// Holds what is written to std::cerr while it lives.
class CaughtErrors
{
public:
    // rdbuf() with an argument installs the new buffer and returns the old one, which is kept for
    // the destructor.
    CaughtErrors()
        : saved(std::cerr.rdbuf(caught.rdbuf()))
    { }
    // Runs before the members are destroyed, so std::cerr is off the buffer in caught before that
    // buffer goes away.
    ~CaughtErrors() { std::cerr.rdbuf(saved); }
    CaughtErrors(const CaughtErrors &) = delete;
    CaughtErrors &operator=(const CaughtErrors &) = delete;
    QStringList lines() const
    {
        // The text ends in a newline, which would yield an empty last entry; skipping empty parts
        // makes one written line one entry.
        return QString::fromStdString(caught.str()).split('\n', Qt::SkipEmptyParts);
    }

private:
    // Must stay declared before saved: members are built in this order, and the initializer of
    // saved already uses this stream's buffer.
    std::ostringstream caught;
    std::streambuf *saved;
};

// A folder of its own as the current one, where error.log goes, for as long as it lives; the
// folder before it is current again however the test ends.
struct InOwnFolder
{
    QTemporaryDir dir;
    // Set before the constructor body changes the folder, so it holds the folder to go back to.
    QString previous = QDir::currentPath();
    InOwnFolder() { QDir::setCurrent(dir.path()); }
    // Leaves the folder before dir, destroyed after this body, removes it from disk.
    ~InOwnFolder() { QDir::setCurrent(previous); }
    InOwnFolder(const InOwnFolder &) = delete;
    InOwnFolder &operator=(const InOwnFolder &) = delete;
    QString path() const { return dir.path(); }
    QString filePath(const QString &name) const { return dir.filePath(name); }
};

} // namespace

class TestSpeechGate : public QObject
{
    Q_OBJECT

private slots:
    void greeting_shows_the_window_and_speaks()
    {
        RunningApp app;
        QVERIFY(inside(*app).root->isHidden());
        say_from_task(*app.app, "Hello there user!");
        // A background caller returns once the window is up.
        QVERIFY(inside(*app).root->isVisible());
        QVERIFY(inside(*app).root->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        // The bubble is polled for, with the event loop running, since the caller may be back
        // before the words are up.
        QTRY_COMPARE(inside(*app).bubble->text(), QString("Hello there user!"));
        QVERIFY(inside(*app).bubble->isVisible());
        QCOMPARE(inside(*app).bubble->pos(), QPoint(0, 150));
        QTRY_VERIFY(wait_until_quiet(*app.app));
        // Paced to the voice the stand-in measures, exactly as speech_command paces it.
        const auto measure = [](const SpeechCommand &command) {
            return std::optional(fake_voice_seconds(command));
        };
        QCOMPARE(app.world->commands(),
            (std::vector { speech_command("Hello there user!", "Fred", {}, measure) }));
#ifndef Q_OS_MACOS
        QVERIFY(!app.world->measured().empty());
#endif
        // Measuring runs a tool and would freeze the window if it were done on the UI thread.
        QVERIFY(!app.world->measured_on_ui_thread);
        QCOMPARE(app.world->sleeps(), (std::vector { 0.8 }));
        QCOMPARE(app->history(), QStringList { "Hello there user!" });
        QVERIFY(inside(*app).root->isVisible()); // the window stays up
    }

    void mouth_moves_then_rests_and_bubble_hides()
    {
        RunningApp app;
        // Before anything is said, the mouth shows the mm picture.
        QCOMPARE(shown_key(inside(*app).mouth_label), inside(*app).mouth_images["mm"].cacheKey());
        app->say("Hi");
        // "Hi" shows uh, ee, then mm; 1.5 s after the last shape the mouth rests.
        QTRY_COMPARE(
            shown_key(inside(*app).mouth_label), inside(*app).mouth_images["uh"].cacheKey());
        QTRY_COMPARE(
            shown_key(inside(*app).mouth_label), inside(*app).mouth_images["ee"].cacheKey());
        QTRY_COMPARE(
            shown_key(inside(*app).mouth_label), inside(*app).mouth_images["mm"].cacheKey());
        QVERIFY(inside(*app).bubble->isVisible());
        // The default timeout is stretched to 4 s because the mouth rests only 1.5 s after its
        // last shape, on top of the time the shapes take.
        QTRY_COMPARE_WITH_TIMEOUT(
            shown_key(inside(*app).mouth_label), inside(*app).base_image.cacheKey(), 4000);
        QVERIFY(inside(*app).bubble->isHidden());
        QCOMPARE(inside(*app).bubble->text(), QString("Hi")); // kept until the next segment
    }

    void each_segment_gets_its_time_limit()
    {
        RunningApp app;
        // 399 characters: the mouth moves for 1.5 × 23.94 s, so the tool may take three times
        // that.
        const QString long_segment = QString("word ").repeated(80).trimmed();
        app->say("Hi... " + long_segment);
        QVERIFY(wait_until_quiet(*app.app));
        QCOMPARE(app.world->time_limits(),
            (std::vector<std::chrono::milliseconds> {
                std::chrono::seconds(20), std::chrono::milliseconds(107730) }));
    }

    void a_second_text_while_speaking_is_dropped()
    {
        RunningApp app;
        // Keeps the first run from finishing, so the gate is certainly taken when the other texts
        // arrive. It must be released before waiting for quiet, which could not come otherwise.
        app.world->hold_speech();
        app->say("first");
        QTRY_COMPARE(app.world->spoken_texts(), QStringList { "first" });
        app->say("second");
        // The second text came from the UI thread and this one comes from a background task; both
        // must be turned away, from the history as well as from the voice.
        say_from_task(*app.app, "third");
        app.world->release_speech();
        QVERIFY(wait_until_quiet(*app.app));
        QCOMPARE(app->history(), QStringList { "first" });
        QCOMPARE(app.world->spoken_texts(), QStringList { "first" });
    }

    void racing_tasks_get_one_utterance()
    {
        RunningApp app;
        // With speech held, the winner cannot finish early and reopen the gate for a slower
        // thread, so exactly one of the eight texts can get in.
        app.world->hold_speech();
        std::atomic<int> finished { 0 };
        std::vector<std::thread> tasks;
        for (int i = 0; i < 8; ++i)
            tasks.emplace_back([&, i] {
                app->say(QString::number(i));
                ++finished;
            });
        // Waits with the event loop running before joining. A background caller returns only once
        // the window is up, which takes the UI thread; joining at once would block that thread and
        // the caller with it.
        QTRY_COMPARE(finished.load(), 8);
        for (std::thread &task : tasks)
            task.join();
        QCOMPARE(app->history().size(), 1);
        app.world->release_speech();
        QVERIFY(wait_until_quiet(*app.app));
        // Which text wins is left open; it only has to be the same one in the history and in the
        // voice.
        QCOMPARE(app.world->spoken_texts(), app->history());
    }

    void history_keeps_the_last_ten()
    {
        RunningApp app;
        QStringList expected;
        for (int i = 1; i <= 11; ++i) {
            app->say(QString("text %1").arg(i));
            // Without this wait the next text would find the gate taken and be dropped.
            QVERIFY(wait_until_quiet(*app.app));
            // Eleven texts go in and ten are kept, so "text 1" is the one that falls out and "text
            // 2" to "text 11" remain in order.
            if (i > 1)
                expected.append(QString("text %1").arg(i));
        }
        QCOMPARE(app->history(), expected);
    }

    void rejected_texts_leave_no_trace_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("asleep");
        QTest::newRow("empty text") << "" << false;
        QTest::newRow("asleep") << "Hello" << true;
    }

    void rejected_texts_leave_no_trace()
    {
        QFETCH(QString, text);
        QFETCH(bool, asleep);
        RunningApp app;
        // Set directly on the app's inner state, so the test needs no sleep animation or menu
        // action to get there.
        inside(*app).muted = asleep;
        app->say(text);
        QVERIFY(!app->is_speaking());
        QVERIFY(app->history().isEmpty());
        QVERIFY(inside(*app).root->isHidden());
        QVERIFY(app.world->commands().empty());
    }

    // Blank text is not the same as empty text: it passes the gate, shows the window and enters
    // the history, but yields no piece to speak and so no pause either.
    void spaces_only_are_recorded_but_not_spoken()
    {
        RunningApp app;
        app->say("   ");
        QVERIFY(wait_until_quiet(*app.app));
        QCOMPARE(app->history(), QStringList { "   " });
        QVERIFY(inside(*app).root->isVisible());
        QVERIFY(app.world->commands().empty());
        QVERIFY(app.world->sleeps().empty());
    }

    void pieces_and_pauses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("spoken");
        QTest::addColumn<std::vector<double>>("pauses");

        // A spoken piece is followed by a pause of its own, 0.8 s for these short ones, and three
        // stops add 3 s of silence. So this row gives 0.8 after "Hello", 3.0 for the stops and 0.8
        // after "world".
        QTest::newRow("Hello... world") << "Hello... world" << QStringList { "Hello", "world" }
                                        << std::vector { 0.8, 3.0, 0.8 };
        QTest::newRow("leading ellipsis starts with silence")
            << "...Hi" << QStringList { "Hi" } << std::vector { 3.0, 0.8 };
        QTest::newRow("trailing ellipsis holds the gate")
            << "Hi..." << QStringList { "Hi" } << std::vector { 0.8, 3.0 };
        // The first three stops are taken as the pause and the fourth stays with what follows,
        // giving ".there". At the end of a text the lone "." becomes a piece of its own, with its
        // own pause.
        QTest::newRow("four stops")
            << "Hi....there" << QStringList { "Hi", ".there" } << std::vector { 0.8, 3.0, 0.8 };
        QTest::newRow("four stops at the end")
            << "Hi...." << QStringList { "Hi", "." } << std::vector { 0.8, 3.0, 0.8 };
        QTest::newRow("ellipsis alone") << "..." << QStringList {} << std::vector { 3.0 };
        // The pause grows with the length of the piece: twenty words get 1.2 s. The last space is
        // trimmed from what is spoken, while the history keeps the text as it was given.
        QTest::newRow("twenty words")
            << QString("word ").repeated(20)
            << QStringList { QString("word ").repeated(20).trimmed() } << std::vector { 1.2 };
    }

    void pieces_and_pauses()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, spoken);
        QFETCH(std::vector<double>, pauses);
        RunningApp app;
        say_from_task(*app.app, text);
        QVERIFY(wait_until_quiet(*app.app));
        QCOMPARE(app.world->spoken_texts(), spoken);
        const std::vector<double> slept = app.world->sleeps();
        // Checked before the loop, which indexes both lists by the length of pauses.
        QCOMPARE(slept.size(), pauses.size());
        for (std::size_t i = 0; i < pauses.size(); ++i)
            QVERIFY2(qFuzzyCompare(slept[i], pauses[i]), qPrintable(QString::number(slept[i])));
        QCOMPARE(app->history(), QStringList { text });
    }

    void four_stops_begin_the_plan_with_a_pause()
    {
        RunningApp app;
        // Starts the mouth alone, without voice or gate. The first picture is already set when the
        // call returns, so the checks need no waiting.
        const auto chain = app->start_mouth_chain(".there");
        QCOMPARE(chain->plan.phonemes.front(), Shape::pause);
        QCOMPARE(shown_key(inside(*app).mouth_label), inside(*app).base_image.cacheKey());
    }

    void a_minimized_window_comes_back()
    {
        RunningApp app;
        app->say("one");
        QVERIFY(wait_until_quiet(*app.app));
        // A minimized window still counts as visible to Qt, so showing it again is not enough; the
        // next text has to undo the minimized state too.
        inside(*app).root->showMinimized();
        QVERIFY(inside(*app).root->isMinimized());
        say_from_task(*app.app, "two");
        QVERIFY(!inside(*app).root->isMinimized());
        QVERIFY(inside(*app).root->isVisible());
    }

    // A film in front: the window steps back from always-on-top, the words the user asks for
    // bring it forward while they show, and it is back on top when the film ends; all on the
    // one native window, never made anew.
    void steps_back_for_a_fullscreen_window()
    {
        RunningApp app;
        app->show_overlay();
        // The native window exists only after the widget has been shown, hence the show_overlay()
        // call first.
        QWindow *window = inside(*app).root->windowHandle();
        QVERIFY(window != nullptr);
        const WId id = inside(*app).root->winId();
        // Answers in a QVariant so that it has a third outcome: when widget and native window
        // differ it gives a text, which equals neither true nor false and shows up in the failure
        // message.
        const auto on_top = [&] {
            const bool native = window->flags().testFlag(Qt::WindowStaysOnTopHint);
            // The widget says the same, so nothing sets the old state again.
            return inside(*app).root->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == native
                ? QVariant(native)
                : QVariant("the widget and its window disagree");
        };
        QCOMPARE(on_top(), QVariant(true));
        app->set_quiet_source(&QuietSources::fullscreen_active, true);
        QCOMPARE(on_top(), QVariant(false));
        // The second source is set before the first is cleared, so there is no moment without a
        // fullscreen window and the flag must not flicker back.
        app->set_quiet_source(&QuietSources::toplevel_fullscreen, true);
        app->set_quiet_source(&QuietSources::fullscreen_active, false);
        QCOMPARE(on_top(), QVariant(false)); // the Wayland one is still in front
        app->show_overlay();
        QCOMPARE(on_top(), QVariant(true));
        inside(*app).bubble->show();
        QCOMPARE(on_top(), QVariant(true));
        inside(*app).bubble->hide(); // the words are over
        QCOMPARE(on_top(), QVariant(false));
        app->set_quiet_source(&QuietSources::idle_inhibited, true);
        QCOMPARE(on_top(), QVariant(false));
        // idle_inhibited is still set here and the window returns to the top all the same: only
        // the two fullscreen sources make it step back.
        app->set_quiet_source(&QuietSources::toplevel_fullscreen, false);
        QCOMPARE(on_top(), QVariant(true));
        QCOMPARE(inside(*app).root->windowHandle(), window);
        QCOMPARE(inside(*app).root->winId(), id);
        QVERIFY(inside(*app).root->isVisible());
    }

    void a_tool_that_cannot_start_is_logged_and_the_rest_goes_on()
    {
        // Declared before the app so that it is destroyed after it; the app is gone before the
        // current folder changes back.
        const InOwnFolder cwd;
        RunningApp app;
        app.world->fail_speech_with("Cannot start /usr/bin/espeak-ng: No such file or directory");
        app->say("One... two");
        QVERIFY(wait_until_quiet(*app.app));
        QFile log(cwd.filePath("error.log"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        // Two pieces fail, so the same line is written twice: a failed run neither ends the
        // utterance nor silences the next report.
        QCOMPARE(log.readAll(),
            QByteArray("Cannot start /usr/bin/espeak-ng: No such file or "
                       "directory\n")
                .repeated(2));
        QCOMPARE(app.world->sleeps(), (std::vector { 0.8, 3.0, 0.8 }));
        QCOMPARE(inside(*app).bubble->text(), QString("two"));
    }

    void a_log_in_a_user_folder_makes_the_folder()
    {
        QTemporaryDir state;
        const QString log_path = state.filePath("my state/jolking-dorvel/error.log");
        // The second argument changes the services before the app is built from them. The log path
        // is absolute here, so the test does not need a current folder of its own.
        RunningApp app(
            std::nullopt, [&](Services &services) { services.places.error_log = log_path; });
        app.world->fail_speech_with("Cannot start /usr/bin/espeak-ng: No such file or directory");
        app->say("One");
        QVERIFY(wait_until_quiet(*app.app));
        QFile log(log_path);
        QVERIFY(log.open(QIODevice::ReadOnly));
        QCOMPARE(log.readAll(),
            QByteArray("Cannot start /usr/bin/espeak-ng: No such file or directory\n"));
    }

    void a_voice_that_cannot_be_measured_is_said_at_the_default_pace()
    {
#ifdef Q_OS_MACOS
        QSKIP("the macOS voice keeps its own pace and is not measured");
#endif
        const InOwnFolder cwd;
        RunningApp app;
        app.world->fail_measuring_with("Cannot measure the voice: no sound");
        app->say("One... two");
        QVERIFY(wait_until_quiet(*app.app));
        QFile log(cwd.filePath("error.log"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        QCOMPARE(log.readAll(), QByteArray("Cannot measure the voice: no sound\n").repeated(2));
        // One failed run per segment, then no more measuring: both said at the default pace.
        QCOMPARE(app.world->measured().size(), std::size_t(2));
        QCOMPARE(app.world->commands(),
            (std::vector { espeak_command("One", {}, DEFAULT_VOICE_PACE),
                espeak_command("two", {}, DEFAULT_VOICE_PACE) }));
        QCOMPARE(app.world->sleeps(), (std::vector { 0.8, 3.0, 0.8 }));
    }

    void a_lost_measuring_line_never_silences()
    {
#ifdef Q_OS_MACOS
        QSKIP("the macOS voice keeps its own pace and is not measured");
#endif
        const InOwnFolder cwd;
        // Opening a folder as a file for writing fails, which makes the log unwritable whatever
        // rights the user has.
        QDir(cwd.path()).mkdir("error.log"); // a folder where the log should be
        RunningApp app;
        app.world->fail_measuring_with("Cannot measure the voice: no sound");
        QStringList told;
        {
            // Lives only in this block, so that std::cerr is back in place before the checks; the
            // lines are copied out to told before it ends.
            CaughtErrors errors;
            app->say("One... two");
            QVERIFY(wait_until_quiet(*app.app));
            // A second utterance shows that the one report lasts beyond the first: three pieces
            // fail to be measured, yet one line comes out in total.
            app->say("three");
            QVERIFY(wait_until_quiet(*app.app));
            told = errors.lines();
        }
        // Every piece is said, at the default pace, with all its pauses.
        QCOMPARE(app.world->commands(),
            (std::vector { espeak_command("One", {}, DEFAULT_VOICE_PACE),
                espeak_command("two", {}, DEFAULT_VOICE_PACE),
                espeak_command("three", {}, DEFAULT_VOICE_PACE) }));
        QCOMPARE(app.world->sleeps(), (std::vector { 0.8, 3.0, 0.8, 0.8 }));
        // The line that could not be logged is told once on standard error, not at each piece.
        QCOMPARE(told.size(), 1);
        QVERIFY2(told[0].contains("error.log")
                && told[0].contains("the line was: Cannot measure "
                                    "the voice: no sound"),
            qPrintable(told[0]));
    }

    void a_missing_tool_is_one_line_a_piece()
    {
        const InOwnFolder cwd;
        // The real measuring and speaking runs, of a tool that is not there.
        const auto missing = [](SpeechCommand command) {
            command.program = "/nonexistent/espeak-ng";
            return command;
        };
        RunningApp app(std::nullopt, [&](Services &services) {
            // The inner lambdas capture by copy because the app keeps calling them after the outer
            // one has returned.
            services.measure_voice
                = [=](const SpeechCommand &command, const MeasureBounds &bounds) {
                      return measure_voice(missing(command), bounds);
                  };
            services.run_speech_tool
                = [=](const SpeechCommand &command, std::chrono::milliseconds limit) {
                      return run_and_wait(missing(command), { limit });
                  };
        });
        app->say("One... two");
        QVERIFY(wait_until_quiet(*app.app));
        QFile log(cwd.filePath("error.log"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        // Measuring and speaking both fail with this same message, which would make four lines for
        // two pieces; two are expected, so the repeat within a piece is left out.
        QCOMPARE(log.readAll(),
            QByteArray("Cannot start /nonexistent/espeak-ng: No such file or directory\n")
                .repeated(2));
    }

    void error_log_stays_within_its_bound_data()
    {
        QTest::addColumn<QByteArray>("old");
        QTest::addColumn<bool>("whole"); // the old log kept whole
        const qsizetype bound = 1 << 20;
        const QByteArray line = "Cannot start the speech tool\n";
        // Builds a log of exactly the size asked for: it is filled past the size, cut to one byte
        // less and closed with a newline, so its last line may be a shortened one.
        const auto lines = [](qsizetype size) {
            QByteArray log;
            for (int i = 0; log.size() < size; ++i)
                log += "earlier line " + QByteArray::number(i) + '\n';
            return log.left(size - 1) + '\n';
        };
        // The bound is 1048576 bytes and the new line has 29. An old log of 1048547 bytes ends
        // exactly on the bound and is kept; with one byte more it must be cut.
        QTest::newRow("room for the line") << lines(bound - line.size()) << true;
        QTest::newRow("one byte too many") << lines(bound - line.size() + 1) << false;
        QTest::newRow("far past the bound, as an older copy left it") << lines(3 * bound) << false;
        // There is no newline in it, so no whole line can be kept and only the new line remains.
        QTest::newRow("one line of a megabyte") << QByteArray(bound, 'x') << false;
    }

    void error_log_stays_within_its_bound()
    {
        QFETCH(QByteArray, old);
        QFETCH(bool, whole);
        const InOwnFolder cwd;
        QFile log(cwd.filePath("error.log"));
        QVERIFY(log.open(QIODevice::WriteOnly));
        log.write(old);
        log.close();
        RunningApp app;
        app.world->fail_speech_with("Cannot start the speech tool");
        app->say("One");
        QVERIFY(wait_until_quiet(*app.app));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray now = log.readAll();
        const QByteArray line = "Cannot start the speech tool\n";
        if (whole) {
            QCOMPARE(now, old + line);
            return;
        }
        // The newest whole lines of at most half the bound stay, and the newer half of the log.
        QVERIFY(now.endsWith(line));
        // What is left of the old log once the new line is taken off the end. It must be a tail of
        // the old log that starts right after a newline, so no line is cut in half.
        const QByteArray kept = now.chopped(line.size());
        QVERIFY(kept.size() <= (1 << 19));
        QVERIFY(old.endsWith(kept));
        QVERIFY(kept.isEmpty() || old[old.size() - kept.size() - 1] == '\n');
        // Cutting at the start of a line can lose part of one line below the half. The longest
        // lines here have 20 bytes, 13 of words, 6 digits and a newline, so a slack of 30 is
        // enough.
        if (old.contains('\n'))
            QVERIFY2(kept.size() > std::min<qsizetype>(old.size() / 2, 1 << 19) - 30,
                qPrintable(QString::number(kept.size())));
    }

    void an_unwritable_log_ends_the_task_but_opens_the_gate()
    {
        const InOwnFolder cwd;
        QDir(cwd.path()).mkdir("error.log"); // a folder where the log should be
        RunningApp app;
        app.world->fail_speech_with("Cannot start the speech tool");
        app->say("One... two");
        QVERIFY(wait_until_quiet(*app.app));
        // Unlike a lost measuring line, a lost speaking line stops the utterance: "two" is not
        // reached and not even the pause after "One" is made.
        QVERIFY(app.world->sleeps().empty()); // the task ended at the failure
        app.world->fail_speech_with({});
        // The gate would drop this text if the broken-off task had left it shut, so its place in
        // the history proves that it was opened.
        app->say("again");
        QVERIFY(wait_until_quiet(*app.app));
        QCOMPARE(app->history(), (QStringList { "One... two", "again" }));
    }

    void an_overtaken_chain_leaves_the_new_bubble_alone()
    {
        RunningApp app;
        // Both chains are started by hand and the second overtakes the first. The steps of the
        // first are then called directly, as late timers would, and must change neither bubble nor
        // mouth.
        const auto first = app->start_mouth_chain("first");
        const auto second = app->start_mouth_chain("second");
        const qint64 mouth = shown_key(inside(*app).mouth_label);
        app->animate_step(first, 1);
        app->reset_mouth_and_hide(first);
        QVERIFY(!inside(*app).bubble->isHidden());
        QCOMPARE(inside(*app).bubble->text(), QString("second"));
        QCOMPARE(shown_key(inside(*app).mouth_label), mouth);
        // The same call for the current chain does take effect, which shows that the earlier one
        // was turned away for its chain and not ignored in general.
        app->reset_mouth_and_hide(second);
        QVERIFY(inside(*app).bubble->isHidden());
        QCOMPARE(shown_key(inside(*app).mouth_label), inside(*app).base_image.cacheKey());
    }
};

// The tests show real widgets, so they need the full application object and not only the core one.
QTEST_MAIN(TestSpeechGate)
#include "test_speech_gate.moc"
