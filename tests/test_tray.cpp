/*
 * Checks the tray menu and tray icon of a running app: what the menu's entries do, and how the
 * labels, tooltip and icon follow the app as it falls asleep or turns quiet. Each test builds its
 * own RunningApp, asks it for the menu or the icon, and acts through QAction::trigger() or the
 * icon's activated signal, so no real tray or mouse is needed. Tests that watch the tooltip or
 * picture change store the icon in app->tray before changing anything. The default locale and the
 * window icon belong to the whole process, so they outlast a single RunningApp.
 */
#include "support/running_app.h"

#include <QAction>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QMainWindow>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

namespace {

// Separators are actions too and would add entries of their own, so they are left out and the
// expected lists hold just what a user can choose.
QStringList labels(const QMenu *menu)
{
    QStringList texts;
    for (const QAction *action : menu->actions())
        if (!action->isSeparator())
            texts << action->text();
    return texts;
}

// Compares the whole label, case included, and gives null when there is none. Callers use the
// result directly, so a label changed in the menu has to be changed in the tests as well.
QAction *action_named(const QMenu *menu, const QString &label)
{
    for (QAction *action : menu->actions())
        if (action->text() == label)
            return action;
    return nullptr;
}

// QFile creates the file but not its folders, so the folder must exist first. A failed check
// returns from this helper alone: the test is marked as failed, but the caller runs on.
void app_file(const QString &folder, const QString &relative, const QByteArray &bytes)
{
    QFile file(QDir(folder).filePath(relative));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A PNG of one colour.
QByteArray png_of(QColor colour, int size)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    // The buffer writes straight into bytes, so the PNG is made without a file.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The colour at the middle of an icon drawn at 16 pixels.
QColor colour_of(const QIcon &icon)
{
    // The test icons are of one colour, so a single pixel away from the edges tells which one is
    // shown.
    return icon.pixmap(16).toImage().pixelColor(8, 8);
}

} // namespace

class TestTray : public QObject
{
    Q_OBJECT

private slots:
    // The expected time, "03:07 PM", is in American form; without this it would depend on the
    // locale of the machine running the test.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void the_menu_runs_the_special_commands()
    {
        RunningApp app("Hello\n");
        QMenu *menu = app->make_tray_menu();
        QCOMPARE(labels(menu),
            (QStringList { "Jolk Now", "Announce Time", "Go to sleep Dorvel!", "Quit" }));
        action_named(menu, "Jolk Now")->trigger();
        // Waits for the first command to finish before triggering the second, so the history holds
        // both, in this order.
        QVERIFY(wait_until_quiet(*app.app));
        action_named(menu, "Announce Time")->trigger();
        QVERIFY(wait_until_quiet(*app.app));
        QCOMPARE(app->history(), (QStringList { "Hello", "The current time is 03:07 PM" }));
    }

    void the_sleep_entry_is_the_special_menus_own()
    {
        RunningApp app("Hello\n");
        QMenu *menu = app->make_tray_menu();
        // Separators count in this index, unlike in labels(), so it holds only while none stands
        // above the sleep entry.
        QAction *sleep = menu->actions().at(2);
        // The very same QAction, not a second one with equal text, so one change of label shows in
        // both menus.
        QCOMPARE(sleep, app->special_menu->actions().constLast());
        sleep->trigger();
        QVERIFY(app->muted);
        QCOMPARE(sleep->text(), "Wake up Dorvel!");
        // Asleep, the tray's commands are greyed out as the Special menu's are.
        QVERIFY(!action_named(menu, "Jolk Now")->isEnabled());
        QVERIFY(!action_named(menu, "Announce Time")->isEnabled());
        // Woken through the app rather than the entry, which shows that the label follows the
        // app's state and not the click.
        app->toggle_mute();
        QCOMPARE(sleep->text(), "Go to sleep Dorvel!");
        QVERIFY(action_named(menu, "Jolk Now")->isEnabled());
    }

    void quit_ends_the_program()
    {
        RunningApp app;
        QMenu *menu = app->make_tray_menu();
        // Fires once exec() below is running; a quit asked for before the loop starts would have
        // no effect.
        QTimer::singleShot(0, action_named(menu, "Quit"), &QAction::trigger);
        // The loop ends only if Quit quits it; the watchdog fails the test otherwise.
        bool watchdog = false;
        QTimer::singleShot(5000, [&] {
            watchdog = true;
            QCoreApplication::exit(1);
        });
        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY(!watchdog);
    }

