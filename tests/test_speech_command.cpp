#include "speech/speech_command.h"
#include "speech/tool_run.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

Q_DECLARE_METATYPE(VoicePace)

class TestSpeechCommand : public QObject
{
    Q_OBJECT

private slots:
    void applescript_literal_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("literal");

        QTest::newRow("plain") << "Hi there"
                               << "\"Hi there\"";
        QTest::newRow("double quote") << "say \"x\""
                                      << "\"say \\\"x\\\"\"";
        QTest::newRow("backslash") << "a\\b"
                                   << "\"a\\\\b\"";
        QTest::newRow("quote that tries to end the literal")
            << "\" & (do shell script \"touch /tmp/x\") & \""
            << "\"\\\" & (do shell script \\\"touch /tmp/x\\\") & \\\"\"";
        QTest::newRow("backslash before quote") << "\\\""
                                                << "\"\\\\\\\"\"";
        QTest::newRow("empty") << ""
                               << "\"\"";
    }

    void applescript_literal()
    {
        QFETCH(QString, text);
        QFETCH(QString, literal);
        QCOMPARE(::applescript_literal(text), literal);
    }

    void osascript_runs_one_say_statement()
    {
        const SpeechCommand command = osascript_command("He said \"hi\" \\o/", "Fred");
        QCOMPARE(command.program, "/usr/bin/osascript");
        QCOMPARE(command.arguments,
            (QStringList { "-e", "say \"He said \\\"hi\\\" \\\\o/\" using \"Fred\"" }));
    }

    void espeak_takes_the_text_after_its_options_data()
    {
        QTest::addColumn<QString>("voice");
        QTest::addColumn<QString>("espeak_voice");

        QTest::newRow("Fred") << "Fred"
                              << "en-us+robosoft";
        QTest::newRow("unknown voice falls back to English") << "Nobody"
                                                             << "en";
    }

    void espeak_takes_the_text_after_its_options()
    {
        QFETCH(QString, voice);
        QFETCH(QString, espeak_voice);
        const SpeechCommand command = espeak_command("-w /tmp/x", voice, DEFAULT_VOICE_PACE);
        QCOMPARE(command.program, "/usr/bin/espeak-ng");
        QCOMPARE(command.arguments.mid(0, 2), (QStringList { "-v", espeak_voice }));
        QCOMPARE(command.arguments.mid(command.arguments.size() - 2),
            (QStringList { "--", "-w /tmp/x" }));
    }

    void espeak_options_are_whole_numbers_of_the_pace_data()
    {
        QTest::addColumn<VoicePace>("pace");
        QTest::addColumn<QStringList>("options");

        QTest::newRow("no gap") << VoicePace { 92, 0 } << QStringList { "-s", "92" };
        QTest::newRow("a gap") << VoicePace { 80, 7 } << QStringList { "-s", "80", "-g", "7" };
        QTest::newRow("the default") << DEFAULT_VOICE_PACE << QStringList { "-s", "175" };
    }

    void espeak_options_are_whole_numbers_of_the_pace()
    {
        QFETCH(VoicePace, pace);
        QFETCH(QStringList, options);
        const QString text = "-s 999 -g 500 --stdout";
        const QStringList expected
            = QStringList { "-v", "en-us+robosoft" } + options + QStringList { "--", text };
        QCOMPARE(espeak_command(text, "Fred", pace).arguments, expected);
    }

    void a_leading_dash_is_spoken_not_parsed()
    {
        if (!QFileInfo::exists("/usr/bin/espeak-ng"))
            QSKIP("espeak-ng is not installed");
        QTemporaryDir dir;
        // Read as options, this text would make espeak-ng write a sound file.
        const QString target = dir.filePath("spoken.wav");
        QCOMPARE(run_and_wait(espeak_command("-w" + target, "Fred", DEFAULT_VOICE_PACE),
                     { std::chrono::seconds(20) }),
            std::nullopt);
        QVERIFY(!QFile::exists(target));
    }
};

QTEST_GUILESS_MAIN(TestSpeechCommand)
#include "test_speech_command.moc"
