/*
 * Checks how a text is turned into mouth shapes and how long each shape shows. The table-driven
 * tests run a text through plan_lipsync and compare two strings: the shapes joined by keys, and
 * the step lengths that millis works out from step_deadlines_ms. Others follow each shape back to
 * the letter it came from, pin the timing of one greeting in seconds and milliseconds, and look
 * characters up directly with shape_for.
 */
#include "speech/lipsync_plan.h"

#include <QTest>

namespace {

QString keys(const LipsyncPlan &plan)
{
    QStringList names;
    for (Shape shape : plan.phonemes)
        names.append(QString::fromLatin1(shape_key(shape)));
    return names.join(u' ');
}

// The deadlines count from the first shape, so a step is the gap between two neighbours: n + 1
// deadlines give n steps. With no deadlines the loop, which starts at 1, adds nothing and the
// string is empty.
QString millis(const LipsyncPlan &plan)
{
    QStringList steps;
    const std::vector<qint64> deadlines = step_deadlines_ms(plan);
    for (std::size_t step = 1; step < deadlines.size(); ++step)
        steps.append(QString::number(deadlines[step] - deadlines[step - 1]));
    return steps.join(u' ');
}

} // namespace

class TestLipsyncPlan : public QObject
{
    Q_OBJECT

private slots:
    // In these rows the steps stand in fixed proportion: mm 1, uh 1.5, oo 2, ee 2.25 and pause 0.
    // A short text shares out 750 ms: "BOW" has 1 + 2 + 2 + 1 = 6 parts of 125 ms.
    void plans_shapes_and_steps_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shapes");
        QTest::addColumn<QString>("steps_ms");

        QTest::newRow("greeting") << QStringLiteral("Hello there user!")
                                  << "uh uh uh uh oo mm mm uh uh uh uh mm uh uh uh uh pause mm"
                                  << "95 95 95 95 127 63 63 95 95 95 95 63 95 95 95 95 0 63";
        // 750 ms over 1.5 + 2.25 + 1 = 4.75 parts is 157.9 ms a part; each step drops its
        // fraction, so the three add up to 748.
        QTest::newRow("short text at the minimum time") << "Hi"
                                                        << "uh ee mm"
                                                        << "236 355 157";
        QTest::newRow("capitals as their lower case") << "BOW"
                                                      << "mm oo oo mm"
                                                      << "125 250 250 125";
        QTest::newRow("t and other letters close the mouth") << "tk"
                                                             << "mm mm mm"
                                                             << "250 250 250";
        QTest::newRow("punctuation pauses for no time") << "!?."
                                                        << "pause pause pause mm"
                                                        << "0 0 0 750";
        QTest::newRow("dotted capital I lowers to two characters")
            << QStringLiteral("\u0130") << "ee mm mm"
            << "397 176 176";
        QTest::newRow("ellipsis character is not a pause") << QStringLiteral("\u2026") << "mm mm"
                                                           << "375 375";
        QTest::newRow("accented vowel closes the mouth") << QStringLiteral("\u00e9") << "mm mm"
                                                         << "375 375";
        QTest::newRow("astral character counts once") << QStringLiteral("a\U0001F600") << "uh mm mm"
                                                      << "321 214 214";
        // Two spaces stand together before the o, yet b gets a single closing mm: no empty word
        // comes between them.
        QTest::newRow("words split at any white space")
            << QStringLiteral("a\u00a0b\u3000 o") << "uh mm mm mm oo mm"
            << "150 100 100 100 200 100";
        QTest::newRow("no words") << "   "
                                  << ""
                                  << "";
    }

    void plans_shapes_and_steps()
    {
        QFETCH(QString, text);
        const LipsyncPlan plan = plan_lipsync(text);
        QFETCH(QString, shapes);
        QFETCH(QString, steps_ms);
        QCOMPARE(keys(plan), shapes);
        QCOMPARE(millis(plan), steps_ms);
    }

    // The expected numbers are indices into the text in UTF-16 units, spaces included: in "Hi yo"
    // the y is 3 because the space holds 2.
    void each_shape_knows_its_letter_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<qsizetype>>("letters");

        // A word's closing mm belongs to its last letter.
        QTest::newRow("two words") << "Hi yo" << QList<qsizetype> { 0, 1, 1, 3, 4, 4 };
        QTest::newRow("dotted capital I: two shapes, one letter")
            << QStringLiteral("\u0130 a") << QList<qsizetype> { 0, 0, 0, 2, 2 };
        QTest::newRow("a character outside the basic plane takes two units")
            << QStringLiteral("\U0001F600 a") << QList<qsizetype> { 0, 0, 3, 3 };
        QTest::newRow("a lone surrogate takes one")
            << QString(QChar(0xD800)) + "a" << QList<qsizetype> { 0, 1, 1 };
    }

    void each_shape_knows_its_letter()
    {
        QFETCH(QString, text);
        QFETCH(QList<qsizetype>, letters);
        const LipsyncPlan plan = plan_lipsync(text);
        QCOMPARE(QList<qsizetype>(plan.letters.begin(), plan.letters.end()), letters);
    }

    void greeting_timing()
    {
        const LipsyncPlan plan = plan_lipsync(u"Hello there user!");
        // 17 characters, spaces and the exclamation mark included, at 0.06 s each make 1.02 s.
        QCOMPARE(plan.total_duration, 17 * 0.06);
        double sum = 0;
        for (double d : plan.durations)
            sum += d;
        // Adding doubles can round at each step, so the sum is held to a tolerance rather than to
        // equality.
        QVERIFY(qAbs(sum - 1.02) < 1e-9);
        // The last shape's time is up 1.519 s after the first shape shows.
        QCOMPARE(step_deadlines_ms(plan).back(), 1519);
        QCOMPARE(step_deadlines_ms(plan).size(), plan.phonemes.size() + 1);
    }

    void lookup_follows_table_order()
    {
        // "e" stands under uh and ee, "a" under uh and ah: the first row wins.
        QCOMPARE(shape_for(U'e'), Shape::uh);
        QCOMPARE(shape_for(U'a'), Shape::uh);
        QCOMPARE(shape_for(U'y'), Shape::ee);
        QCOMPARE(shape_for(U'w'), Shape::oo);
        QCOMPARE(shape_for(U'f'), Shape::mm);
        // Entries longer than one character never match a single character.
        for (char32_t c = 0; c < 0x3000; ++c) {
            const Shape shape = shape_for(c);
            QVERIFY(shape != Shape::ah && shape != Shape::th);
        }
    }
};

QTEST_GUILESS_MAIN(TestLipsyncPlan)
#include "test_lipsync_plan.moc"
