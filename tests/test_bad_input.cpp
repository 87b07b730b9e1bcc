// Awkward texts handed to the speech gate reach the speech tool as data, one argument each,
// exactly as split; none of them runs anything. Absurd texts and misbehaving speech tools cost a
// bounded time and leave a line in error.log.
#include "app/resources.h"
#include "behaviour/phrase_source.h"
#include "settings/settings_file.h"
#include "speech/text_bound.h"
#include "speech/tool_run.h"
#include "support/file_obstacles.h"
#include "support/running_app.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <algorithm>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// A stand-in speech tool that appends its last argument, NUL-terminated, to a file, run the
// way the real one is. It works in a folder of its own, which is also the current folder (where
// error.log goes) while it lives.
class RecordingTool
{
public:
    // then: what the tool does after recording, as shell commands.
    explicit RecordingTool(const QByteArray &then = {})
        : previous(QDir::currentPath())
    {
        QFile tool(path);
        if (!tool.open(QIODevice::WriteOnly))
            qFatal("cannot write the recording tool");
        tool.write("#!/bin/sh\nfor last; do :; done\nprintf '%s\\0' \"$last\" >> \"$0.log\"\n"
            + then + "\n");
        tool.close();
        tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir::setCurrent(dir.path());
    }
    ~RecordingTool() { QDir::setCurrent(previous); }

    // Makes the application speak through this tool, its time limit cut to at most `most`.
    std::function<void(Services &)> installer(std::chrono::milliseconds most = 600s) const
    {
        return [tool = path, most](Services &services) {
            services.run_speech_tool = [tool, most](const SpeechCommand &command,
                                           std::chrono::milliseconds limit) {
                return run_and_wait({ tool, command.arguments }, { std::min(limit, most), 100ms });
            };
        };
    }

    QStringList recorded() const
    {
        QStringList texts;
        for (const QByteArray &text : read(path + ".log").split('\0'))
            texts.append(QString::fromUtf8(text));
        texts.removeLast(); // after the last terminator
        return texts;
    }

    QString error_log() const { return QString::fromUtf8(read(dir.filePath("error.log"))); }

    const QString previous;
    QTemporaryDir dir;
    const QString path = dir.filePath("record-speech");

private:
    static QByteArray read(const QString &file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

// While it lives, standard error goes to a file; text() gives back what was written so far.
class StderrCapture
{
public:
    StderrCapture()
        : saved(::dup(STDERR_FILENO))
    {
        if (!file.open())
            qFatal("cannot open a file for standard error");
        ::dup2(file.handle(), STDERR_FILENO);
    }
    ~StderrCapture()
    {
        ::dup2(saved, STDERR_FILENO);
        ::close(saved);
    }
    StderrCapture(const StderrCapture &) = delete;
    StderrCapture &operator=(const StderrCapture &) = delete;

    QString text() const
    {
        QFile written(file.fileName());
        return written.open(QIODevice::ReadOnly) ? QString::fromUtf8(written.readAll()) : QString();
    }

private:
    QTemporaryFile file;
    int saved;
};

QStringList read_phrases(const QString &path)
{
    return load_phrase_file(path).phrases;
}

} // namespace

class TestBadInput : public QObject
{
    Q_OBJECT

private slots:
    void texts_reach_the_tool_unchanged_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("spoken");
        QTest::addColumn<QString>("logged");
        const QString marker = "/tmp/dorvel-should-not-exist";
        QTest::newRow("double quotes and backslashes")
            << "He said \"hi\" \\ \\\" bye" << QStringList { "He said \"hi\" \\ \\\" bye" }
            << QString();
        QTest::newRow("command substitution")
            << "$(touch " + marker + ")" << QStringList { "$(touch " + marker + ")" } << QString();
        QTest::newRow("backticks")
            << "`touch " + marker + "`" << QStringList { "`touch " + marker + "`" } << QString();
        QTest::newRow("leading dash")
            << "-w " + marker << QStringList { "-w " + marker } << QString();
        QTest::newRow("semicolons and pipes")
            << "a; touch " + marker + " | cat" << QStringList { "a; touch " + marker + " | cat" }
            << QString();
        QTest::newRow("right-to-left script")
            << QStringLiteral("\u05e9\u05dc\u05d5\u05dd \u0645\u0631\u062d\u0628\u0627")
            << QStringList { QStringLiteral(
                   "\u05e9\u05dc\u05d5\u05dd \u0645\u0631\u062d\u0628\u0627") }
            << QString();
        QTest::newRow("emoji and combining marks")
            << QStringLiteral("\U0001F600 e\u0301\u0302 \U0001F468\u200D\U0001F469")
            << QStringList { QStringLiteral("\U0001F600 e\u0301\u0302 \U0001F468\u200D\U0001F469") }
            << QString();
        QTest::newRow("only four stops") << "...." << QStringList { "." } << QString();
        // Far beyond what one utterance may hold: only its beginning is said, and the cut is
        // logged.
        const QString megabyte = QString("word ").repeated(200000);
        QTest::newRow("one megabyte") << megabyte << QStringList { bound_text(megabyte).text }
                                      << "Text of 1000000 characters cut to "
                + QString::number(bound_text(megabyte).text.size());
    }

