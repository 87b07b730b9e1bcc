/*
 * Drives the main window's menus as a user would and checks what they show and what they start.
 * Each test builds its own RunningApp, reaches the window and its state through inside, and finds
 * a menu entry by its label with entry, then triggers it. The windows an entry opens are read back
 * from the main window's direct children, so the tests see what is really on show instead of
 * asking the program. Further tests cover the Alt keys, the spoken entries and the end of the
 * event loop.
 */
#include "support/running_app.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>

namespace {

// A menu title as it is drawn: the text without the mnemonic's marker.
QString title(const QAction *menu)
{
    QString text = menu->text();
    return text.remove(u'&');
}

// Compares the whole label, with no marker removed, and gives the first match in menu order. The
// tests use the result without a check, so the label must be one the menus carry at that moment;
// some labels change while the program runs.
QAction *entry(const JolkingDorvel &app, const QString &label)
{
    for (QAction *menu : inside(app).root->menuBar()->actions()) {
        for (QAction *action : menu->menu()->actions()) {
            if (action->text() == label)
                return action;
        }
    }
    return nullptr;
}

// Sorted, so the result does not depend on the order in which the windows were opened. Two windows
// of the same kind give the title twice, which is how a duplicate shows up. A minimised window
// still counts as visible to Qt, a closed one does not.
QStringList open_windows(const JolkingDorvel &app)
{
    QStringList titles;
    for (QWidget *widget : inside(app).root->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (widget->isWindow() && widget->isVisible())
            titles.append(widget->windowTitle());
    }
    titles.sort();
    return titles;
}

QWidget *open_window(const JolkingDorvel &app, const QString &title)
{
    for (QWidget *widget : inside(app).root->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (widget->isWindow() && widget->isVisible() && widget->windowTitle() == title)
            return widget;
    }
    return nullptr;
}

} // namespace

