/*
 * Checks how the chatter chooses its pauses, waits them out and says phrases, against an app whose
 * clock, speech and random draws come from a fake world. A test sets the intervals, the quiet
 * sources or the next draw, runs a round, then compares the recorded sleeps, the draws or the
 * history. Rounds that can finish unaided go through chatter_round_from_task; those that must be
 * caught halfway run on a thread of their own while something holds them up. The real wait is
 * tested apart, with a real condition variable.
 */
#include "behaviour/chatter_rules.h"
#include "support/running_app.h"

#include <QFile>
#include <QLineEdit>
#include <QLocale>
#include <QMainWindow>
#include <QPushButton>
#include <QScopeGuard>

#include <ctime>
#include <limits>

namespace {

// One chatter round, on a task of its own as the chatter runs.
void chatter_round_from_task(JolkingDorvel &app)
{
    run_as_task([&] { app.chatter_round(); });
}

// Types the two intervals into a new Settings window and presses Save, as the user does.
void save_intervals(JolkingDorvel &app, const QString &minimum, const QString &maximum)
{
    app.show_settings_window();
    QWidget *window = nullptr;
    // A top-level window that has a parent is still one of its direct children, so this search
    // reaches it. If several visible windows match, the last one wins.
    for (QWidget *widget : inside(app).root->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (widget->isWindow() && widget->windowTitle() == "Settings" && widget->isVisible())
            window = widget;
    }
    QVERIFY(window != nullptr);
    const QList<QLineEdit *> entries = window->findChildren<QLineEdit *>();
    // The widgets are found by position: first line edit for the minimum, second for the maximum,
    // first button for Save. Reordering them in the window breaks this helper.
    entries.value(0)->setText(minimum);
    entries.value(1)->setText(maximum);
    window->findChildren<QPushButton *>().value(0)->click();
}

// One chatter round on a thread of its own while the fake clock is held; on the way out the
// clock is let go and the thread joined.
struct ChatterRound
{
    explicit ChatterRound(RunningApp &app)
        : app(app)
        , thread([this] {
            this->app->chatter_round();
            done = true;
        })
    { }
    ~ChatterRound()
    {
        // The clock goes first, since a round held in a fake pause could not end. The wait then
        // keeps this thread's event loop turning for work queued to it; a bare join would stop
        // that.
        app.world->release_time();
        (void)QTest::qWaitFor([this] { return done.load(); });
        thread.join();
    }

    RunningApp &app;
    // Members are built in declaration order, so this flag must stay above the thread, which
    // writes to it.
    std::atomic<bool> done { false };
    std::thread thread;
};

} // namespace

