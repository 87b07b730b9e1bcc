/*
 * Drives the running application through its History, Speak Text, About and Settings windows and
 * checks what the user sees and what gets said. Most tests build their own RunningApp, open
 * windows through it, look them up by title among the main window's direct children, and send them
 * keys or clicks. Speech takes time, so a test calls wait_until_quiet() before it compares the
 * history or the spoken texts, and holds speech back when it needs the application to stay busy.
 * The centring and row_after_reread() tests call plain functions and need no running application.
 */
#include "support/running_app.h"
#include "windows/window_placement.h"

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

namespace {

// The newest window of the given title that the main window owns.
QWidget *window_titled(const JolkingDorvel &app, const QString &title)
{
    // Children come in the order they were added, so letting later matches overwrite earlier ones
    // yields the newest. Hidden windows count too, and the result is null when no title matches.
    QWidget *found = nullptr;
    for (QWidget *widget : inside(app).root->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (widget->isWindow() && widget->windowTitle() == title)
            found = widget;
    }
    return found;
}

// The titles of the open windows that the main window owns.
QStringList window_titles(const JolkingDorvel &app)
{
    QStringList titles;
    // Only direct children are searched, as the windows are parented to the main window itself;
    // widgets nested deeper are left out. The visibility check below drops a window that is closed
    // but not yet destroyed.
    for (QWidget *widget : inside(app).root->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (widget->isWindow() && widget->isVisible())
            titles.append(widget->windowTitle());
    }
    return titles;
}

// Texts in display order, ready to be compared with the history.
QStringList rows(const QListWidget *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts.append(list->item(i)->text());
    return texts;
}

// A user's double-click: on the offscreen platform a click must come first.
void double_click(QListWidget *list, QPoint at)
{
    // Mouse events go to the viewport, which is the widget that receives them in an item view; the
    // point is in its coordinates.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

// The list must have at least one row, so callers say something before they open History. The
// point is in viewport coordinates, as double_click() expects.
QPoint first_row(QListWidget *list)
{
    return list->visualItemRect(list->item(0)).center();
}

} // namespace

class TestWindows : public QObject
{
    Q_OBJECT

private slots:
    void centring_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QPoint>("corner");
        QTest::newRow("even sizes") << QSize(1920, 1080) << QSize(400, 300) << QPoint(760, 390);
        QTest::newRow("odd sizes round down")
            << QSize(1025, 769) << QSize(301, 141) << QPoint(362, 314);
        // The differences are -101 and -41, and their halves are cut towards zero: -50 and -20,
        // not -51 and -21. A negative corner is kept, so the window overhangs on both sides.
        QTest::newRow("window larger than the screen")
            << QSize(200, 100) << QSize(301, 141) << QPoint(-50, -20);
    }

    void centring()
    {
        QFETCH(QSize, screen);
        QFETCH(QSize, window);
        QFETCH(QPoint, corner);
        QCOMPARE(centred_position(screen, window), corner);
    }

    void windows_have_their_titles_and_sizes_data()
    {
        // A string literal streamed into a row is stored as a QString, which is why this column
        // has that type.
        QTest::addColumn<QString>("title");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("resizable");
        QTest::newRow("History") << "History" << QSize(400, 300) << true;
        QTest::newRow("Speak Text") << "Speak Text" << QSize(300, 140) << false;
        QTest::newRow("About Dorvel") << "About Dorvel" << QSize(300, 180) << true;
        QTest::newRow("Settings") << "Settings" << QSize(300, 200) << true;
    }

    void windows_have_their_titles_and_sizes()
    {
        QFETCH(QString, title);
        QFETCH(QSize, size);
        QFETCH(bool, resizable);
        RunningApp app;
        inside(*app).root->show(); // the menus that open these windows are on it
        // All four are opened for each row, so each window is also checked with the others present
        // and the lookup must pick the right one by title.
        app->show_history();
        app->speak_text_window();
        app->show_about();
        app->show_settings_window();
        QWidget *window = window_titled(*app.app, title);
        QVERIFY(window != nullptr);
        QVERIFY(window->isVisible());
        // None may block the main window or the other windows while it is open.
        QVERIFY(!window->isModal());
        // Window managers keep a transient window above its parent: these open above Dorvel.
        QCOMPARE(window->windowHandle()->transientParent(), inside(*app).root->windowHandle());
        QCOMPARE(window->size(), size);
        // A window of fixed size has equal minimum and maximum sizes, so a difference between them
        // means that it can be resized.
        QCOMPARE(window->minimumSize() != window->maximumSize(), resizable);
    }