    void a_click_brings_the_main_window_forward()
    {
        RunningApp app;
        QSystemTrayIcon *icon = app->make_tray_icon();
        app->root->showMinimized();
        emit icon->activated(QSystemTrayIcon::Context); // opens the menu only
        QVERIFY(app->root->isMinimized());
        emit icon->activated(QSystemTrayIcon::Trigger);
        QVERIFY(app->root->isVisible());
        QVERIFY(!app->root->isMinimized());
    }

    void the_tooltip_and_the_hook_follow_the_sources()
    {
        RunningApp app;
        app->tray = app->make_tray_icon(); // the offscreen platform has no tray to show it in
        QCOMPARE(app->tray->toolTip(), "Jolking Dorvel: chatting");
        int changes = 0;
        // Counts the times quiet as a whole flips, not the changes of a source: locked on gives 1,
        // fullscreen on and locked off leave it at 1, fullscreen off gives 2.
        app->on_quiet_changed = [&] { ++changes; };
        // The source is chosen by a pointer to a member of QuietSources, so one setter serves the
        // different flags.
        app->set_quiet_source(&QuietSources::screen_locked, true);
        QVERIFY(app->quiet);
        QCOMPARE(app->tray->toolTip(), "Jolking Dorvel: quiet, screen locked");
        app->set_quiet_source(&QuietSources::fullscreen_active, true);
        QCOMPARE(app->tray->toolTip(), "Jolking Dorvel: quiet, screen locked, fullscreen window");
        app->set_quiet_source(&QuietSources::screen_locked, false);
        QVERIFY(app->quiet);
        QCOMPARE(changes, 1); // still quiet: no call
        app->set_quiet_source(&QuietSources::fullscreen_active, false);
        QVERIFY(!app->quiet);
        QCOMPARE(changes, 2);
        QCOMPARE(app->tray->toolTip(), "Jolking Dorvel: chatting");
        app->toggle_mute();
        QCOMPARE(app->tray->toolTip(), "Jolking Dorvel: asleep");
    }

    void the_icon_sleeps_with_the_character_data()
    {
        QTest::addColumn<bool>("art");
        QTest::newRow("with the sleeping icon's files") << true;
        QTest::newRow("without them: the one icon stays") << false;
    }

    void the_icon_sleeps_with_the_character()
    {
        QFETCH(bool, art);
        const QColor awake = Qt::yellow;
        const QColor asleep = Qt::darkBlue;
        // The art goes under base_dir, which the test learns from the Services passed to this
        // callback. The QVERIFY inside returns from the lambda only.
        RunningApp app(std::nullopt, [&](Services &services) {
            if (!art)
                return;
            QVERIFY(QDir(services.base_dir).mkpath("icons/asleep"));
            for (int size : { 16, 22, 32 })
                app_file(services.base_dir, QString("icons/asleep/%1x%1.png").arg(size),
                    png_of(asleep, size));
        });
        // A plain yellow window icon, set before the tray icon is made, since that is the picture
        // expected while awake, and also asleep when there is no art.
        QApplication::setWindowIcon(QIcon(QPixmap::fromImage([&] {
            QImage image(16, 16, QImage::Format_ARGB32);
            image.fill(awake);
            return image;
        }())));
        app->tray = app->make_tray_icon();
        QCOMPARE(colour_of(app->tray->icon()), awake);
        app->toggle_mute();
        QCOMPARE(colour_of(app->tray->icon()), art ? asleep : awake);
        app->toggle_mute();
        QCOMPARE(colour_of(app->tray->icon()), awake);
        // Made while asleep, it starts asleep.
        app->toggle_mute();
        // Assigning the field would not free the old icon, so it is deleted by hand first.
        delete app->tray;
        app->tray = app->make_tray_icon();
        QCOMPARE(colour_of(app->tray->icon()), art ? asleep : awake);
        // Cleared because the window icon would otherwise carry over into the next row.
        QApplication::setWindowIcon(QIcon());
    }
};

QTEST_MAIN(TestTray)
#include "test_tray.moc"
