/*
 * Checks how settings turn into JSON bytes and back: which bytes parse_settings accepts, the
 * reason it gives for refusing the others, the exact text of format_settings, and reading a path
 * where no file exists. The cases are tables, and a Parsed value carries the expected result. Its
 * outer optional is empty when the whole input is refused, while each inner one is empty when just
 * that member is absent. Some inputs are built with format_settings, so a change to the written
 * form also shows up in the parsing tables and in the byte positions of the messages.
 */
#include "settings/settings_file.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <limits>

using namespace Qt::StringLiterals;

using Parsed = std::optional<IntervalSettings>;
// Table columns can only hold types known to Qt's meta-type system; addColumn and QFETCH need this
// for Parsed.
Q_DECLARE_METATYPE(Parsed)

char *toString(const Parsed &parsed)
{
    // The outer optional is tested first, since an empty one has no members to show. A refused
    // input thus prints differently from "{absent, absent}", which is an accepted empty object.
    if (!parsed)
        return qstrdup("does not count");
    const auto show
        = [](std::optional<qint64> v) { return v ? QByteArray::number(*v) : QByteArray("absent"); };
    // QCOMPARE releases this text with delete[], so it must come from qstrdup and not point into
    // the temporary QByteArray. A value with only a minimum of 5 prints as "{5, absent}".
    return qstrdup("{" + show(parsed->min_interval) + ", " + show(parsed->max_interval) + "}");
}

namespace {

constexpr qint64 HIGHEST = std::numeric_limits<qint64>::max();
constexpr qint64 LOWEST = std::numeric_limits<qint64>::min();

Parsed both(qint64 min_interval, qint64 max_interval)
{
    return IntervalSettings { min_interval, max_interval };
}

// The maximum is left absent, which does not compare equal to a maximum of 0.
Parsed min_only(qint64 min_interval)
{
    return IntervalSettings { min_interval, std::nullopt };
}

} // namespace

class TestSettingsFile : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void parse_data();
    void parse();
    void why_a_file_does_not_count_data();
    void why_a_file_does_not_count();
    void format_data();
    void format();
    void read_missing_file();
};

// Qt Test calls this before each row, which renews the pattern, as it lasts for one run of a test
// function. The single dot matches a warning with at least one character of text.
void TestSettingsFile::init()
{
    // Reading and writing are silent; failures travel as return values and exceptions.
    QTest::failOnWarning(QRegularExpression(u"."_s));
}

