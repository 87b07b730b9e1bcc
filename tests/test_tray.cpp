/*
 * Drives the tray menu, icon and tooltip of an app built by RunningApp, and checks the outcome
 * through inside(), which gives access to the app's internals. The tests trigger menu actions or
 * emit the icon's signal directly, then read back the history, window state, tooltip or icon
 * colour. Table-driven tests come in pairs: a method ending in _data adds the rows, and the one
 * without that ending runs once for each row. Some state belongs to the whole process, namely the
 * default locale, the file URL handler and the window icon, so a test that changes the last two
 * also puts them back.
 */
#include "support/running_app.h"

#include <QAction>
#include <QBuffer>
#include <QDesktopServices>
#include <QDir>
#include <QImage>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

namespace {

// Separators are left out, so a position in this list can differ from the position in
// menu->actions().
QStringList labels(const QMenu *menu)
{
    QStringList texts;
    for (const QAction *action : menu->actions())
        if (!action->isSeparator())
            texts << action->text();
    return texts;
}

// Matches the whole text and gives the first hit, or null. The callers use the result at once, so
// the label must be worded as the menu shows it at that moment; the sleep entry changes its text
// with the state.
QAction *action_named(const QMenu *menu, const QString &label)
{
    for (QAction *action : menu->actions())
        if (action->text() == label)
            return action;
    return nullptr;
}

// Writes a file below the folder, replacing any earlier content. QFile makes no folders, so the
// parent must exist already. A failed check marks the test as failed but returns only from this
// helper.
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
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The colour at the middle of an icon drawn at 16 pixels.
QColor colour_of(const QIcon &icon)
{
    // Pixels run from 0 to 15, so (8, 8) lies well inside. The test icons have one colour
    // throughout, so one pixel is enough to tell them apart.
    return icon.pixmap(16).toImage().pixelColor(8, 8);
}

// A file that cannot be opened gives "(none)", which keeps a missing file distinct from an empty
// one. The expected bytes in the table use the same text.
QByteArray file_bytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
}

// Stands in for the desktop's editor: records what it is asked to open.
class Opener : public QObject
{
    Q_OBJECT

public:
    // Qt calls the handler by its name, so "open" must remain a slot of this object. The handler
    // holds for the whole process until it is unset.
    Opener() { QDesktopServices::setUrlHandler("file", this, "open"); }
    // Without this, Qt would keep a handler that points to a destroyed object.
    ~Opener() override { QDesktopServices::unsetUrlHandler("file"); }
    QStringList opened;

public slots:
    void open(const QUrl &url) { opened << url.toLocalFile(); }
};

// What lies at the user's phrase file before the command runs: nothing, a file of the user's own,
// or a plain file where its folder should be.
enum class UserFile { Absent, Present, FolderBlocked };

} // namespace

// The test table stores its cells as QVariant, so the enum has to be a known metatype. The macro
// must stand outside any namespace.
Q_DECLARE_METATYPE(UserFile)

class TestTray : public QObject
{
    Q_OBJECT

private slots:
    // Replaces the machine's locale, so that texts compared word for word, such as "03:07 PM", do
    // not depend on where the test runs.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void the_menu_runs_the_special_commands()
    {
        // With a single phrase to choose from, "Jolk Now" has a predictable result.
        RunningApp app("Hello\n");
        QMenu *menu = app->make_tray_menu();
        QStringList expected { "Jolk Now", "Announce Time", "Go to sleep Dorvel!",
            "Edit Phrases…" };
#ifndef Q_OS_MACOS
        expected << "Voice"; // the voice of espeak-ng, and of speech-dispatcher
#endif
        QCOMPARE(labels(menu), expected << "Quit");
        action_named(menu, "Jolk Now")->trigger();
        // Letting the first utterance end before the next command keeps the history in a known
        // order.
        QVERIFY(wait_until_quiet(*app.app));
        action_named(menu, "Announce Time")->trigger();
        QVERIFY(wait_until_quiet(*app.app));
        // The time is compared as a constant, so RunningApp has to supply a clock that stands
        // still.
        QCOMPARE(app->history(), (QStringList { "Hello", "The current time is 03:07 PM" }));
    }

    void the_sleep_entry_is_the_special_menus_own()
    {
        RunningApp app("Hello\n");
        QMenu *menu = app->make_tray_menu();
        QAction *sleep = menu->actions().at(2);
        // Compares pointers, not texts: both menus hold the same QAction, so a change of its label
        // or state shows in both.
        QCOMPARE(sleep, inside(*app).special_menu->actions().constLast());
        sleep->trigger();
        QVERIFY(inside(*app).muted);
        QCOMPARE(sleep->text(), "Wake up Dorvel!");
        // Asleep, the tray's commands are greyed out as the Special menu's are.
        QVERIFY(!action_named(menu, "Jolk Now")->isEnabled());
        QVERIFY(!action_named(menu, "Announce Time")->isEnabled());
        // Wakes the app without using the entry, which shows that the label follows the state and
        // not the click.
        app->toggle_mute();
        QCOMPARE(sleep->text(), "Go to sleep Dorvel!");
        QVERIFY(action_named(menu, "Jolk Now")->isEnabled());
    }

