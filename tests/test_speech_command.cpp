#include "speech/speech_command.h"
#include "speech/tool_run.h"
#include "speech/voice_pace.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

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
        const SpeechCommand command = espeak_command("-w /tmp/x", voice);
        QCOMPARE(command.program, "/usr/bin/espeak-ng");
        QCOMPARE(command.arguments.mid(0, 2), (QStringList { "-v", espeak_voice }));
        QCOMPARE(command.arguments.mid(command.arguments.size() - 2),
            (QStringList { "--", "-w /tmp/x" }));
    }

    void espeak_is_paced_to_the_mouth_data()
    {
        QTest::addColumn<QString>("segment");
        QTest::addColumn<int>("slowest");
        QTest::addColumn<int>("fastest");
        QTest::addColumn<bool>("gaps");

        // The mouth takes 0.09 s a character; the default speed (175) is about twice as fast.
        QTest::newRow("greeting") << "Hello there user!" << 81 << 174 << false;
        QTest::newRow("a long phrase")
            << "Ah, the sound of productivity. Or is that the fridge?" << 81 << 174 << false;
        QTest::newRow("one short word: as slow as allowed") << "Hi" << 80 << 80 << false;
        QTest::newRow("quoted short words: the gaps between them widen")
            << "'oh' 'no' 'oh'" << 80 << 80 << true;
        QTest::newRow("digits say more than they show") << "1234567" << 176 << 250 << false;
        QTest::newRow("options in the text stay text")
            << "-s 999 -g 500 --stdout" << 80 << 250 << false;
    }

    void espeak_is_paced_to_the_mouth()
    {
        QFETCH(QString, segment);
        QFETCH(int, slowest);
        QFETCH(int, fastest);
        QFETCH(bool, gaps);
        const QStringList arguments = espeak_command(segment, "Fred").arguments;
        // Options, then "--" and the text: nothing before "--" comes from the text but numbers.
        QCOMPARE(arguments.indexOf("--"), arguments.size() - 2);
        QCOMPARE(arguments.back(), segment);
        QCOMPARE(arguments.mid(0, 3), (QStringList { "-v", "en-us+robosoft", "-s" }));
        bool number = false;
        const int speed = arguments[3].toInt(&number);
        QVERIFY(number);
        QVERIFY2(speed >= slowest && speed <= fastest, qPrintable(arguments[3]));
        QCOMPARE(arguments.size(), gaps ? 8 : 6);
        if (gaps) {
            QCOMPARE(arguments[4], "-g");
            QVERIFY(arguments[5].toInt() > 0);
        }
    }

    void the_voice_is_expected_to_end_with_the_mouth_data()
    {
        QTest::addColumn<QString>("segment");
        QTest::newRow("greeting") << "Hello there user!";
        QTest::newRow("with a clause") << "Stretch your arms! I'll stretch mine, sort of.";
        QTest::newRow("capitals") << "NASA and the FBI met at the UN.";
    }

    void the_voice_is_expected_to_end_with_the_mouth()
    {
        QFETCH(QString, segment);
        const VoicePace pace = voice_pace(segment);
        QVERIFY(pace.words_per_minute > SLOWEST_WORDS_PER_MINUTE);
        QVERIFY(pace.words_per_minute < FASTEST_WORDS_PER_MINUTE);
        // Within one word a minute of the exact speed: a few hundredths of a second.
        QVERIFY(
            qAbs(predicted_voice_seconds(segment, pace.words_per_minute) - mouth_seconds(segment))
            < 0.05);
    }

    void a_longer_mouth_never_speeds_the_voice_up()
    {
        const QString segment = "You are doing better than you think.";
        VoicePace previous = voice_pace(segment, 0.1);
        QCOMPARE(previous.words_per_minute, FASTEST_WORDS_PER_MINUTE);
        for (double mouth = 0.2; mouth < 30; mouth += 0.1) {
            const VoicePace pace = voice_pace(segment, mouth);
            QVERIFY(pace.words_per_minute <= previous.words_per_minute);
            QVERIFY(pace.word_gap >= previous.word_gap);
            QVERIFY(pace.word_gap == 0 || pace.words_per_minute == SLOWEST_WORDS_PER_MINUTE);
            previous = pace;
        }
        QCOMPARE(previous.word_gap, WIDEST_WORD_GAP);
    }

    void voice_features_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("feature");
        QTest::addColumn<double>("count");

        QTest::newRow("vowels") << "Queue"
                                << "vowel" << 4.0;
        QTest::newRow("vowel runs, y included") << "Queue my toy"
                                                << "vowel_run" << 3.0;
        QTest::newRow("consonants, y included") << "Rhythm"
                                                << "consonant" << 6.0;
        QTest::newRow("letters of other alphabets") << "Ça va, Привет"
                                                    << "other_letter" << 7.0;
        QTest::newRow("words at any white space") << "one\u00a0two  three\n"
                                                  << "word" << 3.0;
        QTest::newRow("a clause mark before a space or the end") << "a, b;c d: e,"
                                                                 << "clause_break" << 3.0;
        QTest::newRow("a run of sentence marks inside, once") << "Stop!?! Wait. Go... now!"
                                                              << "sentence_break" << 3.0;
        QTest::newRow("a sentence mark at the end is no break") << "Go."
                                                                << "sentence_break" << 0.0;
        QTest::newRow("digits") << "Room 404, floor 7"
                                << "digit" << 4.0;
        QTest::newRow("capital words are spelled") << "NASA met the FBI, not I."
                                                   << "capitals" << 7.0;
        QTest::newRow("symbols") << "a/b + c*d (e)"
                                 << "symbol" << 5.0;
        QTest::newRow("a hyphen is named between digits, not inside a word") << "to-do 555-0199 -x"
                                                                             << "symbol" << 2.0;
    }

    void voice_features()
    {
        QFETCH(QString, text);
        QFETCH(QString, feature);
        QFETCH(double, count);
        const auto name = std::find(
            VOICE_FEATURE_NAMES.begin(), VOICE_FEATURE_NAMES.end(), feature.toStdString());
        QVERIFY(name != VOICE_FEATURE_NAMES.end());
        QCOMPARE(::voice_features(text)[std::size_t(name - VOICE_FEATURE_NAMES.begin())], count);
    }

    void a_leading_dash_is_spoken_not_parsed()
    {
        if (!QFileInfo::exists("/usr/bin/espeak-ng"))
            QSKIP("espeak-ng is not installed");
        QTemporaryDir dir;
        // Read as options, this text would make espeak-ng write a sound file.
        const QString target = dir.filePath("spoken.wav");
        QCOMPARE(run_and_wait(espeak_command("-w" + target, "Fred"), { std::chrono::seconds(20) }),
            std::nullopt);
        QVERIFY(!QFile::exists(target));
    }
};

QTEST_GUILESS_MAIN(TestSpeechCommand)
#include "test_speech_command.moc"