class TestMenus : public QObject
{
    Q_OBJECT

private slots:
    // Text formed with a default QLocale then no longer follows the settings of the machine the
    // tests run on.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void menus_and_entries_in_order_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("application menu")
            << "Jolking Dorvel" << QStringList { "About Jolking Dorvel", "Settings", "Quit" };
        QTest::newRow("File") << "File" << QStringList { "History" };
        QTest::newRow("Special") << "Special"
                                 << QStringList { "Jolk Now", "Speak Text", "Announce Time",
                                        "Go to sleep Dorvel!" };
    }

    void menus_and_entries_in_order()
    {
        QFETCH(QString, menu);
        QFETCH(QStringList, entries);
        RunningApp app;
        QMenu *found = nullptr;
        for (QAction *action : inside(*app).root->menuBar()->actions()) {
            if (title(action) == menu)
                found = action->menu();
        }
        // A failed check returns from the test here, before the null menu would be used below.
        QVERIFY(found != nullptr);
        QStringList labels;
        for (QAction *action : found->actions()) {
            // Taken as it stands, unlike the titles: a mnemonic marker added to an entry would
            // make the comparison fail.
            labels.append(action->text());
            QVERIFY(action->isEnabled());
            QVERIFY(!action->isCheckable());
            QVERIFY(!action->isSeparator());
        }
        QCOMPARE(labels, entries);
        QVERIFY(!found->isTearOffEnabled());
        if (menu == "Special")
            QCOMPARE(found, inside(*app).special_menu);
    }

    void menu_titles_open_with_alt_and_their_first_letter()
    {
        RunningApp app;
        QMenuBar *bar = inside(*app).root->menuBar();
        QStringList shown;
        QStringList spoken;
        QList<QKeySequence> mnemonics;
        QAccessibleInterface *bar_access = QAccessible::queryAccessibleInterface(bar);
        QVERIFY(bar_access != nullptr);
        for (int i = 0; i < bar->actions().size(); ++i) {
            QAction *action = bar->actions()[i];
            shown.append(title(action));
            spoken.append(bar_access->child(i)->text(QAccessible::Name));
            // Gives Alt and the marked letter, or an empty sequence for a title without a marker.
            // The drawn title alone could not tell the difference, since title removes the marker.
            mnemonics.append(QKeySequence::mnemonic(action->text()));
        }
        const QStringList titles { "Jolking Dorvel", "File", "Special" };
        QCOMPARE(shown, titles);
        QCOMPARE(spoken, titles);
        QCOMPARE(mnemonics,
            (QList<QKeySequence> {
                QKeySequence("Alt+J"), QKeySequence("Alt+F"), QKeySequence("Alt+S") }));

        // Alt+S on the shown window opens the Special menu.
        inside(*app).root->show();
        // A mnemonic works as a shortcut of its window, so the key must not be sent before the
        // window is active.
        QVERIFY(QTest::qWaitForWindowActive(inside(*app).root));
        QTest::keyClick(inside(*app).root, Qt::Key_S, Qt::AltModifier);
        QTRY_VERIFY(inside(*app).special_menu->isVisible());
        inside(*app).special_menu->close();
    }

    void the_about_and_settings_entries_keep_their_labels_on_macos()
    {
        RunningApp app;
        // With the default role, Qt on macOS guesses an entry's place from its text, and
        // "Settings" would pass for the preferences entry.
        QCOMPARE(entry(*app.app, "About Jolking Dorvel")->menuRole(), QAction::AboutRole);
        // A preferences role would be relabelled there; this one keeps "Settings".
        QCOMPARE(entry(*app.app, "Settings")->menuRole(), QAction::ApplicationSpecificRole);
        QCOMPARE(entry(*app.app, "Quit")->shortcut(), QKeySequence("Ctrl+Q"));
    }

    void choosing_an_open_window_again_raises_it_data()
    {
        // The entry's label and the window's title are separate columns because they differ for
        // About.
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("title");
        QTest::newRow("About") << "About Jolking Dorvel"
                               << "About Dorvel";
        QTest::newRow("Settings") << "Settings"
                                  << "Settings";
        QTest::newRow("History") << "History"
                                 << "History";
        QTest::newRow("Speak Text") << "Speak Text"
                                    << "Speak Text";
    }

    void choosing_an_open_window_again_raises_it()
    {
        QFETCH(QString, label);
        QFETCH(QString, title);
        RunningApp app;
        inside(*app).root->show();
        entry(*app.app, label)->trigger();
        QCOMPARE(open_windows(*app.app), QStringList { title });
        // Becomes null if the window is destroyed, so the last comparison cannot be misled by a
        // new window placed at the same address.
        QPointer<QWidget> first = open_window(*app.app, title);

        // Behind the main window, then minimised: the entry brings the same window back.
        inside(*app).root->activateWindow();
        // Without this wait the first window might still be the active one, and the check after
        // the trigger would pass though nothing had been raised.
        QVERIFY(QTest::qWaitForWindowActive(inside(*app).root));
        entry(*app.app, label)->trigger();
        QCOMPARE(open_windows(*app.app), QStringList { title });
        // Activation goes through the window system and may arrive late, so this is tried
        // repeatedly; the list of open windows must be right at once.
        QTRY_COMPARE(QApplication::activeWindow(), first.data());
        first->showMinimized();
        entry(*app.app, label)->trigger();
        QCOMPARE(open_windows(*app.app), QStringList { title });
        QVERIFY(!first->isMinimized());

        // Once it is closed, though not yet destroyed, the entry opens a new one.
        first->close();
        entry(*app.app, label)->trigger();
        QCOMPARE(open_windows(*app.app), QStringList { title });
        QVERIFY(open_window(*app.app, title) != first);
    }

    void window_entries_open_one_window_of_each_kind()
    {
        RunningApp app;
        for (const char *label : { "About Jolking Dorvel", "Settings", "History", "Speak Text" }) {
            entry(*app.app, label)->trigger();
            entry(*app.app, label)->trigger();
        }
        QCOMPARE(open_windows(*app.app),
            (QStringList { "About Dorvel", "History", "Settings", "Speak Text" }));
    }

    void spoken_entries_speak()
    {
        // With one phrase to choose from, the pick is known in advance.
        RunningApp app("Only phrase\n");
        entry(*app.app, "Jolk Now")->trigger();
        // Lets the first speech end before the next entry is triggered.
        QVERIFY(wait_until_quiet(*app.app));
        entry(*app.app, "Announce Time")->trigger();
        QVERIFY(wait_until_quiet(*app.app));
        // The time is written out here, so the program under test must not be reading the real
        // clock.
        QCOMPARE(app->history(), (QStringList { "Only phrase", "The current time is 03:07 PM" }));
        entry(*app.app, "Go to sleep Dorvel!")->trigger();
        QVERIFY(inside(*app).muted);
        // Muting has changed the entry's label; the former one would no longer be found.
        entry(*app.app, "Wake up Dorvel!")->trigger();
        QVERIFY(!inside(*app).muted);
    }

    void closing_the_main_window_ends_the_loop()
    {
        RunningApp app;
        inside(*app).root->show();
        // Fires once run has started the loop, so the window closes from inside it.
        QTimer::singleShot(0, [&] { inside(*app).root->close(); });
        // If closing does not end the loop, this does after five seconds with 1, and the test
        // fails instead of hanging.
        QTimer::singleShot(5000, [] { QCoreApplication::exit(1); });
        QCOMPARE(app->run(), 0);
    }
};

// Widgets need a QApplication, which this main creates before the tests start.
QTEST_MAIN(TestMenus)
#include "test_menus.moc"