    void quit_ends_the_program()
    {
        RunningApp app;
        QMenu *menu = app->make_tray_menu();
        // A timer of 0 ms fires once exec() is running. Quitting before the loop has started would
        // have no effect on it.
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
        inside(*app).root->showMinimized();
        inside(*app).root->setAttribute(Qt::WA_ShowWithoutActivating); // as an utterance leaves it
        // Signals are public in Qt, so emitting one here reaches the same connections as a real
        // click.
        emit icon->activated(QSystemTrayIcon::Context); // opens the menu only
        QVERIFY(inside(*app).root->isMinimized());
        emit icon->activated(QSystemTrayIcon::Trigger);
        QVERIFY(inside(*app).root->isVisible());
        QVERIFY(!inside(*app).root->isMinimized());
        // Asked for by the user, it takes the keyboard.
        QVERIFY(!inside(*app).root->testAttribute(Qt::WA_ShowWithoutActivating));
    }

    void edit_phrases_opens_the_users_file_data()
    {
        QTest::addColumn<bool>("program_dir_writable");
        QTest::addColumn<UserFile>("user_file");
        QTest::addColumn<bool>("shipped_read_only");
        QTest::addColumn<bool>("editor");
        // What is opened: "shipped" (beside the program), "own" (the user's), or nothing.
        QTest::addColumn<QString>("opened");
        // The user's file afterwards.
        QTest::addColumn<QByteArray>("own_bytes");
        // The start of the warning shown, if any.
        QTest::addColumn<QString>("warning");

        // The test method writes these same bytes, "Shipped\n" and "Mine\n", so a change here must
        // be made there too.
        const QByteArray shipped = "Shipped\n";
        const QByteArray own = "Mine\n";
        const QByteArray none = "(none)";
        QTest::newRow("writable folder: the file beside the program")
            << true << UserFile::Absent << false << true << "shipped" << none << "";
        QTest::newRow("writable folder, a user file: still the one beside the program")
            << true << UserFile::Present << false << true << "shipped" << own << "";
        QTest::newRow("read-only folder: made from the shipped file")
            << false << UserFile::Absent << false << true << "own" << shipped << "";
        // A copy that took over the permissions of its source would be read-only as well; the test
        // checks that the owner may write it.
        QTest::newRow("read-only shipped file: the copy can be written")
            << false << UserFile::Absent << true << true << "own" << shipped << "";
        QTest::newRow("read-only folder, a user file: opened as it is")
            << false << UserFile::Present << false << true << "own" << own << "";
        QTest::newRow("the user's folder cannot be made")
            << false << UserFile::FolderBlocked << false << true << "" << none
            << "Cannot make your own phrase file: Cannot make the folder";
        // The user's copy is made before the opening is tried, so it holds the shipped bytes
        // although nothing was opened.
        QTest::newRow("no editor")
            << false << UserFile::Absent << false << false << "" << shipped << "No program to edit";
    }

    void edit_phrases_opens_the_users_file()
    {
        QFETCH(bool, program_dir_writable);
        QFETCH(UserFile, user_file);
        QFETCH(bool, shipped_read_only);
        QFETCH(bool, editor);
        QFETCH(QString, opened);
        QFETCH(QByteArray, own_bytes);
        QFETCH(QString, warning);
        QTemporaryDir config;
        const QString own = config.filePath("jolking-dorvel/phrases_v6.txt");
        if (user_file == UserFile::Present) {
            QVERIFY(QDir(config.path()).mkpath("jolking-dorvel"));
            app_file(config.path(), "jolking-dorvel/phrases_v6.txt", "Mine\n");
        } else if (user_file == UserFile::FolderBlocked) {
            // A plain file with the folder's name stops the folder from being made, even for a
            // user whom permissions would not stop.
            app_file(config.path(), "jolking-dorvel", "a file in the way");
        }
        QString shipped;
        RunningApp app("Shipped\n", [&](Services &services) {
            // Whether the program's folder is writable is passed in as a value; the folder on disk
            // is not changed.
            services.places = choose_data_places(services.base_dir, program_dir_writable, true,
                { config.path() + "/jolking-dorvel", {} });
            // With shipped_phrases empty, phrases_file is itself the file beside the program;
            // otherwise the two are separate files.
            shipped = services.places.shipped_phrases.isEmpty() ? services.places.phrases_file
                                                                : services.places.shipped_phrases;
            if (shipped_read_only)
                QVERIFY(QFile::setPermissions(shipped, QFile::ReadOwner | QFile::ReadGroup));
        });
        // Rows without an editor set no handler at all, and rely on the platform having no way of
        // its own to open the file.
        std::optional<Opener> opener;
        if (editor)
            opener.emplace();
        action_named(app->make_tray_menu(), "Edit Phrases…")->trigger();

        // The table can only hold a word, since the real paths lie in temporary folders and are
        // known only now.
        const QStringList expected_opened = opened == "shipped" ? QStringList { shipped }
            : opened == "own"                                   ? QStringList { own }
                                                                : QStringList {};
        if (opener)
            QCOMPARE(opener->opened, expected_opened);
        QCOMPARE(file_bytes(own), own_bytes);
        if (opened == "own")
            QVERIFY(QFile::permissions(own) & QFile::WriteOwner);
        // The box must be a child of the main window to be found, and must not block: a modal
        // exec() would keep trigger() from returning.
        auto *box = inside(*app).root->findChild<QMessageBox *>();
        QCOMPARE(box != nullptr, !warning.isEmpty());
        if (box != nullptr)
            QVERIFY2(box->text().startsWith(warning), qPrintable(box->text()));
        // The shipped file is never changed.
        QCOMPARE(file_bytes(shipped), QByteArray("Shipped\n"));
    }

