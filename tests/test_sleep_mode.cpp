/*
 * Tests what falling asleep and waking do to the application: the menu entries, the silence, and
 * the sleep pictures with their timer. toggle_mute switches between the two states, and
 * animate_sleep is one tick, which shows the next picture and starts the timer again. The fake
 * world supplies the random numbers, so the coin toss and the tick length are fixed, and
 * shown_frame turns the layer's current pixmap back into a picture number. The free function
 * sleep_tick is also checked alone, without an application.
 */
#include "app/resources.h"
#include "behaviour/chatter_rules.h"
#include "support/running_app.h"

#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

namespace {

// The text and the enabled state are folded into one string, so a single list comparison checks
// order, wording and greying.
QStringList enabled_special_entries(const JolkingDorvel &app)
{
    QStringList entries;
    for (QAction *action : inside(app).special_menu->actions())
        entries.append(action->text() + (action->isEnabled() ? "" : " (greyed)"));
    return entries;
}

// Which sleep picture the top layer shows: 1 to 3 for "Sleeping_1.png" to "Sleeping_3.png", -1
// when hidden.
int shown_frame(const JolkingDorvel &app)
{
    if (inside(app).sleeping_label->isHidden())
        return -1;
    // Copies of a pixmap share a cache key, so equal keys mean the same loaded image. Pictures 1
    // and 2 each stand twice in the cycle, so the result tells the picture and not the position.
    const qint64 key = inside(app).sleeping_label->pixmap().cacheKey();
    for (std::size_t i = 0; i < inside(app).sleep_frames.size(); ++i) {
        // Position 17 is the digit in a name like "Dorvels/Sleeping_1.png": 8 characters for the
        // folder and 9 for "Sleeping_".
        if (inside(app).sleep_frames[i].cacheKey() == key)
            return QString::fromLatin1(SLEEP_FRAME_FILES[i]).at(17).digitValue();
    }
    // Visible but matching no frame, kept apart from the -1 for hidden.
    return -2;
}

} // namespace

