/*
 * Drives a running application through the actions on its character widget and checks the speech
 * commands that come of it. A test picks an entry with choose(), speaks through say_from_task(),
 * waits for quiet, then compares the voice and amplitude options of the commands recorded in the
 * test world. Tests that need a kept choice or a log pass UserFolder::places() to RunningApp, so
 * voice.json and error.log lie in a temporary folder. That folder is declared before the
 * application, since the function from places() holds a pointer to it.
 */
#include "support/running_app.h"

#include <QAction>
#include <QFile>
#include <QMainWindow>
#include <QMenu>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

QAction *action_named(const QList<QAction *> &actions, const QString &label)
{
    for (QAction *action : actions) {
        // The " (" keeps a short code from matching a longer one: "de" finds "de" or "de (...)",
        // but not "den". The first match wins.
        if (action->text() == label || action->text().startsWith(label + " ("))
            return action;
    }
    return nullptr;
}

QWidget *character(const JolkingDorvel &app)
{
    return inside(app).root->centralWidget();
}

QMenu *submenu(const QList<QAction *> &actions, const QString &label)
{
    QAction *action = action_named(actions, label);
    // Null both when no entry has the label and when the entry opens no submenu.
    return action != nullptr ? action->menu() : nullptr;
}

// The Voice menu's Language submenu, opened once, so that espeak-ng's languages are in it.
QMenu *languages(const JolkingDorvel &app)
{
    QMenu *menu = submenu(submenu(character(app)->actions(), "Voice")->actions(), "Language");
    // Emitting the signal by hand runs whatever is connected to it without putting a popup on the
    // screen.
    emit menu->aboutToShow();
    return menu;
}

// An empty `where` means the entry lies in the Voice menu itself, as "Dorvel's Own Voice" does;
// "Language" goes through languages() so that its entries exist before the search.
void choose(const JolkingDorvel &app, const QString &where, const QString &label)
{
    QMenu *voice = submenu(character(app)->actions(), "Voice");
    QMenu *menu = where.isEmpty() ? voice
        : where == "Language"     ? languages(app)
                                  : submenu(voice->actions(), where);
    QAction *action = action_named(menu->actions(), label);
    // On failure this leaves choose() before the null action is triggered, but the calling test
    // runs on, already marked as failed.
    QVERIFY2(action != nullptr, qPrintable(label));
    action->trigger();
}

// The -v and -a options of a command, "-" for none.
QString voice_of(const SpeechCommand &command)
{
    const QStringList &arguments = command.arguments;
    const qsizetype amplitude = arguments.indexOf("-a");
    // The value is the argument after its option: "-v", "de+robosoft", "-a", "160" gives
    // "de+robosoft 160". Without "-a" the index is -1 and the result ends in "-".
    return arguments.value(arguments.indexOf("-v") + 1) + ' '
        + (amplitude >= 0 ? arguments.value(amplitude + 1) : "-");
}

QStringList voices_of(const std::vector<SpeechCommand> &commands)
{
    QStringList voices;
    for (const SpeechCommand &command : commands)
        voices << voice_of(command);
    return voices;
}

QByteArray file_bytes(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, so comparing a log with QByteArray() also
    // passes when no log was ever made.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The user's folders of a test: voice.json and error.log.
struct UserFolder
{
    QTemporaryDir dir;
    QString voice_file() const { return dir.filePath("jolking-dorvel/voice.json"); }
    QString error_log() const { return dir.filePath("error.log"); }
    std::function<void(Services &)> places() const
    {
        return [this](Services &services) {
            services.voice_file = voice_file();
            services.places.error_log = error_log();
        };
    }
};

bool have_espeak_ng()
{
    return QFile::exists("/usr/bin/espeak-ng");
}

} // namespace

class TestVoiceMenu : public QObject
{
    Q_OBJECT

private slots:
    void the_character_has_the_trays_menu()
    {
        RunningApp app;
        QWidget *content = character(*app);
        QCOMPARE(content->contextMenuPolicy(), Qt::ActionsContextMenu);
        QStringList labels;
        for (const QAction *action : content->actions())
            labels << (action->isSeparator() ? "-" : action->text());
        QCOMPARE(labels,
            (QStringList { "Jolk Now", "Announce Time", "Go to sleep Dorvel!", "-", "Edit Phrases…",
                "Voice" }));
        // One set of actions: the tray's are the same objects, and the Special menu's own.
        QCOMPARE(app->make_tray_menu()->actions().mid(0, 6), content->actions());
        // Pointers are compared, so an entry with the same text but an object of its own would
        // fail.
        QCOMPARE(content->actions().at(0), inside(*app).special_menu->actions().at(0));
    }

