/*
 * Pins down the program and arguments that a text to be spoken turns into, for osascript,
 * espeak-ng and spd-say. A slot whose name ends in _data fills a table, and Qt Test runs the slot
 * of the same name without the ending once per row. The table tests compare argument lists and
 * start no tool; the last test runs the real espeak-ng to see the same rule hold there. What ties
 * them together is that the text stays one argument, or one quoted literal, whatever characters it
 * holds.
 */
#include "speech/speech_command.h"
#include "speech/tool_run.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

// Lets the type travel in a QVariant, which is how a test table stores a value and QFETCH gets it
// back.
Q_DECLARE_METATYPE(VoicePace)
Q_DECLARE_METATYPE(VoiceChoice)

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
        // Two characters become six: the backslash and the quote each gain a backslash, and a
        // quote goes at both ends. Escaping quotes first and backslashes second would escape the
        // added backslash again.
        QTest::newRow("backslash before quote") << "\\\""
                                                << "\"\\\\\\\"\"";
        QTest::newRow("empty") << ""
                               << "\"\"";
    }

    void applescript_literal()
    {
        QFETCH(QString, text);
        QFETCH(QString, literal);
        // The leading :: picks the free function; inside the class the bare name means this slot.
        QCOMPARE(::applescript_literal(text), literal);
    }

    void osascript_runs_one_say_statement()
    {
        const SpeechCommand command = osascript_command("He said \"hi\" \\o/", "Fred");
        QCOMPARE(command.program, "/usr/bin/osascript");
        // The outer parentheses keep the preprocessor from taking the commas between the braces as
        // further macro arguments.
        QCOMPARE(command.arguments,
            (QStringList { "-e", "say \"He said \\\"hi\\\" \\\\o/\" using \"Fred\"" }));
    }

    void the_command_for_each_choice_data()
    {
        QTest::addColumn<VoiceChoice>("choice");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("options");

        const QStringList spd_say { "--wait", "-P", "notification", "-N", "jolking-dorvel" };
        QTest::newRow("the character's own voice")
            << VoiceChoice {} << "/usr/bin/espeak-ng"
            << QStringList { "-v", "en-us+robosoft", "-s", "175" };
        QTest::newRow("a language keeps the robot variant")
            << VoiceChoice { "de" } << "/usr/bin/espeak-ng"
            << QStringList { "-v", "de+robosoft", "-s", "175" };
        // Without a volume there is no -a option, as in the rows above; 160 adds "-a", "160" after
        // the pace.
        QTest::newRow("loud") << VoiceChoice { "", 160 } << "/usr/bin/espeak-ng"
                              << QStringList { "-v", "en-us+robosoft", "-s", "175", "-a", "160" };
        QTest::newRow("soft, in French")
            << VoiceChoice { "fr-fr", 60 } << "/usr/bin/espeak-ng"
            << QStringList { "-v", "fr-fr+robosoft", "-s", "175", "-a", "60" };
        QTest::newRow("the desktop voice, whatever the language and volume")
            << VoiceChoice { "de", 160, true } << "spd-say" << spd_say;
    }

    // Every measuring run is the command to be spoken at a trial pace; the desktop voice is not
    // measured. The text is always last, after "--", however much it looks like options.
    void the_command_for_each_choice()
    {
        QFETCH(VoiceChoice, choice);
        QFETCH(QString, program);
        QFETCH(QStringList, options);
#ifdef Q_OS_MACOS
        QSKIP("macOS speaks through osascript whatever the choice");
#endif
        const QString text = "-a 200 -v xx --stdout";
        std::vector<SpeechCommand> measured;
        const SpeechCommand command
            = speech_command(text, QStringLiteral("Fred"), choice, [&](const SpeechCommand &c) {
                  measured.push_back(c);
                  return std::nullopt; // the default pace
              });
        QVERIFY2(command.program.endsWith(program), qPrintable(command.program));
        QCOMPARE(command.arguments, options + QStringList({ "--", text }));
        // The nullopt answer ends the measuring after one trial, so a second entry here would mean
        // that a failed run was tried again.
        QCOMPARE(measured.size(), std::size_t(choice.desktop ? 0 : 1));
        for (SpeechCommand trial : measured) {
            // In -v, en-us+robosoft, -s, pace, --, text the -s is at index 2, so index 3 is
            // overwritten. The text is a single argument and cannot be mistaken for -s. Once the
            // pace is levelled, the trial must match the spoken command in everything else.
            trial.arguments[trial.arguments.indexOf("-s") + 1] = "175";
            QCOMPARE(trial, command);
        }
    }

    void espeak_options_are_whole_numbers_of_the_pace_data()
    {
        QTest::addColumn<VoicePace>("pace");
        QTest::addColumn<QStringList>("options");

        // A gap of 0 leaves -g out altogether instead of passing a zero.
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
        QCOMPARE(espeak_command(text, {}, pace).arguments, expected);
    }

    void a_leading_dash_is_spoken_not_parsed()
    {
        if (!QFileInfo::exists("/usr/bin/espeak-ng"))
            QSKIP("espeak-ng is not installed");
        QTemporaryDir dir;
        // Read as options, this text would make espeak-ng write a sound file.
        const QString target = dir.filePath("spoken.wav");
        QCOMPARE(run_and_wait(espeak_command("-w" + target, {}, DEFAULT_VOICE_PACE),
                     { std::chrono::seconds(20) }),
            std::nullopt);
        QVERIFY(!QFile::exists(target));
    }
};

// These tests need no window, so a plain core application is enough. The moc file is included
// below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestSpeechCommand)
#include "test_speech_command.moc"
