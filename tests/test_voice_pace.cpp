// Choosing the voice's pace from measured lengths: a proportional step when it is short, a
// second measurement to correct a long one, the word gap only past the slowest speed, the
// clamps, and the default pace whenever a measurement fails.
#include "speech/speech_command.h"
#include "support/fixture.h"

#include <QTest>

#include <cmath>
#include <vector>

namespace {

// A made-up espeak-ng: a part that does not change with the speed, a part that lasts `per_word`
// seconds at 175 words a minute and stretches with the time per word, and for every gap
// between words a jump once any gap is set, then `gap_unit` a unit.
struct FakeVoice
{
    double fixed = 0;
    double per_word = 0;
    double gap_jump = 0;
    double gap_unit = 0;
    int gaps = 0;

    double seconds(VoicePace pace) const
    {
        const double gap = pace.word_gap > 0 ? gaps * (gap_jump + gap_unit * pace.word_gap) : 0;
        return fixed + per_word * 175.0 / pace.words_per_minute + gap;
    }
};

} // namespace

Q_DECLARE_METATYPE(VoicePace)

class TestVoicePace : public QObject
{
    Q_OBJECT

private slots:
    void chosen_from_the_measured_length_data()
    {
        QTest::addColumn<QString>("segment");
        QTest::addColumn<double>("mouth");
        QTest::addColumn<double>("fixed");
        QTest::addColumn<double>("per_word");
        QTest::addColumn<double>("gap_jump");
        QTest::addColumn<VoicePace>("pace");
        QTest::addColumn<int>("measurements");

        // 1.75 s at 100 for a 1.6 s mouth: 109.4 words a minute, close enough to take at once.
        QTest::newRow("a small step is proportional")
            << "Hello there" << 1.6 << 0.0 << 1.0 << 0.0 << VoicePace { 109, 0 } << 1;
        QTest::newRow("exactly the first trial")
            << "Hello there" << 1.75 << 0.0 << 1.0 << 0.0 << VoicePace { 100, 0 } << 1;
        // 3.13 s at 100; in proportion 260, where the voice lasts 1.51 s, not 1.2: the line
        // through both measurements gives 375, where it lasts exactly 1.2 s.
        QTest::newRow("a large step is measured again and corrected")
            << "Call 555-0199" << 1.2 << 0.5 << 1.5 << 0.0 << VoicePace { 375, 0 } << 2;
        QTest::newRow("a large step down as well")
            << "Hello there" << 2.15 << 0.0 << 1.0 << 0.0 << VoicePace { 81, 0 } << 2;
        QTest::newRow("never faster than 450")
            << "1234567" << 0.75 << 0.0 << 5.0 << 0.0 << VoicePace { 450, 0 } << 2;
        QTest::newRow("one word too short even at the slowest has no gap to widen")
            << "Hi" << 0.75 << 0.0 << 0.2 << 0.0 << VoicePace { 80, 0 } << 1;
        // In proportion 78, but this voice lengthens more than in proportion: 80 lasts 1.89 s,
        // and the line through both gives 81.
        QTest::newRow("below the slowest in proportion, but not when measured")
            << "oh no oh" << 1.85 << -0.3 << 1.0 << 0.0 << VoicePace { 81, 0 } << 2;
        // 1.09 s at 80 for a 2 s mouth across two gaps: a first guess of 21 units overshoots
        // (2.35 s), and the line from no gap gives 15 units, where it lasts 1.99 s.
        QTest::newRow("the gap takes up what the slowest speed cannot")
            << "oh no oh" << 2.0 << 0.0 << 0.5 << 0.0 << VoicePace { 80, 15 } << 3;
        QTest::newRow("the gap's first jump is taken into account")
            << "oh no oh" << 2.0 << 0.0 << 0.5 << 0.1 << VoicePace { 80, 13 } << 3;
        QTest::newRow("never a gap wider than 60")
            << "oh no oh" << 10.0 << 0.0 << 0.5 << 0.0 << VoicePace { 80, 60 } << 3;
    }

