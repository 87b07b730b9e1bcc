// Awkward texts handed to the speech gate reach the speech tool as data, one argument each,
// exactly as split; none of them runs anything.
#include "support/running_app.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <optional>

#include <unistd.h>

namespace {

// A stand-in speech tool that appends its last argument, NUL-terminated, to a file, run the
// way the real one is. It works in a folder of its own, which is also the current folder (where
// error.log goes) while it lives.
class RecordingTool
{
public:
    RecordingTool()
        : previous(QDir::currentPath())
    {
        QFile tool(path);
        if (!tool.open(QIODevice::WriteOnly))
            qFatal("cannot write the recording tool");
        tool.write("#!/bin/sh\nfor last; do :; done\nprintf '%s\\0' \"$last\" >> \"$0.log\"\n");
        tool.close();
        tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir::setCurrent(dir.path());
    }
    ~RecordingTool() { QDir::setCurrent(previous); }

    // Makes the application speak through this tool.
    std::function<void(Services &)> installer() const
    {
        return [tool = path](Services &services) {
            services.run_speech_tool = [tool](const SpeechCommand &command) {
                return run_and_wait({ tool, command.arguments });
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
        // Far beyond what one argument may hold: the tool cannot start, and that is logged.
        QTest::newRow("one megabyte")
            << QString("word ").repeated(200000) << QStringList {} << "Argument list too long";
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
        QCOMPARE(app->history(), QStringList { text });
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
        RunningApp app(std::nullopt, [&](Services &services) {
            QFile settings(services.base_dir + "/lumsettings.json");
            QVERIFY(settings.open(QIODevice::WriteOnly));
            settings.write(file);
        });
        QCOMPARE(app->min_interval.load(), min);
        QCOMPARE(app->max_interval.load(), max);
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
        QCOMPARE(app->phrases.to_list(), phrases);
        const QString expected = logged.isEmpty()
            ? QString()
            : "Cannot use the phrase file " + app.folder.file("phrases_v6.txt") + logged;
        QCOMPARE(tool.error_log(), expected);
        QCOMPARE(said, expected);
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
        QCOMPARE(app->bubble->text(), text);
    }
};

QTEST_MAIN(TestBadInput)
#include "test_bad_input.moc"
