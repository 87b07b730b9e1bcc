/*
 * Tests how the two interval settings travel between lumsettings.json, the running application and
 * the Settings window. The start-up tests put a file in place before the application is built and
 * read the loaded minimum and maximum; the window tests type into the entries, click Save or
 * Close, and then compare the values in force, the bytes on disk and whether the window is still
 * there. open_settings finds the widgets, press_save clicks Save and answers a message box, and
 * file_bytes reads the result back. Where a file is meant to affect loading, it has to exist
 * before the application is constructed.
 */
#include "support/file_obstacles.h"
#include "support/running_app.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace {

// Plain pointers into the open window, which keeps ownership. They dangle once the window is
// deleted, so tests that expect it to go watch it through a QPointer.
struct SettingsWindow
{
    QWidget *window = nullptr;
    QLineEdit *minimum = nullptr;
    QLineEdit *maximum = nullptr;
    QPushButton *save = nullptr;
    QPushButton *close = nullptr;
};

// The window has no accessor here, so it is found as a direct child of the root widget that is
// itself a top-level window titled "Settings". Its fields are told apart by position only: first
// entry minimum, second maximum, first button Save, second Close. Reordering them in the window
// breaks the tests that use this.
SettingsWindow open_settings(JolkingDorvel &app)
{
    app.show_settings_window();
    SettingsWindow found;
    for (QWidget *widget : inside(app).root->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (widget->isWindow() && widget->windowTitle() == "Settings")
            found.window = widget;
    }
    const QList<QLineEdit *> entries = found.window->findChildren<QLineEdit *>();
    const QList<QPushButton *> buttons = found.window->findChildren<QPushButton *>();
    // value() gives a null pointer for a missing index where at() would assert.
    found.minimum = entries.value(0);
    found.maximum = entries.value(1);
    found.save = buttons.value(0);
    found.close = buttons.value(1);
    return found;
}

// Presses Save; returns the text of the message box it brought up, answered at once, if any.
QString press_save(const SettingsWindow &settings)
{
    QString message;
    // Must be queued before the click: a message box runs its own event loop inside click(), so
    // code after the click could not answer it. The zero timer fires within that loop and finds
    // the box as the active modal widget.
    QTimer::singleShot(0, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            message = box->windowTitle() + ": " + box->text();
            QCOMPARE(box->buttons().size(), 1);
            box->accept();
        }
    });
    settings.save->click();
    // With no box, the timer has not fired yet. It runs here, finds no modal widget and leaves the
    // message empty; it must run before the return because the lambda refers to the local message.
    QCoreApplication::processEvents();
    return message;
}

// Gives "(none)" for a file that cannot be opened, so a missing file differs from an empty one.
QByteArray file_bytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
}

} // namespace