void TestSettingsFile::parse_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Parsed>("expected");

    // Streaming a bare std::nullopt into a row would not match the column's type, so the refusal
    // is given the type Parsed here.
    const Parsed no = std::nullopt;
    const auto with_min
        = [](const QByteArray &value) { return "{\"min_interval\": " + value + "}"; };

    QTest::newRow("written_form") << format_settings(20, 30) << both(20, 30);
    QTest::newRow("white_space_around_and_inside")
        << QByteArray(" \t\r\n{ \"max_interval\" :\n30 ,\"min_interval\":20 }\n ") << both(20, 30);
    QTest::newRow("other_members_ignored")
        << QByteArray(R"({"name": "x\"y\\", "min_interval": 5, "list": [1.5, "s", null, {}],)"
                      R"( "max_interval": 6, "flag": true})")
        << both(5, 6);
    // Only members of the outermost object count: the inner 99 does not replace 7, and the inner
    // string under "min_interval" does not spoil the input.
    QTest::newRow("nested_keys_not_read")
        << QByteArray(R"({"max_interval": 7, "inner": {"max_interval": 99, "min_interval": "x"}})")
        << Parsed(IntervalSettings { std::nullopt, 7 });
    QTest::newRow("empty_object") << QByteArray("{}") << Parsed(IntervalSettings {});
    QTest::newRow("only_min") << with_min("5") << min_only(5);
    QTest::newRow("duplicate_last_wins")
        << QByteArray(R"({"min_interval": 1, "max_interval": 2, "min_interval": 3})") << both(3, 2);
    // A repeated key is judged by its last value alone, so the string before the 4 does no harm.
    // The row "duplicate_last_not_number" has the reverse order and is refused.
    QTest::newRow("duplicate_last_is_number")
        << QByteArray(R"({"min_interval": "x", "min_interval": 4})") << min_only(4);
    QTest::newRow("escaped_key") << QByteArray(R"({"min\u005finterval": 4})") << min_only(4);
    QTest::newRow("negative") << with_min("-5") << min_only(-5);
    QTest::newRow("point_zero") << with_min("1.0") << min_only(1);
    QTest::newRow("exponent") << with_min("2e1") << min_only(20);
    QTest::newRow("fraction_with_exponent") << with_min("1.5E+1") << min_only(15);
    // Zero stays a whole number under any exponent, whereas 1e-5 further down is a fraction and is
    // refused.
    QTest::newRow("zero_with_exponent") << with_min("0.0e-999") << min_only(0);
    QTest::newRow("minus_zero") << with_min("-0") << min_only(0);
    // This is 2 to the power 53, plus 1, which a double cannot hold: read through one it would
    // come back as 9007199254740992. The digits must reach the 64-bit integer without that detour.
    QTest::newRow("past_2_pow_53") << with_min("9007199254740993") << min_only(9007199254740993);
    QTest::newRow("highest") << with_min("9223372036854775807") << min_only(HIGHEST);
    QTest::newRow("lowest") << with_min("-9223372036854775808") << min_only(LOWEST);
    QTest::newRow("huge_number_in_ignored_member")
        << QByteArray(R"({"other": 99999999999999999999, "min_interval": 1})") << min_only(1);

    QTest::newRow("empty") << QByteArray() << no;
    QTest::newRow("blank") << QByteArray(" \n") << no;
    QTest::newRow("byte_order_mark") << "\xEF\xBB\xBF" + format_settings(20, 30) << no;
    QTest::newRow("top_level_list") << QByteArray("[{\"min_interval\": 5}]") << no;
    QTest::newRow("top_level_number") << QByteArray("5") << no;
    QTest::newRow("not_json") << QByteArray("min_interval = 5") << no;
    QTest::newRow("unterminated") << QByteArray("{\"min_interval\": 5") << no;
    QTest::newRow("text_after_object") << format_settings(1, 2) + " x" << no;
    QTest::newRow("invalid_utf8_in_ignored_member")
        << QByteArray("{\"name\": \"\xFF\", \"min_interval\": 5}") << no;
    // These three bytes follow the UTF-8 bit pattern but give U+D800, half of a surrogate pair,
    // which UTF-8 does not allow. As with the byte above, one bad string in an unread member
    // refuses the whole input.
    QTest::newRow("utf8_encoded_surrogate")
        << QByteArray("{\"name\": \"\xED\xA0\x80\", \"min_interval\": 5}") << no;
    // Deep inside a member that is not read, the text must still be JSON.
    QTest::newRow("bad_literal_deep_in_ignored_member")
        << QByteArray(R"({"other": {"x": [1, {"y": nul}]}, "min_interval": 5})") << no;
    QTest::newRow("leading_zero_deep_in_ignored_member")
        << QByteArray(R"({"other": [[01]], "min_interval": 5})") << no;
    QTest::newRow("bracket_after_object") << QByteArray("{}]") << no;
    QTest::newRow("second_object") << QByteArray("{} {}") << no;
    QTest::newRow("leading_zero") << with_min("007") << no;
    QTest::newRow("string_value") << with_min("\"5\"") << no;
    QTest::newRow("null_value") << with_min("null") << no;
    QTest::newRow("object_value") << with_min("{}") << no;
    QTest::newRow("fraction") << with_min("4.5") << no;
    QTest::newRow("small_exponent") << with_min("1e-5") << no;
    QTest::newRow("exponent_past_64_bits") << with_min("1e20") << no;
    QTest::newRow("digits_past_64_bits") << with_min("99999999999999999999") << no;
    QTest::newRow("one_past_highest") << with_min("9223372036854775808") << no;
    // The exponent itself does not fit in 64 bits, so code that adds it up digit by digit must
    // cope with overflow before it can judge the value.
    QTest::newRow("huge_exponent") << with_min("1e99999999999999999999") << no;
    // There is no partial result: one bad member refuses the input, although the minimum of 5 is
    // fine by itself.
    QTest::newRow("bad_max_spoils_good_min")
        << QByteArray(R"({"min_interval": 5, "max_interval": 4.5})") << no;
    QTest::newRow("duplicate_last_not_number")
        << QByteArray(R"({"min_interval": 4, "min_interval": "x"})") << no;
    QTest::newRow("unclosed_deep_nesting") << QByteArray(100000, '[') << no;
    // Every bracket is closed, so depth is the only thing wrong here. A reader that called itself
    // once per bracket without a limit could run out of stack.
    QTest::newRow("closed_deep_nesting")
        << "{\"other\": " + QByteArray(100000, '[') + QByteArray(100000, ']') + "}" << no;
}

void TestSettingsFile::parse()
{
    QFETCH(QByteArray, bytes);
    QFETCH(Parsed, expected);

    QCOMPARE(parse_settings(bytes), expected);
}

