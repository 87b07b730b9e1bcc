/*
 * Feeds typed text to parse_typed_integer, which gives a qint64 or nullopt. One table lists texts
 * with the value they must yield, the other texts that must yield nothing. Together they fix the
 * grammar: blanks around the number, at most one sign directly before the digits, decimal digits
 * of several scripts, and single underscores between digits only.
 */
#include "settings/settings_file.h"

#include <QTest>

#include <limits>

using namespace Qt::StringLiterals;

class TestTypedInteger : public QObject
{
    Q_OBJECT

private slots:
    void accepts_data();
    void accepts();
    void rejects_data();
    void rejects();
};

void TestTypedInteger::accepts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("expected");

    // Both ends of the range must parse exactly; the rejecting table holds the values one step
    // beyond each.
    constexpr qint64 highest = std::numeric_limits<qint64>::max();
    constexpr qint64 lowest = std::numeric_limits<qint64>::min();
    QTest::newRow("plain") << u"45"_s << qint64(45);
    QTest::newRow("spaces_around") << u" 45 "_s << qint64(45);
    QTest::newRow("tab_and_line_feed_around") << u"\t45\n"_s << qint64(45);
    QTest::newRow("no_break_and_ideographic_space") << u"\u00A045\u3000"_s << qint64(45);
    QTest::newRow("plus_and_leading_zeros") << u"+007"_s << qint64(7);
    QTest::newRow("negative") << u"-12"_s << qint64(-12);
    QTest::newRow("minus_zero") << u"-0"_s << qint64(0);
    QTest::newRow("underscore_between_digits") << u"1_000"_s << qint64(1000);
    QTest::newRow("underscores_in_several_places") << u"-1_2_3"_s << qint64(-123);
    QTest::newRow("arabic_indic_digits") << u"\u0664\u0665"_s << qint64(45);
    QTest::newRow("full_width_digits") << u"\uFF14\uFF15"_s << qint64(45);
    // Each of these digits takes two UTF-16 units, so reading the text one QChar at a time would
    // miss them.
    QTest::newRow("digits_outside_the_bmp") << u"\U0001D7D2\U0001D7D3"_s << qint64(45);
    // Longer than the 19 digits of the highest value, so overflow cannot be judged by length.
    QTest::newRow("many_leading_zeros") << u"0000000000000000000000042"_s << qint64(42);
    QTest::newRow("highest") << u"9223372036854775807"_s << highest;
    // Its magnitude is one more than the highest value, so it cannot be read as a positive qint64
    // and then negated.
    QTest::newRow("lowest") << u"-9223372036854775808"_s << lowest;
    QTest::newRow("lowest_with_underscores") << u"-9_223_372_036_854_775_808"_s << lowest;
}

void TestTypedInteger::accepts()
{
    QFETCH(QString, text);
    QFETCH(qint64, expected);

    const std::optional<qint64> value = parse_typed_integer(text);
    // A failure returns here, before the empty optional is dereferenced.
    QVERIFY(value.has_value());
    QCOMPARE(*value, expected);
}

void TestTypedInteger::rejects_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("empty") << u""_s;
    QTest::newRow("blank") << u"  "_s;
    QTest::newRow("fraction") << u"4.5"_s;
    QTest::newRow("space_after_sign") << u"- 5"_s;
    QTest::newRow("sign_alone") << u"+"_s;
    QTest::newRow("two_signs") << u"--5"_s;
    QTest::newRow("plus_minus") << u"+-5"_s;
    QTest::newRow("double_underscore") << u"1__0"_s;
    QTest::newRow("leading_underscore") << u"_1"_s;
    QTest::newRow("underscore_after_sign") << u"-_1"_s;
    QTest::newRow("trailing_underscore") << u"1_"_s;
    QTest::newRow("inner_space") << u"1 000"_s;
    QTest::newRow("trailing_letter") << u"12a"_s;
    // A superscript has a numeric value but is no decimal digit; the same goes for the Roman
    // numeral below.
    QTest::newRow("superscript_digit") << u"1\u00B2"_s;
    QTest::newRow("roman_numeral") << u"\u216B"_s;
    QTest::newRow("one_past_highest") << u"9223372036854775808"_s;
    QTest::newRow("one_below_lowest") << u"-9223372036854775809"_s;
    // Beyond even the unsigned 64-bit range.
    QTest::newRow("far_past_64_bits") << u"99999999999999999999"_s;
}

void TestTypedInteger::rejects()
{
    QFETCH(QString, text);

    QCOMPARE(parse_typed_integer(text), std::nullopt);
}

QTEST_GUILESS_MAIN(TestTypedInteger)
#include "test_typed_integer.moc"
