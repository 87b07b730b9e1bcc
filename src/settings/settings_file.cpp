/*
 * Turns the settings file's JSON into two optional intervals and back, and reads integers typed by
 * the user. read_settings_file() checks the size and hands the bytes to parse_settings(), which
 * accepts a text as a whole or refuses it with a reason. An empty reason is what tells success, or
 * a missing file, from a fault. write_settings_file() saves the text of format_settings(), which
 * uses the same two keys.
 */
#include "settings/settings_file.h"

#include "base/regular_file.h"
#include "base/save_file.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringView>
#include <QVariant>

#include <cmath>
#include <limits>

namespace {

// Qt's reader keeps a 64-bit integer exact; any other number is a double, which counts when it is
// whole and inside 64 bits: 1.0 and 2e1 count as 1 and 20.
std::optional<qint64> whole_number(const QJsonValue &value)
{
    if (const QVariant number = value.toVariant(); number.typeId() == QMetaType::LongLong)
        return number.toLongLong();
    const double real = value.toDouble();
    if (value.isDouble() && std::trunc(real) == real && std::abs(real) < 0x1p63)
        return qint64(real);
    return std::nullopt;
}

QString parse_fault(const QByteArray &bytes, const QJsonParseError &error)
{
    switch (error.error) {
    case QJsonParseError::GarbageAtEnd:
        // What precedes the garbage is parsed again alone: after an array, say, the missing object
        // is the fault to name, not the trailing text.
        if (!QJsonDocument::fromJson(bytes.left(error.offset)).isObject())
            return QStringLiteral("it does not hold a JSON object");
        // The offset counts from 0 and the message from 1: for "{} x" the offset is 3 and the
        // message says byte 4.
        return QStringLiteral("it holds trailing characters after the object, from byte %1")
            .arg(error.offset + 1);
    case QJsonParseError::DeepNesting:
        return QStringLiteral("it nests deeper than 1024 levels");
    case QJsonParseError::IllegalNumber: {
        // The reader stops past a number it cannot hold: one ending in a digit is out of range.
        qsizetype start = error.offset;
        // Walks back to the number's first character: 1e999 is found whole and ends in a digit, so
        // it is named as out of range, while 1e falls through to "it is not JSON".
        while (start > 0 && QByteArray("0123456789+-.eE").contains(bytes[start - 1]))
            --start;
        const QByteArray number = bytes.mid(start, error.offset - start);
        if (!number.isEmpty() && number.back() >= '0' && number.back() <= '9')
            return QStringLiteral("it holds a number out of range: ")
                + QString::fromLatin1(number.left(40));
        break;
    }
    default:
        break;
    }
    return QStringLiteral("it is not JSON");
}

} // namespace

std::optional<IntervalSettings> parse_settings(const QByteArray &bytes, QString *why)
{
    const auto refuse = [why](const QString &reason) -> std::optional<IntervalSettings> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    // Qt's reader skips a byte-order mark; the settings file must not begin with one.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return refuse(QStringLiteral("it begins with a byte-order mark"));
    if (bytes.trimmed().isEmpty())
        return refuse(QStringLiteral("it is empty"));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // This comes before the object check because a failed parse also leaves a document that is no
    // object, and its own reason would be lost.
    if (error.error != QJsonParseError::NoError)
        return refuse(parse_fault(bytes, error));
    if (!document.isObject())
        return refuse(QStringLiteral("it does not hold a JSON object"));
    // A key given twice counts with its last value, as Qt's reader keeps it.
    IntervalSettings settings;
    for (const auto &[key, target] :
        { std::pair { QLatin1String("min_interval"), &settings.min_interval },
            std::pair { QLatin1String("max_interval"), &settings.max_interval } }) {
        const QJsonValue value = document.object().value(key);
        // An absent key leaves its interval unset, but a key holding null is present and refused
        // below.
        if (value.isUndefined())
            continue;
        *target = whole_number(value);
        // One bad value refuses the whole text, even when the other interval was already read.
        if (!*target)
            return refuse(
                QStringLiteral("\"%1\" is not a whole number of at most 64 bits").arg(key));
    }
    if (why)
        why->clear();
    return settings;
}

std::optional<IntervalSettings> read_settings_file(const QString &path, QString *problem)
{
    const FileBytes file = read_regular_file(path, MAX_SETTINGS_FILE_SIZE);
    QString why = file.error;
    std::optional<IntervalSettings> settings;
    if (file.bytes.size() > MAX_SETTINGS_FILE_SIZE)
        why = QStringLiteral("it is larger than %1 MB").arg(MAX_SETTINGS_FILE_SIZE >> 20);
    else if (why.isEmpty() && !file.missing)
        settings = parse_settings(file.bytes, &why);
    // Written on every call, so a missing file or a success clears an older message.
    if (problem)
        *problem = why.isEmpty()
            ? QString()
            : QStringLiteral("Cannot use the settings file %1: %2").arg(path, why);
    return settings;
}

QByteArray format_settings(qint64 min_interval, qint64 max_interval)
{
    return "{\"min_interval\": " + QByteArray::number(min_interval)
        + ", \"max_interval\": " + QByteArray::number(max_interval) + '}';
}

void write_settings_file(const QString &path, qint64 min_interval, qint64 max_interval)
{
    save_file_atomically(
        path, format_settings(min_interval, max_interval), QStringLiteral("the settings"));
}

std::optional<qint64> parse_typed_integer(const QString &text)
{
    // Whole code points, so that a digit outside the 16-bit range is one element, not two
    // surrogates.
    const QList<uint> code_points = QStringView(text).trimmed().toUcs4();
    // value(0) gives 0 for an empty list, so empty text passes here and is refused after the loop
    // for having no digit.
    const bool negative = code_points.value(0) == '-';
    qsizetype at = negative || code_points.value(0) == '+' ? 1 : 0;
    // The magnitude is gathered unsigned so that the lowest value, one past the highest, fits.
    const quint64 limit = quint64(std::numeric_limits<qint64>::max()) + (negative ? 1 : 0);
    quint64 magnitude = 0;
    bool after_digit = false;
    for (; at < code_points.size(); ++at) {
        const char32_t c = code_points[at];
        // An underscore counts only straight after a digit: 1_000 is 1000, while _1 and 1__0 fail
        // the category check below and 1_ fails after the loop.
        if (c == '_' && after_digit) {
            after_digit = false;
            continue;
        }
        // digitValue() alone would also take superscripts and other numerals.
        if (QChar::category(c) != QChar::Number_DecimalDigit)
            return std::nullopt;
        const auto digit = quint64(QChar::digitValue(c));
        // Tests magnitude * 10 + digit > limit without overflowing. After 922337203685477580 a
        // positive number may end in 7 but not in 8, as (limit - 8) / 10 is one less than the
        // magnitude.
        if (magnitude > (limit - digit) / 10)
            return std::nullopt;
        magnitude = magnitude * 10 + digit;
        after_digit = true;
    }
    if (!after_digit)
        return std::nullopt;
    // Negated while unsigned, because the lowest value's magnitude, 2^63, does not fit a qint64.
    return negative ? qint64(0 - magnitude) : qint64(magnitude);
}