void TestSettingsFile::why_a_file_does_not_count_data()
{
    // The line names the fault itself, not the first thing the reader tripped on.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("why");

    const auto with_min
        = [](const QByteArray &value) { return "{\"min_interval\": " + value + "}"; };
    QTest::newRow("byte_order_mark")
        << "\xEF\xBB\xBF" + format_settings(20, 30) << u"it begins with a byte-order mark"_s;
    QTest::newRow("empty") << QByteArray() << u"it is empty"_s;
    QTest::newRow("blank") << QByteArray(" \n") << u"it is empty"_s;
    QTest::newRow("not_json") << QByteArray("min_interval = 5") << u"it is not JSON"_s;
    QTest::newRow("unterminated") << QByteArray("{\"min_interval\": 5") << u"it is not JSON"_s;
    QTest::newRow("top_level_list")
        << QByteArray("[{\"min_interval\": 5}]") << u"it does not hold a JSON object"_s;
    QTest::newRow("top_level_number") << QByteArray("5") << u"it is not JSON"_s;
    QTest::newRow("list_then_junk") << QByteArray("[1] x") << u"it does not hold a JSON object"_s;
    // Positions count from 1 and point at the first character that is not white space. The object
    // takes 38 bytes and the space is byte 39, so the x is byte 40.
    QTest::newRow("word_after_object") << format_settings(1, 2) + " x"
                                       << u"it holds trailing characters after the object, "
                                          "from byte 40"_s;
    QTest::newRow("second_object")
        << QByteArray("{} {}") << u"it holds trailing characters after the object, from byte 4"_s;
    QTest::newRow("bracket_after_object")
        << QByteArray("{}]") << u"it holds trailing characters after the object, from byte 3"_s;
    // The brace at byte 8 is inside a string and does not end the object. The real end is byte 10,
    // which puts the x at byte 12.
    QTest::newRow("brace_in_string_then_junk") << QByteArray(
        R"({"a": "}"} x)") << u"it holds trailing characters after the object, from byte 12"_s;
    // Both faults: the object's own is named.
    QTest::newRow("bad_object_then_junk") << QByteArray("{\"a\": tru} x") << u"it is not JSON"_s;
    // Well-formed JSON, but past the largest double, about 1.8e308. The row with 1e20 fits a
    // double and fails later, as too big for 64 bits, so it gets another message that names the
    // member.
    QTest::newRow("number_past_a_double")
        << with_min("1e400") << u"it holds a number out of range: 1e400"_s;
    QTest::newRow("number_below_a_double")
        << with_min("1e-400") << u"it holds a number out of range: 1e-400"_s;
    QTest::newRow("sign_alone") << with_min("-") << u"it is not JSON"_s;
    // The range of a double applies to unread members too, and the message repeats the number as
    // written, with its sign and exponent.
    QTest::newRow("negative_number_past_a_double_in_ignored_member") << QByteArray(
        R"({"other": [-2.5E+999]})") << u"it holds a number out of range: -2.5E+999"_s;
    QTest::newRow("leading_zero_is_not_out_of_range") << with_min("007") << u"it is not JSON"_s;
    QTest::newRow("whole_past_64_bits")
        << with_min("1e20") << u"\"min_interval\" is not a whole number of at most 64 bits"_s;
    QTest::newRow("fraction") << QByteArray(R"({"min_interval": 5, "max_interval": 2.5})")
                              << u"\"max_interval\" is not a whole number of at most 64 bits"_s;
    QTest::newRow("nested_too_deep") << "{\"a\": " + QByteArray(2000, '[') + QByteArray(2000, ']')
            + "}" << u"it nests deeper than 1024 levels"_s;
}

void TestSettingsFile::why_a_file_does_not_count()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, why);

    QString said;
    // The second argument receives the reason. The refusal is checked first, because the sentence
    // has meaning only for input that was refused.
    QCOMPARE(parse_settings(bytes, &said), std::nullopt);
    QCOMPARE(said, why);
}

void TestSettingsFile::format_data()
{
    QTest::addColumn<qint64>("min_interval");
    QTest::addColumn<qint64>("max_interval");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("usual") << qint64(20) << qint64(30)
                           << QByteArray(R"({"min_interval": 20, "max_interval": 30})");
    QTest::newRow("zero_and_negative")
        << qint64(0) << qint64(-7) << QByteArray(R"({"min_interval": 0, "max_interval": -7})");
    // Both ends of the 64-bit range must come out with all their digits, with no exponent and no
    // rounding.
    QTest::newRow("limits")
        << LOWEST << HIGHEST
        << QByteArray(
               R"({"min_interval": -9223372036854775808, "max_interval": 9223372036854775807})");
}

void TestSettingsFile::format()
{
    QFETCH(qint64, min_interval);
    QFETCH(qint64, max_interval);
    QFETCH(QByteArray, expected);

    QCOMPARE(format_settings(min_interval, max_interval), expected);
    // Parsing the expected text closes the circle: what is written must be accepted again with the
    // same two numbers, the 64-bit limits included.
    QCOMPARE(parse_settings(expected), both(min_interval, max_interval));
}

void TestSettingsFile::read_missing_file()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    // A fresh temporary folder is empty, so the path names no file. The result is the same empty
    // optional as for refused bytes, not an exception.
    QCOMPARE(read_settings_file(dir.filePath(u"settings.json"_s)), std::nullopt);
}

QTEST_GUILESS_MAIN(TestSettingsFile)
#include "test_settings_file.moc"