class TestSleepMode : public QObject
{
    Q_OBJECT

private slots:
    // A frame of -1 stands for no new picture. Hold matters only at index 2: there it keeps the
    // picture and restarts the cycle at 0, while at index 1 it is ignored and the cycle goes on to
    // 2.
    void sleep_tick_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("hold");
        QTest::addColumn<int>("frame");
        QTest::addColumn<int>("next");
        QTest::newRow("first frame") << 0 << false << 0 << 1;
        QTest::newRow("coin ignored away from frame 2") << 1 << true << 1 << 2;
        QTest::newRow("coin says go on") << 2 << false << 2 << 3;
        QTest::newRow("coin says hold") << 2 << true << -1 << 0;
        QTest::newRow("last frame wraps") << 4 << false << 4 << 0;
    }

    void sleep_tick()
    {
        QFETCH(int, index);
        QFETCH(bool, hold);
        QFETCH(int, frame);
        QFETCH(int, next);
        // The leading colons are needed: inside the class, the plain name means this test slot.
        const SleepTick tick = ::sleep_tick(index, hold);
        QCOMPARE(tick.frame.value_or(-1), frame);
        QCOMPARE(tick.next_index, next);
    }

    void sleeping_greys_the_spoken_entries()
    {
        RunningApp app;
        const QStringList awake
            = { "Jolk Now", "Speak Text", "Announce Time", "Go to sleep Dorvel!" };
        QCOMPARE(enabled_special_entries(*app.app), awake);
        app->toggle_mute();
        QVERIFY(inside(*app).muted);
        // The last entry stays enabled and only changes its wording, as it is the way to wake up
        // again.
        QCOMPARE(enabled_special_entries(*app.app),
            (QStringList { "Jolk Now (greyed)", "Speak Text (greyed)", "Announce Time (greyed)",
                "Wake up Dorvel!" }));
        // The other menus must stay fully usable during sleep; the special menu was compared
        // above.
        for (QAction *menu : inside(*app).root->menuBar()->actions()) {
            if (menu->menu() == inside(*app).special_menu)
                continue;
            for (QAction *entry : menu->menu()->actions())
                QVERIFY2(entry->isEnabled(), qPrintable(entry->text()));
        }
        app->toggle_mute();
        QVERIFY(!inside(*app).muted);
        QCOMPARE(enabled_special_entries(*app.app), awake);
    }

    void asleep_nothing_is_said()
    {
        RunningApp app("Hello\n");
        app->toggle_mute();
        app->say("Hi");
        app->show_lumse_now();
        app->announce_current_time();
        run_as_task([&] { app->chatter_round(); }); // a recorded pause, then a dropped pick
        QVERIFY(app->history().isEmpty());
        QVERIFY(inside(*app).root->isHidden());
    }

    // A draw below 0.5 holds. With 0.49 the pictures go 1, 2, then 2 again as index 2 is skipped
    // and the cycle restarts, giving 1, 2, 2 over and over.
    void frames_follow_the_coin_data()
    {
        QTest::addColumn<double>("coin");
        QTest::addColumn<QList<int>>("frames");
        // Frames 0..4 are Sleeping_1, 2, 3, 2, 1: the pictures 1, 2, 3, 2, 1.
        QTest::newRow("coin goes on") << 0.5 << QList<int> { 1, 2, 3, 2, 1, 1, 2, 3 };
        QTest::newRow("coin holds") << 0.49 << QList<int> { 1, 2, 2, 1, 2, 2, 1, 2 };
    }

    void frames_follow_the_coin()
    {
        QFETCH(double, coin);
        QFETCH(QList<int>, frames);
        RunningApp app;
        app.world->next_real = coin;
        app.world->next_int = 0; // clamped to the shortest tick
        app->toggle_mute();
        QList<int> seen { shown_frame(*app.app) }; // the first frame shows at once
        while (seen.size() < frames.size()) {
            QVERIFY(inside(*app).sleep_timer->isActive());
            QCOMPARE(inside(*app).sleep_timer->interval(), SLEEP_TICK_MIN_MS);
            // Stopped so that the real timer cannot add a tick of its own. animate_sleep must
            // start it again, which the next turn of the loop checks.
            inside(*app).sleep_timer->stop();
            app->animate_sleep(); // the tick, without waiting for it
            seen.append(shown_frame(*app.app));
        }
        QCOMPARE(seen, frames);
    }

    void the_tick_is_drawn_from_half_a_second_to_1400_ms()
    {
        RunningApp app;
        // Far above the range, so the interval must be clamped to the longest tick.
        app.world->next_int = 1000000;
        app->toggle_mute();
        QCOMPARE(inside(*app).sleep_timer->interval(), SLEEP_TICK_MAX_MS);
    }

    void waking_hides_the_frames_and_stops_the_ticks()
    {
        RunningApp app;
        app->toggle_mute();
        app->animate_sleep();
        QCOMPARE(shown_frame(*app.app), 2);
        app->toggle_mute();
        QCOMPARE(shown_frame(*app.app), -1);
        QVERIFY(!inside(*app).sleep_timer->isActive());
        QVERIFY(!inside(*app).sleep_animating);
        app->animate_sleep(); // a tick that was already on its way
        QCOMPARE(shown_frame(*app.app), -1);
        // The late tick must not start the timer again, or the animation would go on while awake.
        QVERIFY(!inside(*app).sleep_timer->isActive());
        // Going back to sleep starts again from the first frame.
        app->toggle_mute();
        QCOMPARE(shown_frame(*app.app), 1);
    }

    void a_toggle_storm_leaves_one_chain_of_ticks()
    {
        RunningApp app;
        app.world->next_int = 0;
        // An odd number of toggles, so the application ends up asleep.
        for (int i = 0; i < 101; ++i)
            app->toggle_mute();
        QVERIFY(inside(*app).muted);
        // Reset after the storm, so that only draws made by running ticks are counted.
        app.world->int_draws = 0;
        // One chain ticks every 500 ms: over 1.2 s it draws twice. Every extra chain adds more.
        QTest::qWait(1200);
        // Three leaves room for one tick more than expected; two chains would already make about
        // four draws.
        QVERIFY2(app.world->int_draws <= 3, qPrintable(QString::number(app.world->int_draws)));
        QVERIFY(app.world->int_draws >= 1);
    }

    void the_sleep_layer_covers_everything()
    {
        RunningApp app;
        app->start_mouth_chain("Night night");
        app->toggle_mute();
        QCOMPARE(inside(*app).sleeping_label->pos(), QPoint(-200, -100));
        // Among sibling widgets the last child is painted on top.
        QCOMPARE(
            inside(*app).root->centralWidget()->children().last(), inside(*app).sleeping_label);
        QVERIFY(!inside(*app).bubble->isHidden()); // the utterance goes on beneath
    }
};

QTEST_MAIN(TestSleepMode)
#include "test_sleep_mode.moc"