// Qt Test runs the private slots as tests; a slot whose name ends in _data supplies the rows for
// the slot of the same name without that ending. The tests build an application and a folder of
// their own, so no saved file carries over.
class TestSettingsWindow : public QObject
{
    Q_OBJECT

private slots:
    // The defaults are 20 and 30. A missing key takes its own default, so only a maximum of 60
    // gives 20 and 60. A file that does not parse, or holds a wrongly typed value, is dropped
    // whole: in the last row the good minimum of 5 is lost along with the quoted "9".
    void reads_the_settings_file_at_start_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<qint64>("min");
        QTest::addColumn<qint64>("max");
        QTest::newRow("no file") << QByteArray() << 20LL << 30LL;
        QTest::newRow("both values")
            << QByteArray("{\"min_interval\": 5, \"max_interval\": 9}") << 5LL << 9LL;
        QTest::newRow("only the maximum") << QByteArray("{\"max_interval\": 60}") << 20LL << 60LL;
        QTest::newRow("a list") << QByteArray("[1, 2]") << 20LL << 30LL;
        QTest::newRow("not JSON") << QByteArray("min=5") << 20LL << 30LL;
        QTest::newRow("empty file") << QByteArray("") << 20LL << 30LL;
        QTest::newRow("byte-order mark")
            << QByteArray("\xEF\xBB\xBF{\"min_interval\": 5}") << 20LL << 30LL;
        QTest::newRow("one value not a whole number")
            << QByteArray("{\"min_interval\": 5, \"max_interval\": \"9\"}") << 20LL << 30LL;
    }

    void reads_the_settings_file_at_start()
    {
        QFETCH(QByteArray, file);
        QFETCH(qint64, min);
        QFETCH(qint64, max);
        ResourceFolder folder;
        // The "no file" and "empty file" rows both carry empty bytes, so the row's name decides
        // whether a file is written.
        if (QTest::currentDataTag() != QByteArray("no file"))
            folder.write("lumsettings.json", file);
        // A file that does not count is reported in error.log: keep it out of the test's folder.
        const QString previous = QDir::currentPath();
        QDir::setCurrent(folder.path());
        auto world = FakeWorld::create();
        JolkingDorvel app(world->services(folder.path()));
        // Restored before the comparisons, because a failing QCOMPARE returns from the function at
        // once.
        QDir::setCurrent(previous);
        QCOMPARE(inside(app).min_interval.load(), min);
        QCOMPARE(inside(app).max_interval.load(), max);
    }

    void opens_with_the_current_values()
    {
        RunningApp app;
        // Changed in memory only, so a 7 in the entry shows that the window reads the values in
        // force and not the file.
        inside(*app).min_interval = 7;
        const SettingsWindow settings = open_settings(*app.app);
        QCOMPARE(settings.minimum->text(), QString("7"));
        QCOMPARE(settings.maximum->text(), QString("30"));
        QCOMPARE(settings.save->text(), QString("Save"));
        QCOMPARE(settings.close->text(), QString("Close"));
        QList<QLabel *> labels = settings.window->findChildren<QLabel *>();
        QCOMPARE(labels.value(0)->text(), QString("Minimum Interval (seconds):"));
        QCOMPARE(labels.value(1)->text(), QString("Maximum Interval (seconds):"));
        QCOMPARE(labels.value(0)->buddy(), settings.minimum);
        QCOMPARE(labels.value(1)->buddy(), settings.maximum);
        // From the keyboard alone: the first entry, the second, Save, Close, in that order.
        const auto next_tab_stop = [](QWidget *widget) {
            do
                widget = widget->nextInFocusChain();
            while (!(widget->focusPolicy() & Qt::TabFocus));
            return widget;
        };
        QCOMPARE(next_tab_stop(settings.minimum), settings.maximum);
        QCOMPARE(next_tab_stop(settings.maximum), settings.save);
        QCOMPARE(next_tab_stop(settings.save), settings.close);
    }

    void save_stores_writes_and_closes()
    {
        RunningApp app;
        const SettingsWindow settings = open_settings(*app.app);
        QPointer<QWidget> window(settings.window);
        // Surrounding spaces, a plus sign and leading zeros are accepted. The file gets the plain
        // numbers, so " 45 " becomes 45 and "+090" becomes 90, not the typed text.
        settings.minimum->setText(" 45 ");
        settings.maximum->setText("+090");
        QTest::keyClick(settings.minimum, Qt::Key_Return); // Return alone saves nothing
        QVERIFY(!QFile::exists(app.folder.file("lumsettings.json")));
        QCOMPARE(press_save(settings), QString());
        QCOMPARE(inside(*app).min_interval.load(), 45);
        QCOMPARE(inside(*app).max_interval.load(), 90);
        // The comparison is byte for byte: key order, spacing and the lack of a final newline all
        // count.
        QCOMPARE(file_bytes(app.folder.file("lumsettings.json")),
            QByteArray("{\"min_interval\": 45, \"max_interval\": 90}"));
        // The window may be deleted only on a later turn of the event loop, hence the wait.
        QTRY_VERIFY(window.isNull());
    }

    // min_after is the minimum in force after the failed save. The entries are taken in order, so
    // "10" with "abc" leaves 10, while "4.5" fails first and leaves 20.
    void invalid_input_shows_an_error_data()
    {
        QTest::addColumn<QString>("minimum");
        QTest::addColumn<QString>("maximum");
        QTest::addColumn<qint64>("min_after");
        QTest::newRow("fraction") << "4.5"
                                  << "30" << 20LL;
        QTest::newRow("space after the sign") << "- 5"
                                              << "30" << 20LL;
        QTest::newRow("double underscore in the maximum") << "20"
                                                          << "1__0" << 20LL;
        QTest::newRow("valid minimum, invalid maximum") << "10"
                                                        << "abc" << 10LL;
    }

    void invalid_input_shows_an_error()
    {
        QFETCH(QString, minimum);
        QFETCH(QString, maximum);
        QFETCH(qint64, min_after);
        RunningApp app;
        // Written after the application has started, so it serves only as known content that a
        // refused save must not alter.
        app.folder.write("lumsettings.json", "{\"min_interval\": 20, \"max_interval\": 30}");
        const SettingsWindow settings = open_settings(*app.app);
        settings.minimum->setText(minimum);
        settings.maximum->setText(maximum);
        QCOMPARE(press_save(settings), QString("Error: Enter valid integers"));
        // The minimum takes effect as soon as it parses; the file keeps its content.
        QCOMPARE(inside(*app).min_interval.load(), min_after);
        QCOMPARE(inside(*app).max_interval.load(), 30);
        QCOMPARE(file_bytes(app.folder.file("lumsettings.json")),
            QByteArray("{\"min_interval\": 20, \"max_interval\": 30}"));
        QVERIFY(settings.window->isVisible());
        QCOMPARE(settings.minimum->text(), minimum);
    }

    void a_failed_save_is_shown_and_keeps_the_window_data()
    {
        QTest::addColumn<QString>("obstacle");
        QTest::newRow("folder in the file's place") << "folder";
        QTest::newRow("immutable folder") << "immutable";
    }

    void a_failed_save_is_shown_and_keeps_the_window()
    {
        QFETCH(QString, obstacle);
        RunningApp app;
        const QString path = app.folder.file("lumsettings.json");
        const QByteArray old_bytes("{\"min_interval\": 20, \"max_interval\": 30}");
        // Declared after app and therefore destroyed before it, while the application's folder
        // still exists.
        std::optional<ImmutableFolder> immutable;
        if (obstacle == "folder") {
            QDir(app.folder.path()).mkdir("lumsettings.json");
        } else {
            // The old file has to be written first, since nothing can be created in the folder
            // once it is immutable.
            app.folder.write("lumsettings.json", old_bytes);
            immutable.emplace(app.folder.path());
            if (!immutable->set)
                QSKIP("this file system cannot make a folder immutable");
        }
        const SettingsWindow settings = open_settings(*app.app);
        // A minimum of 40 above a maximum of 30 is not refused: both take effect, and the only
        // complaint is about the file.
        settings.minimum->setText("40");
        settings.maximum->setText("30");
        const QString message = press_save(settings);
        // Only the start and end of the message are fixed; the reason between them depends on the
        // obstacle, so it is not compared.
        QVERIFY2(message.startsWith("Error: Cannot save the settings to " + path + ": "),
            qPrintable(message));
        QVERIFY2(message.endsWith("the next start will not have them."), qPrintable(message));
        // What was typed stays, and is in force; the old file is untouched.
        QVERIFY(settings.window->isVisible());
        QCOMPARE(settings.minimum->text(), QString("40"));
        QCOMPARE(settings.maximum->text(), QString("30"));
        QCOMPARE(inside(*app).min_interval.load(), 40);
        QCOMPARE(inside(*app).max_interval.load(), 30);
        if (obstacle == "folder")
            QVERIFY(QFileInfo(path).isDir());
        else
            QCOMPARE(file_bytes(path), old_bytes);
    }

    // A read-only install: each user reads and saves a file of their own, and the file
    // shipped beside the program stands in for it until the first save.
    void a_user_of_a_read_only_install_keeps_their_own_file_data()
    {
        QTest::addColumn<QByteArray>("own_file"); // "(none)" when there is none
        QTest::addColumn<qint64>("min");
        QTest::addColumn<qint64>("max");
        QTest::newRow("never saved: the shipped file") << QByteArray("(none)") << 5LL << 9LL;
        QTest::newRow("saved before: the user's file")
            << QByteArray("{\"min_interval\": 7, \"max_interval\": 8}") << 7LL << 8LL;
        QTest::newRow("the user's file unreadable: the defaults, not the shipped file")
            << QByteArray("min=7") << 20LL << 30LL;
    }

    void a_user_of_a_read_only_install_keeps_their_own_file()
    {
        QFETCH(QByteArray, own_file);
        QFETCH(qint64, min);
        QFETCH(qint64, max);
        QTemporaryDir home;
        // The path has a space in it, and in the "never saved" row its folders do not exist, so
        // the save has to create them.
        const QString own = home.filePath("my config/jolking-dorvel/lumsettings.json");
        const QByteArray shipped_bytes("{\"min_interval\": 5, \"max_interval\": 9}");
        // The inner scope closes the file, so its bytes are on disk before the application reads
        // them.
        if (own_file != "(none)") {
            QVERIFY(QDir().mkpath(QFileInfo(own).absolutePath()));
            QFile file(own);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(own_file) == own_file.size());
        }
        QString shipped;
        // The callback adjusts the services before the application is built from them, so both
        // paths count for the first load. It also fills in shipped, which must outlive the call
        // for the last check.
        RunningApp app(std::nullopt, [&](Services &services) {
            shipped = services.base_dir + "/lumsettings.json";
            QFile file(shipped);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(shipped_bytes) > 0);
            services.places.settings_file = own;
            services.places.shipped_settings = shipped;
        });
        QCOMPARE(inside(*app).min_interval.load(), min);
        QCOMPARE(inside(*app).max_interval.load(), max);

        const SettingsWindow settings = open_settings(*app.app);
        settings.minimum->setText("40");
        settings.maximum->setText("50");
        QCOMPARE(press_save(settings), QString());
        // This holds in the third row too, where the save replaces the unreadable "min=7".
        QCOMPARE(file_bytes(own), QByteArray("{\"min_interval\": 40, \"max_interval\": 50}"));
        QCOMPARE(file_bytes(shipped), shipped_bytes);
    }

    void a_user_folder_that_cannot_be_made_is_shown()
    {
        QTemporaryDir home;
        // A file where the user's configuration folder should be.
        QFile in_the_way(home.filePath(".config"));
        QVERIFY(in_the_way.open(QIODevice::WriteOnly));
        in_the_way.close();
        const QString own = home.filePath(".config/jolking-dorvel/lumsettings.json");
        // The shipped path is set, but this test writes nothing there.
        RunningApp app(std::nullopt, [&](Services &services) {
            services.places.settings_file = own;
            services.places.shipped_settings = services.base_dir + "/lumsettings.json";
        });
        const SettingsWindow settings = open_settings(*app.app);
        settings.maximum->setText("50");
        const QString message = press_save(settings);
        // The message names both the folder that was wanted and the file further up the path that
        // blocks it.
        QVERIFY2(message.startsWith("Error: Cannot save the settings to " + own
                     + ": cannot create the folder " + home.filePath(".config/jolking-dorvel")
                     + ": the file " + home.filePath(".config") + " is in the way"),
            qPrintable(message));
        QVERIFY(settings.window->isVisible());
        // The new maximum is in force although it could not be written.
        QCOMPARE(inside(*app).max_interval.load(), 50);
    }

    void close_saves_nothing()
    {
        RunningApp app;
        const SettingsWindow settings = open_settings(*app.app);
        QPointer<QWidget> window(settings.window);
        // Typed but never saved, so the minimum must still be the default 20 afterwards.
        settings.minimum->setText("1");
        settings.close->click();
        QTRY_VERIFY(window.isNull());
        QCOMPARE(inside(*app).min_interval.load(), 20);
        QVERIFY(!QFile::exists(app.folder.file("lumsettings.json")));
    }
};

// Supplies main() with a QApplication, which widgets need. The .moc include below is required
// because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestSettingsWindow)
#include "test_settings_window.moc"