    void texts_reach_the_tool_unchanged()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, spoken);
        QFETCH(QString, logged);
        const RecordingTool tool;
        RunningApp app(std::nullopt, tool.installer());
        app->say(text);
        QVERIFY(wait_until_quiet(*app.app, 20000));
        QCOMPARE(tool.recorded(), spoken);
        if (logged.isEmpty())
            QCOMPARE(tool.error_log(), QString());
        else
            QVERIFY2(tool.error_log().contains(logged), qPrintable(tool.error_log()));
        QVERIFY(!QFile::exists("/tmp/dorvel-should-not-exist"));
        QCOMPARE(app->history(), QStringList { bound_text(text).text });
    }

    void awkward_settings_files_change_nothing_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<qint64>("min");
        QTest::addColumn<qint64>("max");
        QTest::newRow("ten megabytes of digits")
            << "{\"min_interval\": " + QByteArray(10 << 20, '7') + ", \"max_interval\": 9}" << 20LL
            << 30LL;
        QTest::newRow("NUL inside")
            << QByteArray("{\"min_interval\": 5,") + '\0' + QByteArray(" \"max_interval\": 9}")
            << 20LL << 30LL;
        QTest::newRow("invalid UTF-8")
            << QByteArray("{\"min_interval\": 5, \"\xff\": 1}") << 20LL << 30LL;
        QTest::newRow("deep nesting") << "{\"a\": " + QByteArray(100000, '[') << 20LL << 30LL;
        QTest::newRow("sane file still read")
            << QByteArray("{\"min_interval\": 5, \"max_interval\": 9}") << 5LL << 9LL;
    }

    void awkward_settings_files_change_nothing()
    {
        QFETCH(QByteArray, file);
        QFETCH(qint64, min);
        QFETCH(qint64, max);
        const RecordingTool folder; // a current folder of its own: error.log names the file
        RunningApp app(std::nullopt, [&](Services &services) {
            QFile settings(services.base_dir + "/lumsettings.json");
            QVERIFY(settings.open(QIODevice::WriteOnly));
            settings.write(file);
        });
        QCOMPARE(inside(*app).min_interval.load(), min);
        QCOMPARE(inside(*app).max_interval.load(), max);
    }

    void awkward_phrase_files_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("phrases");
        QTest::addColumn<QString>("logged"); // after the file's path
        QByteArray junk;
        for (int i = 0; i < 4096; ++i)
            junk.append(char((i * 7919 + 13) % 256));
        // The junk opens with a carriage return, then 0xFC, which UTF-8 never uses.
        QTest::newRow("binary junk")
            << junk << QStringList { "I have nothing to say!" } << ": line 2 is not valid UTF-8\n";
        QTest::newRow("carriage returns only")
            << QByteArray("one\rtwo\r\rthree") << QStringList { "one", "two", "three" } << "";
        QTest::newRow("invalid UTF-8 on the last line")
            << QByteArray("fine\nalso fine\nbad \xc3\x28")
            << QStringList { "I have nothing to say!" } << ": line 3 is not valid UTF-8\n";
        QTest::newRow("one line of a megabyte")
            << QByteArray(1 << 20, 'x') << QStringList { QString(1 << 20, u'x') } << "";
    }

    void awkward_phrase_files()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, phrases);
        QFETCH(QString, logged);
        const RecordingTool tool; // a current folder of its own, for error.log
        std::optional<StderrCapture> standard_error(std::in_place);
        RunningApp app(file);
        const QString said = standard_error->text();
        standard_error.reset();
        QCOMPARE(inside(*app).phrases.to_list(), phrases);
        const QString expected = logged.isEmpty()
            ? QString()
            : "Cannot use the phrase file " + app.folder.file("phrases_v6.txt") + logged;
        QCOMPARE(tool.error_log(), expected);
        QCOMPARE(said, expected);
    }

    void files_that_do_not_count_are_reported_data()
    {
        // A file that is present but does not count leaves one line, on standard error and in
        // error.log, naming it and why; start-up goes on at once with the fallback or the
        // defaults. Nothing is waited on: not a FIFO, not an endless device.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("kind"); // "fifo", "zero" (a link to /dev/zero), "folder",
                                           // "huge" (1 MB and a byte), or else the file's text
        QTest::addColumn<QString>("why");
        const QString phrases = "phrases_v6.txt";
        const QString settings = "lumsettings.json";
        QTest::newRow("phrase file is a FIFO") << phrases << "fifo"
                                               << "it is not a regular file";
        QTest::newRow("phrase file is a link to /dev/zero") << phrases << "zero"
                                                            << "it is not a regular file";
        QTest::newRow("settings file is a FIFO") << settings << "fifo"
                                                 << "it is not a regular file";
        QTest::newRow("settings file is a link to /dev/zero") << settings << "zero"
                                                              << "it is not a regular file";
        QTest::newRow("settings file is a folder") << settings << "folder"
                                                   << "it is not a regular file";
        QTest::newRow("settings file over 1 MB") << settings << "huge"
                                                 << "it is larger than 1 MB";
        QTest::newRow("settings not JSON") << settings << "min = 5"
                                           << "it is not JSON";
        QTest::newRow("settings holding a list") << settings << "[1, 2]"
                                                 << "it does not hold a JSON object";
        QTest::newRow("settings nested too deep")
            << settings << "{\"a\": " + QString(2000, u'[') + QString(2000, u']') + "}"
            << "it nests deeper than 1024 levels";
        QTest::newRow("settings value not a whole number")
            << settings << "{\"min_interval\": 5, \"max_interval\": 2.5}"
            << "\"max_interval\" is not a whole number of at most 64 bits";
    }

    void files_that_do_not_count_are_reported()
    {
        QFETCH(QString, file);
        QFETCH(QString, kind);
        QFETCH(QString, why);
        const RecordingTool folder; // a current folder of its own, for error.log
        std::optional<StderrCapture> standard_error(std::in_place);
        QString path;
        std::optional<FifoWatch> watch;
        RunningApp app(std::nullopt, [&](Services &services) {
            path = resource_path(services.base_dir, qPrintable(file));
            QFile::remove(path);
            if (kind == "fifo") {
                QVERIFY(make_fifo(path));
                watch.emplace(std::vector { QFile::encodeName(path) });
            } else if (kind == "zero") {
                QVERIFY(QFile::link("/dev/zero", path));
            } else if (kind == "folder") {
                QVERIFY(QDir().mkdir(path));
            } else {
                QFile written(path);
                QVERIFY(written.open(QIODevice::WriteOnly));
                if (kind == "huge")
                    QVERIFY(written.resize((qint64(1) << 20) + 1)); // sparse: costs no disk
                else
                    written.write(kind.toUtf8());
            }
        });
        if (watch)
            QVERIFY2(watch->in_time(), "start-up waited on the FIFO");
        const QString said = standard_error->text();
        standard_error.reset();
        const QString line = QString("Cannot use the %1 file %2: %3\n")
                                 .arg(file == "phrases_v6.txt" ? "phrase" : "settings", path, why);
        QCOMPARE(said, line);
        QCOMPARE(folder.error_log(), line);
        QCOMPARE(inside(*app).phrases.to_list(),
            file == "phrases_v6.txt" ? QStringList { "I have nothing to say!" }
                                     : read_phrases(app.folder.file("phrases_v6.txt")));
        QCOMPARE(inside(*app).min_interval.load(), 20);
        QCOMPARE(inside(*app).max_interval.load(), 30);
        if (file == "lumsettings.json" && QFileInfo(path).isFile()) {
            // Nothing else changes: the next Save replaces it with a good file.
            app->save_settings();
            QCOMPARE(read_settings_file(path), (IntervalSettings { 20, 30 }));
        }
    }

    void images_that_are_fifos_are_refused_at_once()
    {
        const QTemporaryDir dir;
        const QString image = dir.filePath("0.png");
        const QString icon = window_icon_path(dir.path(), 16);
        QVERIFY(QDir().mkpath(QFileInfo(icon).absolutePath()));
        for (const QString &fifo : { image, double_size_path(image), icon })
            QVERIFY(make_fifo(fifo));
        FifoWatch watch({ QFile::encodeName(image), QFile::encodeName(double_size_path(image)),
            QFile::encodeName(icon) });
        QString failure;
        try {
            decode_image(image);
        } catch (const std::runtime_error &error) {
            failure = QString::fromUtf8(error.what());
        }
        // A double-size drawing or an icon that is no file is left out, as a bad one is.
        QImage plain(2, 2, QImage::Format_ARGB32);
        const QImage shown = sharpest_image(plain, image, 2);
        const QIcon icon_made = load_window_icon(dir.path());
        QVERIFY2(watch.in_time(), "an image was waited on");
        QCOMPARE(failure, image + ": it is not a regular file");
        QCOMPARE(shown.size(), plain.size());
        QVERIFY(icon_made.isNull());
    }

    void jolk_now_follows_the_phrase_file()
    {
        // Edited while the program runs: each pick says a whole line of the file as it is then.
        // Cut short in the middle of a page, it used to say the zeros past its new end.
        RunningApp app(QByteArray("Alpha one\nBravo two\n"));
        const QString path = app.folder.file("phrases_v6.txt");
        const auto jolk = [&](qint64 index) {
            app.world->next_int = index;
            app->show_lumse_now();
            const bool quiet = wait_until_quiet(*app.app);
            return quiet ? app.world->spoken_texts().value(app.world->spoken_texts().size() - 1)
                         : QString("(still speaking)");
        };
        QCOMPARE(jolk(1), QString("Bravo two"));
        QVERIFY(QFile::resize(path, 15));
        QCOMPARE(jolk(1), QString("Bravo"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("Charlie\nDelta four five six\n");
        }
        QCOMPARE(jolk(1), QString("Delta four five six"));
        QVERIFY(QFile::remove(path));
        QCOMPARE(jolk(0), QString("I have nothing to say!"));
    }

    void an_error_log_that_is_a_fifo_is_refused_at_once()
    {
        const RecordingTool folder; // the current folder, where error.log goes
        const QString log = folder.dir.filePath("error.log");
        QVERIFY(make_fifo(log));
        FifoWatch watch({ QFile::encodeName(log) });
        std::optional<StderrCapture> standard_error(std::in_place);
        RunningApp app;
        app.world->fail_speech_with("Cannot start the speech tool");
        app->say("One");
        const bool quiet = wait_until_quiet(*app.app, 10000);
        QVERIFY2(watch.in_time(), "the speech task waited on the FIFO");
        QVERIFY(quiet);
        const QString said = standard_error->text();
        standard_error.reset();
        QCOMPARE(said,
            QString("Jolking Dorvel: speech: cannot write error.log (it is not a regular file); "
                    "the line was: Cannot start the speech tool\n"));
    }

    void a_misbehaving_tool_leaves_a_line_per_segment_data()
    {
        QTest::addColumn<QByteArray>("then");
        QTest::addColumn<QString>("line");
        // The limit of 20 s cut to 0.3 s: a tool that never ends is stopped.
        QTest::newRow("never ends")
            << QByteArray("exec sleep 600") << "stopped: still running after 0.3 s";
        QTest::newRow("ignores the request to stop")
            << QByteArray("trap '' TERM; exec sleep 600")
            << "stopped: still running after 0.3 s, killed when it did not end";
        QTest::newRow("crashes") << QByteArray("kill -SEGV $$")
                                 << "failed: ended by signal 11 (Segmentation fault)";
        QTest::newRow("fails") << QByteArray("exit 1") << "failed: exit status 1";
    }

    void a_misbehaving_tool_leaves_a_line_per_segment()
    {
        QFETCH(QByteArray, then);
        QFETCH(QString, line);
        const RecordingTool tool(then);
        RunningApp app(std::nullopt, tool.installer(300ms));
        app->say("Hello... world");
        QVERIFY(wait_until_quiet(*app.app, 20000));
        // Both segments were tried, with their pauses, and the gate opened again.
        QCOMPARE(tool.recorded(), (QStringList { "Hello", "world" }));
        QCOMPARE(app.world->sleeps(), (std::vector { 0.8, 3.0, 0.8 }));
        const QString logged = "Speech tool " + tool.path + " " + line + "\n";
        QCOMPARE(tool.error_log(), logged + logged);
        app->say("again");
        QVERIFY(wait_until_quiet(*app.app, 20000));
        QCOMPARE(app->history(), (QStringList { "Hello... world", "again" }));
    }

    void absurd_texts_hold_the_gate_three_minutes_at_most_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("5000 full stops") << QString(5000, u'.');
        QTest::newRow("10 MB line") << QString("blah ").repeated(2 << 20);
        QTest::newRow("100 000 characters") << QString(100000, u'x');
    }

    void absurd_texts_hold_the_gate_three_minutes_at_most()
    {
        QFETCH(QString, text);
        const RecordingTool tool;
        RunningApp app(std::nullopt, tool.installer());
        say_from_task(*app.app, text);
        QVERIFY(wait_until_quiet(*app.app, 20000));
        // Only the kept beginning reaches the history, the bubble and the speech tool.
        const QString kept = app->history().value(0);
        QVERIFY(kept.size() <= MAX_TEXT_LENGTH);
        QVERIFY(kept.endsWith(QChar(0x2026)));
        QVERIFY(text.startsWith(kept.chopped(1)));
        QVERIFY(inside(*app).bubble->accessibleName().size() <= MAX_TEXT_LENGTH);
        double held = 0;
        for (const double pause : app.world->sleeps())
            held += pause;
        for (const QString &spoken : tool.recorded())
            held += planned_mouth_seconds(spoken.toUcs4().size());
        QVERIFY2(held <= GATE_BUDGET_SECONDS, qPrintable(QString::number(held)));
        QCOMPARE(tool.error_log(),
            QString("Text of %1 characters cut to %2: one utterance may last at most 3 minutes and "
                    "hold at most 1500 characters\n")
                .arg(text.size())
                .arg(kept.size()));
    }

    void a_hanging_tool_cannot_stretch_an_utterance_past_three_minutes()
    {
        const RecordingTool folder; // only for its error.log
        // The steady clock moves only as the speech task spends time: every call of the tool
        // hangs until the watchdog's limit and then takes its 2-second grace to end. The local
        // time is set back an hour at every look, which must neither stretch nor cut the time.
        auto spent_ms = std::make_shared<std::atomic<qint64>>(0);
        RunningApp app(std::nullopt, [spent_ms](Services &services) {
            services.steady_seconds = [spent_ms] { return double(*spent_ms) / 1000; };
            services.now = [start = services.now(), steps = std::make_shared<std::atomic<int>>()] {
                return start.addSecs(-3600 * ++*steps);
            };
            services.sleep = [record = services.sleep, spent_ms](double seconds) {
                record(seconds);
                *spent_ms += std::llround(seconds * 1000);
            };
            services.run_speech_tool
                = [record = services.run_speech_tool, spent_ms](
                      const SpeechCommand &command, std::chrono::milliseconds limit) {
                      record(command, limit);
                      *spent_ms += limit.count() + 2000;
                      return std::optional<QString>("stopped");
                  };
        });
        // Twenty pieces: 83 s as planned, over 8 minutes if every piece hung for good.
        const QString text = QString("Hi...").repeated(19) + "Hi";
        app->say(text);
        QVERIFY(wait_until_quiet(*app.app));
        QCOMPARE(app->history(), QStringList { text });
        QVERIFY2(*spent_ms <= 182000, qPrintable(QString::number(*spent_ms)));
        const qsizetype said = app.world->spoken_texts().size();
        QVERIFY(said > 0 && said < 20);
        QVERIFY2(folder.error_log().endsWith(
                     QString("Speech stopped after 3 minutes: %1 of 20 pieces of the text were "
                             "not said\n")
                         .arg(20 - said)),
            qPrintable(folder.error_log()));
    }

    void a_nul_is_logged_and_shown_but_not_spoken()
    {
        const RecordingTool tool;
        RunningApp app(std::nullopt, tool.installer());
        const QString text = QString("before") + QChar(0) + "after";
        app->say(text);
        QVERIFY(wait_until_quiet(*app.app));
        QVERIFY(tool.recorded().isEmpty());
        QCOMPARE(tool.error_log(),
            "Cannot start " + tool.path + ": an argument holds a NUL character\n");
        QCOMPARE(inside(*app).bubble->text(), text);
    }
};

QTEST_MAIN(TestBadInput)
#include "test_bad_input.moc"