    // The choice is copied as each segment starts: one made while a segment speaks is heard
    // from the next, and it is kept for the first run after a new start.
    void a_choice_applies_from_the_next_segment_and_is_kept()
    {
        if (!have_espeak_ng())
            QSKIP("espeak-ng is not installed");
        UserFolder user;
        {
            RunningApp app(std::nullopt, user.places());
            // Held speech keeps the first segment speaking while the choices are made. The wait
            // for one command matters: a choice made before that segment started would change its
            // voice too.
            app.world->hold_speech();
            say_from_task(*app, "One... two... three");
            QVERIFY(QTest::qWaitFor([&] { return app.world->commands().size() == 1; }));
            choose(*app, "Language", "de");
            choose(*app, "Volume", "Loud");
            app.world->release_speech();
            QVERIFY(wait_until_quiet(*app));
            QCOMPARE(voices_of(app.world->commands()),
                (QStringList { "en-us+robosoft -", "de+robosoft 160", "de+robosoft 160" }));
            // The voice is measured as it will speak.
            QCOMPARE(voice_of(app.world->measured().back()), "de+robosoft 160");
        }
        // The first application is gone by now and nothing is chosen in this one, so "de" and 160
        // can come only from the folder both share.
        RunningApp again(std::nullopt, user.places());
        say_from_task(*again, "Hallo");
        QVERIFY(wait_until_quiet(*again));
        QCOMPARE(voices_of(again.world->commands()), QStringList { "de+robosoft 160" });
        QVERIFY(action_named(languages(*again)->actions(), "de")->isChecked());
        QVERIFY(!action_named(languages(*again)->actions(), "en-us")->isChecked());
        // The character's own voice again, the volume kept.
        choose(*again, "", "Dorvel's Own Voice");
        QVERIFY(!action_named(languages(*again)->actions(), "de")->isChecked());
        say_from_task(*again, "Hello");
        QVERIFY(wait_until_quiet(*again));
        // Going back to the character's voice replaces the language alone; the amplitude of 160
        // chosen in the first application is still there.
        QCOMPARE(voice_of(again.world->commands().back()), "en-us+robosoft 160");
        QCOMPARE(file_bytes(user.error_log()), QByteArray());
    }

    void the_desktop_voice_is_not_measured()
    {
        if (QStandardPaths::findExecutable("spd-say").isEmpty())
            QSKIP("spd-say is not installed: the entry is not shown");
        UserFolder user;
        RunningApp app(std::nullopt, user.places());
        choose(*app, "", "Desktop Voice");
        say_from_task(*app, "Hello... there");
        QVERIFY(wait_until_quiet(*app));
        // Two segments give two commands, which shows that the empty list of measurements below is
        // not due to nothing having been spoken.
        QCOMPARE(app.world->commands().size(), std::size_t(2));
        QVERIFY(app.world->commands().front().program.endsWith("/spd-say"));
        QVERIFY(app.world->measured().empty());
    }

    void a_kept_choice_that_cannot_be_used_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("told"); // in error.log; empty: nothing

        QTest::newRow("none kept") << QByteArray() << "";
        QTest::newRow("damaged") << QByteArray("{\"language\": ") << "is not used";
        QTest::newRow("an unknown voice")
            << QByteArray(R"({"language": "de+whisper"})") << "unknown voice \"de+whisper\"";
    }

    void a_kept_choice_that_cannot_be_used()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, told);
        UserFolder user;
        // With no bytes the file is not made at all, so "none kept" tests a missing file, not an
        // empty one.
        if (!bytes.isEmpty()) {
            QVERIFY(QDir(user.dir.path()).mkpath("jolking-dorvel"));
            QFile file(user.voice_file());
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The file is closed as this block ends, which flushes the bytes before the
            // application reads them.
            file.write(bytes);
        }
        RunningApp app(std::nullopt, user.places());
        say_from_task(*app, "Hello");
        QVERIFY(wait_until_quiet(*app));
        QCOMPARE(voices_of(app.world->commands()), QStringList { "en-us+robosoft -" });
        const QString log = QString::fromUtf8(file_bytes(user.error_log()));
        // The count carries the "none kept" row, because any log contains an empty string.
        QCOMPARE(log.count(u'\n'), told.isEmpty() ? 0 : 1);
        QVERIFY2(log.contains(told), qPrintable(log));
    }

    // A voice espeak-ng does not know fails each run with a line of its own, and the next
    // segment tries it again.
    void a_voice_that_fails_is_tried_again()
    {
        UserFolder user;
        QVERIFY(QDir(user.dir.path()).mkpath("jolking-dorvel"));
        QFile file(user.voice_file());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Unlike "de+whisper" above, "xx" passes the check of the kept file and reaches the
        // command, so the failure comes when it is spoken.
        file.write(R"({"language": "xx"})");
        // `file` lives until the test ends, so it is closed by hand; otherwise the text could
        // still be in its buffer when the application starts.
        file.close();
        RunningApp app(std::nullopt, user.places());
        app.world->fail_speech_with("Speech tool /usr/bin/espeak-ng failed: exit status 1");
        say_from_task(*app, "One... two");
        QVERIFY(wait_until_quiet(*app));
        QCOMPARE(
            voices_of(app.world->commands()), (QStringList { "xx+robosoft -", "xx+robosoft -" }));
        // One line for each of the two segments: a repeated failure is neither merged with the
        // first nor left out.
        QCOMPARE(file_bytes(user.error_log()),
            QByteArray("Speech tool /usr/bin/espeak-ng failed: exit status 1\n").repeated(2));
    }
};

QTEST_MAIN(TestVoiceMenu)
#include "test_voice_menu.moc"