    void the_tooltip_and_the_hook_follow_the_sources()
    {
        RunningApp app;
        inside(*app).tray
            = app->make_tray_icon(); // the offscreen platform has no tray to show it in
        QCOMPARE(inside(*app).tray->toolTip(), "Jolking Dorvel: chatting");
        // Counts changes of the overall state, not of each source. Locking the screen makes it 1;
        // fullscreen on and lock off leave it there, since one source still holds; fullscreen off
        // makes it 2.
        int changes = 0;
        inside(*app).on_quiet_changed = [&] { ++changes; };
        app->set_quiet_source(&QuietSources::screen_locked, true);
        QVERIFY(inside(*app).quiet);
        QCOMPARE(inside(*app).tray->toolTip(), "Jolking Dorvel: quiet, screen locked");
        app->set_quiet_source(&QuietSources::fullscreen_active, true);
        QCOMPARE(inside(*app).tray->toolTip(),
            "Jolking Dorvel: quiet, screen locked, fullscreen window");
        app->set_quiet_source(&QuietSources::screen_locked, false);
        QVERIFY(inside(*app).quiet);
        QCOMPARE(changes, 1); // still quiet: no call
        app->set_quiet_source(&QuietSources::fullscreen_active, false);
        QVERIFY(!inside(*app).quiet);
        QCOMPARE(changes, 2);
        QCOMPARE(inside(*app).tray->toolTip(), "Jolking Dorvel: chatting");
        app->toggle_mute();
        QCOMPARE(inside(*app).tray->toolTip(), "Jolking Dorvel: asleep");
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
        RunningApp app(std::nullopt, [&](Services &services) {
            if (!art)
                return;
            // app_file makes no folders, so this one has to exist first. Rows without art return
            // above and leave it absent.
            QVERIFY(QDir(services.base_dir).mkpath("icons/asleep"));
            // One arg() fills both places of %1, giving for example "icons/asleep/16x16.png".
            for (int size : { 16, 22, 32 })
                app_file(services.base_dir, QString("icons/asleep/%1x%1.png").arg(size),
                    png_of(asleep, size));
        });
        // The application's window icon serves as the awake icon, so it is set before the tray
        // icon is made.
        QApplication::setWindowIcon(QIcon(QPixmap::fromImage([&] {
            QImage image(16, 16, QImage::Format_ARGB32);
            image.fill(awake);
            return image;
        }())));
        inside(*app).tray = app->make_tray_icon();
        QCOMPARE(colour_of(inside(*app).tray->icon()), awake);
        app->toggle_mute();
        // Without the sleeping files the icon keeps the awake colour instead of turning blank.
        QCOMPARE(colour_of(inside(*app).tray->icon()), art ? asleep : awake);
        app->toggle_mute();
        QCOMPARE(colour_of(inside(*app).tray->icon()), awake);
        // Made while asleep, it starts asleep.
        app->toggle_mute();
        delete inside(*app).tray;
        inside(*app).tray = app->make_tray_icon();
        QCOMPARE(colour_of(inside(*app).tray->icon()), art ? asleep : awake);
        // The window icon belongs to the whole process and would otherwise carry over into later
        // tests.
        QApplication::setWindowIcon(QIcon());
    }
};

// Widgets need a full QApplication, which this main creates. The moc file is included below
// because classes with Q_OBJECT are defined in this source file.
QTEST_MAIN(TestTray)
#include "test_tray.moc"