    void windows_open_clear_of_the_main_window_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("main_in_the_way");
        for (const char *title : { "History", "Speak Text", "About Dorvel", "Settings" }) {
            // Each title gives two rows, so four windows make eight runs; the title in the row
            // name tells them apart in the output.
            QTest::addRow("%s, main window hidden", title) << title << false;
            QTest::addRow("%s, main window over the centre", title) << title << true;
        }
    }

    void windows_open_clear_of_the_main_window()
    {
        QFETCH(QString, title);
        QFETCH(bool, main_in_the_way);
        RunningApp app;
        // The positions below are worked out from the screen's size alone, so they rely on a
        // screen whose origin is (0, 0).
        const QRect screen = inside(*app).root->screen()->geometry();
        if (main_in_the_way) {
            inside(*app).root->show();
            // Over the centre, with room on its right for the widest window, History, framed.
            const QSize main_size = inside(*app).root->frameGeometry().size();
            // The main window's right edge lands 410 pixels before the screen's: 400 for History
            // and 10 for its frame's borders. Half the spare height centres it vertically.
            inside(*app).root->move(screen.width() - 410 - main_size.width(),
                (screen.height() - main_size.height()) / 2);
        }
        app->show_history();
        app->speak_text_window();
        app->show_about();
        app->show_settings_window();
        QWidget *window = window_titled(*app.app, title);
        const QRect frame = window->frameGeometry();
        // The corner comes from the size without the frame but the extent from the size with it,
        // the same mix that the placement rule uses.
        const QRect centred(centred_position(screen.size(), window->size()), frame.size());
        if (main_in_the_way) {
            // Guards the test itself: if the centred window missed the main window, the next check
            // would pass without the window having had to move aside.
            QVERIFY(
                centred.intersects(inside(*app).root->frameGeometry())); // centred, it would cover
            QVERIFY(!frame.intersects(inside(*app).root->frameGeometry()));
            QVERIFY(inside(*app).root->screen()->availableGeometry().contains(frame));
        } else {
            // The main window was never shown here, so nothing is in the way and the plain
            // centring rule must hold exactly.
            QCOMPARE(frame, centred);
        }
    }

    void escape_closes_each_window_data()
    {
        QTest::addColumn<QString>("title");
        QTest::newRow("History") << "History";
        QTest::newRow("Speak Text") << "Speak Text";
        QTest::newRow("About Dorvel") << "About Dorvel";
        QTest::newRow("Settings, focus in an entry") << "Settings";
    }

    void escape_closes_each_window()
    {
        QFETCH(QString, title);
        RunningApp app;
        // Gives History a row, so the last check can tell whether closing a window repeated it.
        app->say("something to list");
        QVERIFY(wait_until_quiet(*app.app));
        app->show_history();
        app->speak_text_window();
        app->show_about();
        app->show_settings_window();
        // Escape destroys the window, and a QPointer turns null when that happens, where a plain
        // pointer would be left dangling.
        QPointer<QWidget> window = window_titled(*app.app, title);
        // Four windows are open, and the one under test need not be the active one.
        window->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), window.data());
        // The keyboard focus follows the activation once its events have been handled.
        QTRY_VERIFY(QApplication::focusWidget() != nullptr
            && QApplication::focusWidget()->window() == window);
        // The key goes to the widget that really has the focus, as a user's would, so a child that
        // swallowed Escape would make the test fail.
        QWidget *focus = QApplication::focusWidget();
        if (title == "Settings")
            QVERIFY(qobject_cast<QLineEdit *>(focus) != nullptr); // Escape is not the entry's
        QTest::keyClick(focus, Qt::Key_Escape);
        QVERIFY(!window->isVisible());
        // The window is hidden at once but destroyed later from the event loop, so this check has
        // to keep trying.
        QTRY_VERIFY(window.isNull()); // closed and destroyed
        QCOMPARE(window_titles(*app.app).size(), 3); // the others stay open
        QCOMPARE(app->history(), QStringList { "something to list" }); // and nothing was said
    }

    void return_repeats_the_selected_row_data()
    {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QStringList>("history");
        // The list opens with the focus on its first row, none selected.
        const int down = Qt::Key_Down;
        const int up = Qt::Key_Up;
        // Down goes to "two" and selects it, and Up comes back to "one", now selected. Without
        // these moves the first row would have the focus but no selection, as in the last case.
        QTest::newRow("Return on the first row")
            << QList<int> { down, up, Qt::Key_Return } << QStringList { "one", "two", "one" };
        // Key_Enter is the keypad's key and differs from Key_Return, so both need a row. One Down
        // selects "two".
        QTest::newRow("keypad Enter on the second row")
            << QList<int> { down, Qt::Key_Enter } << QStringList { "one", "two", "two" };
        QTest::newRow("Return with no row selected")
            << QList<int> { Qt::Key_Return } << QStringList { "one", "two" };
    }

    void return_repeats_the_selected_row()
    {
        QFETCH(QList<int>, keys);
        QFETCH(QStringList, history);
        RunningApp app;
        for (const char *text : { "one", "two" }) {
            app->say(text);
            // Each text must be finished before the next, since a request made while speech is
            // going on may be ignored, as say_it_twice_quickly_says_once() shows.
            QVERIFY(wait_until_quiet(*app.app));
        }
        app->show_history();
        QWidget *window = window_titled(*app.app, "History");
        auto *list = window->findChild<QListWidget *>();
        window->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), window);
        // The list must already have the focus when the window opens; the test never clicks into
        // it.
        QTRY_COMPARE(QApplication::focusWidget(), list);
        for (int key : keys)
            QTest::keyClick(list, Qt::Key(key));
        QVERIFY(wait_until_quiet(*app.app));
        QCOMPARE(app->history(), history);
        // The history records what was asked for and the world what was spoken. Comparing both
        // catches a repeat that reaches only one of them.
        QCOMPARE(app.world->spoken_texts(), history);
    }

    void history_chosen_again_reads_the_list_again()
    {
        RunningApp app;
        for (const char *text : { "one", "two" }) {
            app->say(text);
            QVERIFY(wait_until_quiet(*app.app));
        }
        app->show_history();
        QWidget *window = window_titled(*app.app, "History");
        auto *list = window->findChild<QListWidget *>();
        QCOMPARE(list->selectionMode(), QAbstractItemView::SingleSelection);
        // In single selection mode, making a row current also selects it, which the checks after
        // the reread rely on.
        list->setCurrentRow(1); // "two"
        app->say("three");
        QVERIFY(wait_until_quiet(*app.app));
        QCOMPARE(rows(list), (QStringList { "one", "two" })); // not while it stays open
        // Takes the activation away from History, so that finding it active further down proves
        // that show_history() brought it forward.
        inside(*app).root->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(inside(*app).root));
        app->show_history();
        // The same window, forward, with the list as it is now and "two" still selected.
        QCOMPARE(window_titled(*app.app, "History"), window);
        QCOMPARE(window_titles(*app.app).count("History"), 1);
        QVERIFY(QTest::qWaitForWindowActive(window));
        // The pointer to the list is still valid because the window was kept and only its rows
        // were read again.
        QCOMPARE(rows(list), (QStringList { "one", "two", "three" }));
        QCOMPARE(list->selectedItems().size(), 1);
        QCOMPARE(list->currentRow(), 1);
        // Ten more push "two" out: then nothing is selected.
        for (int i = 0; i < 10; ++i) {
            // With "one", "two" and "three" this makes 13 texts, enough for the history to drop
            // "two".
            app->say(QString::number(i));
            QVERIFY(wait_until_quiet(*app.app));
        }
        app->show_history();
        QCOMPARE(rows(list), app->history());
        QCOMPARE(list->selectedItems().size(), 0);
    }

    void the_selected_row_after_a_reread_data()
    {
        // The rows follow one rule: find the fewest lines dropped from the front of the old list
        // so that the rest begins the new one, then subtract that number from the row. A row that
        // was itself dropped gives -1.
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<int>("row");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<int>("expected");
        const QStringList ten { "1", "2", "3", "4", "5", "6", "7", "8", "9", "10" };
        QTest::newRow("nothing said since")
            << QStringList { "a", "b" } << 1 << QStringList { "a", "b" } << 1;
        QTest::newRow("one more said")
            << QStringList { "a", "b" } << 0 << QStringList { "a", "b", "c" } << 0;
        // One line was dropped, so "4" moves from row 3 to row 2.
        QTest::newRow("a full list moves up")
            << ten << 3 << ten.mid(1) + QStringList { "new" } << 2;
        QTest::newRow("the selected line pushed out")
            << ten << 0 << ten.mid(1) + QStringList { "new" } << -1;
        // Dropping "a" leaves "b", "c", which begins the new list, so row 2 becomes 1. Searching
        // for the text from the end would wrongly find the new "c" at row 2.
        QTest::newRow("its text said again: the line itself is kept")
            << QStringList { "a", "b", "c" } << 2 << QStringList { "b", "c", "c" } << 1;
        // Dropping none, one or two lines would all fit here. None is the fewest, so row 1 stays;
        // dropping one would give 0.
        QTest::newRow("alike lines: the fewest dropped")
            << QStringList { "a", "a", "a" } << 1 << QStringList { "a", "a", "a" } << 1;
        // No part of the old list begins the new one, so both lines count as dropped and the
        // selection is lost.
        QTest::newRow("every line replaced")
            << QStringList { "a", "b" } << 1 << QStringList { "c", "d" } << -1;
        QTest::newRow("none selected") << QStringList { "a" } << -1 << QStringList { "a" } << -1;
    }

    void the_selected_row_after_a_reread()
    {
        QFETCH(QStringList, before);
        QFETCH(int, row);
        QFETCH(QStringList, after);
        QFETCH(int, expected);
        QCOMPARE(row_after_reread(before, row, after), expected);
    }

    void a_double_click_repeats_a_row()
    {
        RunningApp app;
        app->say("again");
        QVERIFY(wait_until_quiet(*app.app));
        app->show_history();
        auto *list = window_titled(*app.app, "History")->findChild<QListWidget *>();
        // The history has a single entry, so the first row is the one that gets repeated.
        double_click(list, first_row(list));
        QVERIFY(wait_until_quiet(*app.app));
        QCOMPARE(app->history(), (QStringList { "again", "again" }));
        QCOMPARE(app.world->spoken_texts(), (QStringList { "again", "again" }));
    }

    void a_double_click_says_nothing_data()
    {
        QTest::addColumn<QString>("when");
        QTest::newRow("on no row") << "no row";
        QTest::newRow("while speaking") << "speaking";
        QTest::newRow("while asleep") << "asleep";
        QTest::newRow("with another button") << "right button";
    }

    void a_double_click_says_nothing()
    {
        QFETCH(QString, when);
        RunningApp app;
        app->say("first");
        QVERIFY(wait_until_quiet(*app.app));
        app->show_history();
        auto *list = window_titled(*app.app, "History")->findChild<QListWidget *>();
        // The other cases aim at a real row, so only the condition under test can stop the repeat.
        QPoint at = first_row(list);
        if (when == "no row")
            at = QPoint(list->viewport()->width() / 2, list->viewport()->height() - 5);
        if (when == "speaking") {
            // Speech is held before "busy" is said, so the application is still speaking when the
            // double-click arrives.
            app.world->hold_speech();
            app->say("busy");
        }
        if (when == "asleep")
            app->toggle_mute();
        if (when == "right button") {
            // The left click comes first, as in double_click(), so only the button of the
            // double-click itself differs.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(list->viewport(), Qt::RightButton, {}, at);
        } else {
            double_click(list, at);
        }
        // Held speech must be let go before the wait, or the "speaking" case would never become
        // quiet.
        app.world->release_speech();
        QVERIFY(wait_until_quiet(*app.app));
        // Only "first" is counted, because "busy" may also be in the history in the "speaking"
        // case.
        QCOMPARE(app->history().count("first"), 1);
    }

    void speak_text_says_the_entry_untrimmed()
    {
        RunningApp app;
        app->speak_text_window();
        QWidget *window = window_titled(*app.app, "Speak Text");
        auto *entry = window->findChild<QLineEdit *>();
        auto *button = window->findChild<QPushButton *>();
        QCOMPARE(button->text(), QString("Say It"));
        // The window holds the keyboard focus; the entry waits to be clicked into.
        QVERIFY(QTest::qWaitForWindowActive(window));
        QCOMPARE(QApplication::focusWidget(), window);
        // The key is sent straight to the entry, so it arrives although the window has the focus.
        QTest::keyClick(entry, Qt::Key_Return); // empty: nothing
        QVERIFY(app->history().isEmpty());
        // Spaces alone are not empty: they must be said and listed just as typed, which rules out
        // trimming before the check for emptiness.
        entry->setText("   ");
        QTest::keyClick(entry, Qt::Key_Return);
        QVERIFY(wait_until_quiet(*app.app));
        entry->setText(" Hello ");
        button->click();
        QVERIFY(wait_until_quiet(*app.app));
        QCOMPARE(app->history(), (QStringList { "   ", " Hello " }));
        QCOMPARE(entry->text(), QString(" Hello ")); // kept to be said again
        QVERIFY(window->isVisible());
    }

    void speak_text_states_and_keeps_its_limit()
    {
        RunningApp app;
        app->speak_text_window();
        auto *entry = window_titled(*app.app, "Speak Text")->findChild<QLineEdit *>();
        QCOMPARE(entry->placeholderText(), QString("Up to 1500 characters"));
        // insert() respects the entry's maximum length, so of the 100000 characters only the first
        // 1500 stay.
        entry->insert(QString(100000, u'x')); // as a paste arrives
        QCOMPARE(entry->text(), QString(1500, u'x'));
        QTest::keyClick(entry, Qt::Key_Return);
        QVERIFY(wait_until_quiet(*app.app));
        QCOMPARE(app->history(), QStringList { QString(1500, u'x') }); // said whole
    }

    void say_it_twice_quickly_says_once()
    {
        RunningApp app;
        // Holding speech keeps the first request unfinished, so the second click is sure to come
        // while it is still going on.
        app.world->hold_speech();
        app->speak_text_window();
        QWidget *window = window_titled(*app.app, "Speak Text");
        window->findChild<QLineEdit *>()->setText("Once");
        window->findChild<QPushButton *>()->click();
        window->findChild<QPushButton *>()->click();
        app.world->release_speech();
        QVERIFY(wait_until_quiet(*app.app));
        // The wait comes first, so a second request that had merely been queued would show up here
        // as well.
        QCOMPARE(app->history(), QStringList { "Once" });
    }

    void about_names_the_program_and_closes()
    {
        RunningApp app;
        app->show_about();
        QWidget *window = window_titled(*app.app, "About Dorvel");
        QList<QLabel *> labels = window->findChildren<QLabel *>();
        QCOMPARE(labels.size(), 5);
        // Children are found in the order they were added, so the first label is the one at the
        // head of the window.
        QCOMPARE(labels.first()->text(), QString("Jolking Dorvel v1.0"));
        // family() returns the name asked for, not the font that was matched, so this holds even
        // where Arial is not installed.
        QCOMPARE(labels.first()->font().family(), QString("Arial"));
        QCOMPARE(labels.first()->font().pointSize(), 16);
        QVERIFY(labels.first()->font().bold());
        QPointer<QWidget> guard(window);
        window->findChild<QPushButton *>()->click();
        QTRY_VERIFY(guard.isNull()); // destroyed, not just hidden
    }
};

// Widgets need a full QApplication, which this macro creates before it runs the tests.
QTEST_MAIN(TestWindows)
#include "test_windows.moc"