    void chosen_from_the_measured_length()
    {
        QFETCH(QString, segment);
        QFETCH(double, mouth);
        QFETCH(double, fixed);
        QFETCH(double, per_word);
        QFETCH(double, gap_jump);
        QFETCH(VoicePace, pace);
        QFETCH(int, measurements);
        const FakeVoice voice { fixed, per_word, gap_jump, 0.03, int(segment.count(u' ')) };
        std::vector<VoicePace> tried;
        const VoicePace chosen = choose_voice_pace(segment, mouth, [&](VoicePace trial) {
            tried.push_back(trial);
            return std::optional(voice.seconds(trial));
        });
        QCOMPARE(chosen.words_per_minute, pace.words_per_minute);
        QCOMPARE(chosen.word_gap, pace.word_gap);
        QCOMPARE(int(tried.size()), measurements);
        QCOMPARE(tried.front(), (VoicePace { FIRST_TRIAL_WORDS_PER_MINUTE, 0 }));
        // Where no clamp holds it back, the voice ends within a tenth of a second of the mouth.
        if (pace.words_per_minute != FASTEST_WORDS_PER_MINUTE && pace.word_gap != WIDEST_WORD_GAP
            && segment.contains(u' '))
            QVERIFY2(std::abs(voice.seconds(chosen) - mouth) < 0.1,
                qPrintable(QString::number(voice.seconds(chosen))));
    }

    void any_failed_measurement_gives_the_default_pace_data()
    {
        QTest::addColumn<QString>("segment");
        QTest::addColumn<double>("mouth");
        QTest::addColumn<int>("failing");
        QTest::addColumn<double>("failed_value"); // < 0: nothing measured

        QTest::newRow("the first fails") << "Hello there" << 2.0 << 0 << -1.0;
        QTest::newRow("the first is silent") << "Hello there" << 2.0 << 0 << 0.0;
        QTest::newRow("the correction fails") << "Call 555-0199" << 0.75 << 1 << -1.0;
        QTest::newRow("the slowest speed's measurement fails") << "oh no oh" << 5.0 << 1 << -1.0;
        QTest::newRow("the gap's measurement fails") << "oh no oh" << 5.0 << 2 << -1.0;
    }

    void any_failed_measurement_gives_the_default_pace()
    {
        QFETCH(QString, segment);
        QFETCH(double, mouth);
        QFETCH(int, failing);
        QFETCH(double, failed_value);
        int calls = 0;
        const VoicePace chosen
            = choose_voice_pace(segment, mouth, [&](VoicePace) -> std::optional<double> {
                  if (calls++ == failing)
                      return failed_value < 0 ? std::nullopt : std::optional(failed_value);
                  return 1.5;
              });
        QCOMPARE(calls, failing + 1);
        QCOMPARE(chosen, DEFAULT_VOICE_PACE);
    }

    void the_command_measured_is_the_command_spoken()
    {
#ifdef Q_OS_MACOS
        QSKIP("the macOS voice keeps its own pace and is not measured");
#endif
        const QString text = "-s 999 -g 500 --stdout";
        std::vector<SpeechCommand> measured;
        const SpeechCommand spoken
            = speech_command(text, QStringLiteral("Fred"), {}, [&](const SpeechCommand &c) {
                  measured.push_back(c);
                  return std::optional(fake_voice_seconds(c));
              });
        QVERIFY(!measured.empty());
        for (const SpeechCommand &trial : measured) {
            QCOMPARE(trial.program, spoken.program);
            QCOMPARE(trial.arguments.mid(0, 3), spoken.arguments.mid(0, 3));
            QCOMPARE(trial.arguments.mid(trial.arguments.size() - 2), (QStringList { "--", text }));
        }
        // The text's own options stay text; only whole numbers come before "--".
        QCOMPARE(spoken.arguments.indexOf("--"), spoken.arguments.size() - 2);
        for (const QString &option : spoken.arguments.mid(0, spoken.arguments.size() - 2))
            QVERIFY(QStringList({ "-v", "en-us+robosoft", "-s", "-g" }).contains(option)
                || option.toInt() > 0);
    }
};

QTEST_GUILESS_MAIN(TestVoicePace)
#include "test_voice_pace.moc"
