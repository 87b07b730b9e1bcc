#include "settings/settings_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
#include <stdexcept>

namespace {

const QString MIN_KEY = QStringLiteral("min_interval");
const QString MAX_KEY = QStringLiteral("max_interval");

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

qsizetype skip_digits(QByteArrayView text, qsizetype at)
{
    while (at < text.size() && is_digit(text[at]))
        ++at;
    return at;
}

// -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
bool is_json_number(QByteArrayView text)
{
    qsizetype at = text.startsWith('-') ? 1 : 0;
    if (at == text.size() || !is_digit(text[at]))
        return false;
    at = text[at] == '0' ? at + 1 : skip_digits(text, at);
    if (at < text.size() && text[at] == '.') {
        const qsizetype digits = at + 1;
        at = skip_digits(text, digits);
        if (at == digits)
            return false;
    }
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-'))
            ++at;
        const qsizetype digits = at;
        at = skip_digits(text, digits);
        if (at == digits)
            return false;
    }
    return at == text.size();
}

// The index just past the closing quote of the string opening at `at`, or -1 for what Qt lets
// through but JSON forbids: raw control characters and unknown escapes.
qsizetype string_end(QByteArrayView text, qsizetype at)
{
    for (++at; at < text.size(); ++at) {
        const auto c = static_cast<unsigned char>(text[at]);
        if (c == '"')
            return at + 1;
        if (c < 0x20)
            return -1;
        if (c == '\\') {
            ++at;
            if (at == text.size() || !QByteArrayView("\"\\/bfnrtu").contains(text[at]))
                return -1;
        }
    }
    return -1;
}

QString decode_key(QByteArrayView token)
{
    // The token is a string Qt has already read once, escapes and all.
    return QJsonDocument::fromJson('[' + token.toByteArray() + ']').array().first().toString();
}

// Qt reads numbers with a fraction or an exponent through a double, which rounds: it gives
// -9223372036854775809 as the lowest 64-bit value and 4.0000000000000000001 as 4. So a document
// Qt has accepted is scanned once more, to reject the forms JSON forbids and to keep the exact
// text of every number that is a member value of the top-level object, by key, the last one
// winning.
std::optional<QHash<QString, QByteArrayView>> top_level_numbers(QByteArrayView text)
{
    QHash<QString, QByteArrayView> numbers;
    int depth = 0;
    bool want_key = false;
    QByteArrayView key;
    qsizetype at = 0;
    while (at < text.size()) {
        const char c = text[at];
        if (c == '"') {
            const qsizetype end = string_end(text, at);
            if (end < 0)
                return std::nullopt;
            if (depth == 1 && want_key)
                key = text.sliced(at, end - at);
            want_key = false;
            at = end;
        } else if (c == '-' || c == '.' || is_digit(c)) {
            qsizetype end = at;
            while (end < text.size() && QByteArrayView("0123456789+-.eE").contains(text[end]))
                ++end;
            const QByteArrayView number = text.sliced(at, end - at);
            if (!is_json_number(number))
                return std::nullopt;
            if (depth == 1)
                numbers.insert(decode_key(key), number);
            at = end;
        } else {
            if (c == '{' || c == '[')
                ++depth;
            else if (c == '}' || c == ']')
                --depth;
            if (QByteArrayView("{}[],:").contains(c))
                want_key = depth == 1 && (c == '{' || c == ',');
            ++at;
        }
    }
    return numbers;
}

// Whole by value: 1.0, 2e1 and -0 count as 1, 20 and 0. The digits are shifted by the exponent
// as text, so nothing is rounded.
std::optional<qint64> whole_number(QByteArrayView number)
{
    if (!is_json_number(number))
        return std::nullopt;
    const bool negative = number.startsWith('-');
    if (negative)
        number = number.sliced(1);
    qsizetype e = number.indexOf('e');
    if (e < 0)
        e = number.indexOf('E');
    qint64 exponent = 0;
    QByteArrayView mantissa = number;
    if (e >= 0) {
        mantissa = number.first(e);
        QByteArrayView exponent_digits = number.sliced(e + 1);
        const bool exponent_negative = exponent_digits.startsWith('-');
        if (exponent_negative || exponent_digits.startsWith('+'))
            exponent_digits = exponent_digits.sliced(1);
        // Saturating keeps a huge exponent huge without overflow.
        for (const char c : exponent_digits)
            exponent = std::min<qint64>(exponent * 10 + (c - '0'), qint64(1) << 40);
        if (exponent_negative)
            exponent = -exponent;
    }
    QByteArray digits = mantissa.toByteArray();
    if (const qsizetype point = digits.indexOf('.'); point >= 0) {
        exponent -= digits.size() - point - 1;
        digits.remove(point, 1);
    }
    const auto first
        = std::find_if(digits.cbegin(), digits.cend(), [](char c) { return c != '0'; });
    if (first == digits.cend())
        return 0;
    digits.remove(0, first - digits.cbegin());
    while (digits.endsWith('0')) {
        digits.chop(1);
        ++exponent;
    }
    if (exponent < 0 || digits.size() + exponent > 19)
        return std::nullopt;
    digits.append(QByteArray(exponent, '0'));
    if (negative)
        digits.prepend('-');
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

} // namespace

std::optional<IntervalSettings> parse_settings(const QByteArray &bytes)
{
    // Qt's reader skips a byte-order mark; here it makes the file not count. Qt refuses invalid
    // UTF-8, more than 1024 levels of nesting, and keeps the last of duplicate keys.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const auto numbers = top_level_numbers(bytes);
    if (!numbers)
        return std::nullopt;

    const QJsonObject object = document.object();
    IntervalSettings settings;
    for (const auto &[key, target] :
        { std::pair { MIN_KEY, &settings.min_interval }, { MAX_KEY, &settings.max_interval } }) {
        const QJsonValue value = object.value(key);
        if (value.isUndefined())
            continue;
        // When the last occurrence is a number, it is also the last number the scan kept.
        const auto whole = value.isDouble() ? whole_number(numbers->value(key)) : std::nullopt;
        if (!whole)
            return std::nullopt;
        *target = whole;
    }
    return settings;
}

QByteArray format_settings(qint64 min_interval, qint64 max_interval)
{
    return "{\"min_interval\": " + QByteArray::number(min_interval)
        + ", \"max_interval\": " + QByteArray::number(max_interval) + '}';
}

std::optional<IntervalSettings> read_settings_file(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return parse_settings(bytes);
}
