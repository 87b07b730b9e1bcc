// What one text may cost: the planned time it keeps the speech gate closed, and its length.
#include "speech/lipsync_plan.h"
#include "speech/text_bound.h"

#include <QTest>

namespace {

// The gate time as the speech task spends it, piece by piece, from the splitter and the plan.
double gate_seconds_by_the_speech_task(const QString &text)
{
    // Summed here from the splitter and the plan, without planned_gate_seconds, so that a mistake
    // in that function cannot appear on both sides of the comparison.
    const QStringList segments = split_segments(text);
    double seconds = 0;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const QString segment = segments[i].trimmed();
        // A piece that is blank once trimmed adds neither speech nor a tail pause, yet the gap
        // after it still counts.
        if (!segment.isEmpty())
            seconds += 1.5 * plan_lipsync(segment).total_duration + tail_pause_seconds(segment);
        // Gaps lie only between pieces: three pieces cost two gaps.
        if (i < segments.size() - 1)
            seconds += SEGMENT_GAP_SECONDS;
    }
    return seconds;
}

// One UTF-16 unit long, so chopped(1) takes off exactly this mark. It also uses up one character
// of the length limit.
const QString ELLIPSIS = QStringLiteral("\u2026");

} // namespace

class TestTextBound : public QObject
{
    Q_OBJECT

private slots:
    void planned_gate_time_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("greeting") << "Hello there user!";
        QTest::newRow("two pieces") << "Hello... world";
        QTest::newRow("leading pause") << "...Hi";
        QTest::newRow("four stops") << "Hi....there";
        QTest::newRow("trailing single stop") << "Hi....";
        QTest::newRow("pause alone") << "...";
        QTest::newRow("stops broken by spaces") << "a . .. ... .... b";
        QTest::newRow("spaces only") << "   \t ";
        // trimmed() strips U+00A0 as white space too, so the planned time has to treat it the same
        // way to agree.
        QTest::newRow("no-break spaces around a piece") << "\u00a0 Hi \u00a0...\u00a0there\u00a0";
        QTest::newRow("twenty words") << QString("w ").repeated(20);
        QTest::newRow("astral characters") << "\U0001F600\U0001F600 ... \U0001F600";
        QTest::newRow("single ellipsis character") << "wait\u2026 no pause";
    }

    void planned_gate_time()
    {
        QFETCH(QString, text);
        // QCOMPARE allows doubles a tiny relative difference, so sums added in another order still
        // match. Against zero only an exact zero passes.
        QCOMPARE(planned_gate_seconds(text), gate_seconds_by_the_speech_task(text));
    }

    void ordinary_texts_are_kept_whole_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("phrase") << "Did you know that... I am a cartoon?";
        QTest::newRow("at the length limit") << QString(MAX_TEXT_LENGTH, u'x');
        // Each of these characters takes two UTF-16 units, so size() is twice the limit: the text
        // stays whole only if code points are counted.
        QTest::newRow("astral characters count once")
            << QString("\U0001F600").repeated(MAX_TEXT_LENGTH);
        QTest::newRow("fifty-nine pauses") << QString("...").repeated(59);
    }

    void ordinary_texts_are_kept_whole()
    {
        QFETCH(QString, text);
        const BoundedText bounded = bound_text(text);
        QCOMPARE(bounded.text, text);
        QVERIFY(!bounded.cut);
    }

    void absurd_texts_are_cut_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected"); // empty: checked by the rules alone

        // The cut keeps 59 whole pauses and two loose stops, 59 * 3 + 2 = 179. One more stop would
        // complete a sixtieth pause.
        QTest::newRow("5000 full stops") << QString(5000, u'.') << QString(179, u'.') + ELLIPSIS;
        QTest::newRow("10 MB line without spaces")
            << QString(10 << 20, u'x') << QString(MAX_TEXT_LENGTH - 1, u'x') + ELLIPSIS;
        QTest::newRow("100 000 characters of words") << QString("word ").repeated(20000) << "";
        QTest::newRow("one-letter words: time binds first") << QString("a ").repeated(50000) << "";
        // There is no word to keep, so the mark stands alone. The kept part is then empty and the
        // white space check is skipped.
        QTest::newRow("10 MB of spaces") << QString(10 << 20, u' ') << ELLIPSIS;
        QTest::newRow("a pause in every word") << QString("Hi... ").repeated(20000) << "";
        // The "…" then makes a piece of its own, which must fit too.
        QTest::newRow("cut right after a pause")
            << QString(20, u'z') + "...y..." + QString("x...").repeated(100) << "";
        // 3 + (MAX_TEXT_LENGTH - 2) is one over the limit. The long word cannot stay, so the cut
        // falls back to the end of "ab" and drops the space too.
        QTest::newRow("one length past the limit")
            << "ab " + QString(MAX_TEXT_LENGTH - 2, u'x') << "ab" + ELLIPSIS;
    }

    void absurd_texts_are_cut()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const BoundedText bounded = bound_text(text);
        QVERIFY(bounded.cut);
        if (!expected.isEmpty())
            QCOMPARE(bounded.text, expected);
        QVERIFY(bounded.text.endsWith(ELLIPSIS));
        const QString kept = bounded.text.chopped(1);
        // The kept part must be an unchanged prefix, which also makes its size the index of the
        // first dropped character.
        QVERIFY(text.startsWith(kept));
        // The mark counts towards the limit as well.
        QVERIFY(bounded.text.toUcs4().size() <= MAX_TEXT_LENGTH);
        const double seconds = gate_seconds_by_the_speech_task(bounded.text);
        QVERIFY2(seconds <= GATE_BUDGET_SECONDS, qPrintable(QString::number(seconds)));
        // Cut after a whole word: what follows the kept part is white space.
        if (text.contains(u' ') && !kept.isEmpty())
            QVERIFY(text[kept.size()].isSpace());
        // Not cut much shorter than the bounds allow, where the cut is not given exactly.
        if (expected.isEmpty())
            QVERIFY2(seconds > GATE_BUDGET_SECONDS - 10 || kept.size() > MAX_TEXT_LENGTH - 10,
                qPrintable(QString("%1 s, %2 characters").arg(seconds).arg(kept.size())));
    }
};

QTEST_GUILESS_MAIN(TestTextBound)
#include "test_text_bound.moc"