class TestChatter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void pause_range_data()
    {
        QTest::addColumn<qint64>("min");
        QTest::addColumn<qint64>("max");
        QTest::addColumn<qint64>("low");
        QTest::addColumn<qint64>("high");
        QTest::newRow("defaults") << 20LL << 30LL << 20LL << 30LL;
        QTest::newRow("minimum above maximum") << 40LL << 30LL << 30LL << 40LL;
        QTest::newRow("negative minimum") << -5LL << 10LL << 0LL << 10LL;
        // Each bound is raised to zero: -5 and -1 give 0 to 0, no pause.
        QTest::newRow("both negative") << -5LL << -1LL << 0LL << 0LL;
        QTest::newRow("both zero") << 0LL << 0LL << 0LL << 0LL;
        QTest::newRow("64-bit limits")
            << std::numeric_limits<qint64>::min() << std::numeric_limits<qint64>::max() << 0LL
            << std::numeric_limits<qint64>::max();
    }

    void pause_range()
    {
        QFETCH(qint64, min);
        QFETCH(qint64, max);
        QFETCH(qint64, low);
        QFETCH(qint64, high);
        // The leading :: reaches the function under test, which this slot of the same name hides.
        // The outer parentheses keep the comma in the braces from splitting the macro's arguments.
        QCOMPARE(::pause_range(min, max), (PauseRange { low, high }));
    }

    void time_announcement_data()
    {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("text");
        QTest::newRow("afternoon") << QTime(15, 7) << "The current time is 03:07 PM";
        QTest::newRow("morning") << QTime(9, 5) << "The current time is 09:05 AM";
        QTest::newRow("just after midnight") << QTime(0, 30) << "The current time is 12:30 AM";
        QTest::newRow("noon") << QTime(12, 0) << "The current time is 12:00 PM";
        QTest::newRow("last minute") << QTime(23, 59) << "The current time is 11:59 PM";
    }

    void time_announcement()
    {
        QFETCH(QTime, time);
        QFETCH(QString, text);
        QCOMPARE(::time_announcement(time, QLocale(QLocale::English, QLocale::UnitedStates)), text);
    }

    void announces_the_time()
    {
        RunningApp app;
        app->announce_current_time();
        QCOMPARE(app->history(), QStringList { "The current time is 03:07 PM" });
    }

    void picks_the_drawn_phrase()
    {
        RunningApp app("first\nsecond\nthird\n");
        // The draw is a zero-based index, so 1 picks the second of the three phrases.
        app.world->next_int = 1;
        app->show_lumse_now();
        QCOMPARE(app->history(), QStringList { "second" });
    }

    void each_round_draws_from_the_current_intervals()
    {
        RunningApp app("Hello\n");
        inside(*app).muted
            = true; // picks are dropped, so only the chatter's own sleeps are recorded
        app.world->next_int = 1000; // clamped: the top of the range
        chatter_round_from_task(*app.app);
        inside(*app).min_interval = 5;
        inside(*app).max_interval = 7;
        chatter_round_from_task(*app.app);
        inside(*app).min_interval = 9; // above the maximum: the range is 7 to 9
        chatter_round_from_task(*app.app);
        inside(*app).muted = false;
        inside(*app).min_interval = -3; // both negative: no pause at all
        inside(*app).max_interval = -8;
        chatter_round_from_task(*app.app);
        QVERIFY(wait_until_quiet(*app.app));
        QCOMPARE(app->history(), QStringList { "Hello" });
        // The draw of 1000 is cut to 30 in 20 to 30, to 7 in 5 to 7 and to 9 in 7 to 9. The last
        // round has the range 0 to 0 and records no pause; its 0.8 belongs to the spoken phrase.
        QCOMPARE(app.world->sleeps(), (std::vector { 30.0, 7.0, 9.0, 0.8 }));
    }

    void a_dropped_pick_is_not_retried()
    {
        RunningApp app("Hello\n");
        // Holding speech keeps the first utterance unfinished, so the phrase picked by the round
        // finds the app busy and is dropped.
        app.world->hold_speech();
        app->say("busy");
        app.world->int_draws = 0;
        chatter_round_from_task(*app.app);
        QCOMPARE(app.world->int_draws.load(), 2); // one pause, one pick, no second try
        app.world->release_speech();
        QVERIFY(wait_until_quiet(*app.app));
        QCOMPARE(app->history(), QStringList { "busy" });
    }

    // After a real pause a busy app simply costs a phrase. With no pause, dropping it would let
    // the chatter loop without rest, so the round waits until speech is free.
    void with_no_pause_the_chatter_waits_for_the_gate()
    {
        RunningApp app("Next\n");
        inside(*app).min_interval = 0;
        inside(*app).max_interval = 0;
        app.world->hold_speech();
        app->say("busy");
        app.world->int_draws = 0;
        std::atomic<bool> done { false };
        std::thread chatter([&] {
            app->chatter_round();
            done = true;
        });
        QTest::qWait(200);
        // Waiting, not spinning: only the pause has been drawn and nothing was offered to say.
        QCOMPARE(app.world->int_draws.load(), 1);
        QVERIFY(!done);
        app.world->release_speech();
        QVERIFY(QTest::qWaitFor([&] { return done.load(); }));
        chatter.join();
        QVERIFY(wait_until_quiet(*app.app));
        QCOMPARE(app->history(), (QStringList { "busy", "Next" }));
        QVERIFY(app.world->sleeps() == (std::vector { 0.8, 0.8 }));
    }

    void a_save_cuts_the_pause_short_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<double>("pause");
        QTest::newRow("an hour") << QByteArray(R"({"min_interval": 3600, "max_interval": 3600})")
                                 << 3600.0;
        // A double cannot hold this number exactly and rounds it to 2 to the power 63, so the
        // expected pause is converted too.
        QTest::newRow("the largest whole number")
            << QByteArray(R"({"min_interval": 9223372036854775807, )"
                          R"("max_interval": 9223372036854775807})")
            << double(std::numeric_limits<qint64>::max());
    }

    void a_save_cuts_the_pause_short()
    {
        QFETCH(QByteArray, settings);
        QFETCH(double, pause);
        RunningApp app("Hello\n", [&](Services &services) {
            QFile file(services.base_dir + "/lumsettings.json");
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(settings) == settings.size());
        });
        // Time must be held before the round starts, or its pause would pass at once and leave
        // nothing to cut short.
        app.world->hold_time();
        app.world->next_int = std::numeric_limits<qint64>::max(); // the top of every range
        // Declared after the app and so destroyed first: the thread is joined while the app still
        // exists, even when a check returns early.
        const ChatterRound chatter(app);
        // The recorded sleep shows that the round has reached its pause; a save made earlier could
        // change the first draw instead.
        QVERIFY(QTest::qWaitFor([&] { return app.world->sleeps().size() == 1; }));
        save_intervals(*app.app, "2", "2");
        const double saved_at = app.world->elapsed();
        // The chatter draws again at once, from the moment of the save...
        QVERIFY(QTest::qWaitFor([&] { return app.world->sleeps().size() == 2; }));
        QCOMPARE(app.world->sleeps(), (std::vector { pause, 2.0 }));
        // ...so the phrase comes within the new maximum.
        app.world->pass_time(2);
        QVERIFY(QTest::qWaitFor([&] { return !app.world->speech_times().empty(); }));
        QCOMPARE(app.world->spoken_texts(), QStringList { "Hello" });
        QCOMPARE_LE(app.world->speech_times().front() - saved_at, 2.0);
    }

    // A change of quiet, either way, draws the pause under way again from that moment.
    void a_change_of_quiet_draws_the_pause_again()
    {
        RunningApp app("Hello\n");
        app.world->hold_time();
        app.world->next_int = 25;
        const ChatterRound chatter(app);
        QVERIFY(QTest::qWaitFor([&] { return app.world->sleeps().size() == 1; }));
        app->set_quiet_source(&QuietSources::fullscreen_active, true);
        // Each redraw is awaited before the next change, as two changes close together could be
        // met by a single redraw.
        QVERIFY(QTest::qWaitFor([&] { return app.world->sleeps().size() == 2; }));
        // Quiet has to end before the pause does, since a round whose pause runs out while quiet
        // says nothing.
        app->set_quiet_source(&QuietSources::fullscreen_active, false);
        QVERIFY(QTest::qWaitFor([&] { return app.world->sleeps().size() == 3; }));
        QCOMPARE(app.world->sleeps(), (std::vector { 25.0, 25.0, 25.0 }));
        // The pause now runs out and the phrase is said, the user no longer busy.
        app.world->pass_time(25);
        QVERIFY(QTest::qWaitFor([&] { return chatter.done.load(); }));
        app.world->release_time(); // the utterance's own pauses pass at once again
        QVERIFY(wait_until_quiet(*app.app));
        QCOMPARE(app->history(), QStringList { "Hello" });
    }

    void a_huge_pause_waits_and_still_wakes_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<bool>("wake");
        QTest::newRow("the largest whole number, woken")
            << double(std::numeric_limits<qint64>::max()) << true;
        QTest::newRow("a day, woken") << 86400.0 << true;
        QTest::newRow("a short pause ends by itself") << 0.05 << false;
    }

    // The real wait: a pause no clock can hold neither ends at once, nor spins, nor blocks a
    // wake.
    void a_huge_pause_waits_and_still_wakes()
    {
        QFETCH(double, seconds);
        QFETCH(bool, wake);
        std::mutex lock;
        std::condition_variable signal;
        bool woken = false;
        std::atomic<bool> done { false };
        // Starts as the wrong answer, so a result never written fails the comparison.
        bool result = !wake;
        double cpu_seconds = 0;
        std::thread waiter([&] {
            const auto thread_cpu = [] {
                timespec now {};
                ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
                return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
            };
            const double before = thread_cpu();
            std::unique_lock guard(lock);
            // Gives true when the predicate ended the wait and false when the time ran out. The
            // predicate reads a flag guarded by this lock.
            result = wait_or_wake(guard, signal, seconds, [&] { return woken; });
            cpu_seconds = thread_cpu() - before;
            // Stored after the result and the processor time, so the test thread may read both
            // once this is set.
            done = true;
        });
        const auto wake_up = [&] {
            {
                // The flag changes under the lock; otherwise the change could fall between the
                // waiter's check and its sleep, and the notification would be lost.
                std::lock_guard guard(lock);
                woken = true;
            }
            signal.notify_all();
        };
        // Runs on every return, a failed check included, since destroying a thread not yet joined
        // ends the process. Waking a second time does no harm.
        const auto join = qScopeGuard([&] {
            wake_up();
            waiter.join();
        });
        if (wake) {
            QTest::qWait(100);
            QVERIFY(!done);
            wake_up();
        }
        QVERIFY(QTest::qWaitFor([&] { return done.load(); }, 5000));
        QCOMPARE(result, wake);
        // Spinning through the 100 ms before the wake would use about 0.1 s, well above this
        // limit.
        QCOMPARE_LT(cpu_seconds, 0.03);
    }

    void a_tick_while_quiet_is_skipped_and_the_next_one_speaks()
    {
        RunningApp app("Hello\n");
        app->set_quiet_source(&QuietSources::fullscreen_active, true);
        chatter_round_from_task(*app.app);
        QVERIFY(app->history().isEmpty());
        QCOMPARE(app.world->sleeps(), (std::vector { 20.0 })); // the pause was kept all the same
        // Asked for, a phrase is said even while quiet.
        app->show_lumse_now();
        // The second round must not start while this phrase is being spoken, or its own would be
        // dropped.
        QVERIFY(wait_until_quiet(*app.app));
        app->set_quiet_source(&QuietSources::fullscreen_active, false);
        chatter_round_from_task(*app.app);
        QVERIFY(wait_until_quiet(*app.app));
        QCOMPARE(app->history(), (QStringList { "Hello", "Hello" }));
    }

    void with_no_pause_the_chatter_waits_while_quiet()
    {
        RunningApp app("Next\n");
        inside(*app).min_interval = 0;
        inside(*app).max_interval = 0;
        // With a zero pause, skipping the phrase would bring on the next round at once, so the
        // round waits for quiet to end.
        app->set_quiet_source(&QuietSources::screen_locked, true);
        std::atomic<bool> done { false };
        std::thread chatter([&] {
            app->chatter_round();
            done = true;
        });
        QTest::qWait(200);
        QVERIFY(!done); // waiting, neither spinning nor speaking
        QVERIFY(app->history().isEmpty());
        app->set_quiet_source(&QuietSources::screen_locked, false);
        QVERIFY(QTest::qWaitFor([&] { return done.load(); }));
        chatter.join();
        QVERIFY(wait_until_quiet(*app.app));
        QCOMPARE(app->history(), QStringList { "Next" });
    }

    void an_empty_phrase_list_says_nothing_and_keeps_a_rhythm()
    {
        // Lines that are empty or hold only spaces are not phrases. The list stays empty and does
        // not get the fallback phrase of a missing file.
        RunningApp app("\n   \n\n");
        QVERIFY(inside(*app).phrases.isEmpty());
        inside(*app).min_interval = 0;
        inside(*app).max_interval = 0;
        chatter_round_from_task(*app.app);
        app->show_lumse_now();
        QVERIFY(app->history().isEmpty());
        // With no pause and nothing to say, nothing would slow the chatter down, so the round
        // sleeps one second. The direct request adds no sleep.
        QCOMPARE(app.world->sleeps(), (std::vector { 1.0 }));
    }

    void a_missing_phrase_file_has_one_phrase()
    {
        RunningApp app;
        QCOMPARE(inside(*app).phrases.to_list(), QStringList { "I have nothing to say!" });
        app->show_lumse_now();
        QCOMPARE(app->history(), QStringList { "I have nothing to say!" });
    }
};

// Starts a full widget application, which the Settings window needs.
QTEST_MAIN(TestChatter)
#include "test_chatter.moc"
