/*
 * Reads typed text as a signed 64-bit number in one pass over its code points, after any sign, and
 * gives up at the first character or digit that cannot belong.
 */
#include "settings/typed_integer.h"

#include <QChar>
#include <QList>
#include <QStringView>

#include <limits>

std::optional<qint64> parse_typed_integer(const QString &text)
{
    const QList<uint> code_points = QStringView(text).trimmed().toUcs4();
    qsizetype at = 0;
    const bool negative = !code_points.isEmpty() && code_points.first() == '-';
    if (!code_points.isEmpty() && (code_points.first() == '-' || code_points.first() == '+'))
        ++at;

    // The magnitude is gathered unsigned so that the lowest value, one past the highest, fits.
    const quint64 limit = quint64(std::numeric_limits<qint64>::max()) + (negative ? 1 : 0);
    quint64 magnitude = 0;
    bool after_digit = false;
    for (; at < code_points.size(); ++at) {
        const char32_t c = code_points[at];
        if (c == '_' && after_digit) {
            after_digit = false;
            continue;
        }
        // digitValue() alone would also take superscripts and other numerals.
        if (QChar::category(c) != QChar::Number_DecimalDigit)
            return std::nullopt;
        const auto digit = quint64(QChar::digitValue(c));
        // Tested before multiplying, so the sum never wraps. With a positive magnitude of
        // 922337203685477580, a digit 7 passes because (limit - 7) / 10 equals it; 8 gives one
        // less and is refused.
        if (magnitude > (limit - digit) / 10)
            return std::nullopt;
        magnitude = magnitude * 10 + digit;
        after_digit = true;
    }
    // Still false for an empty text, a lone sign or a trailing underscore, as in "5_".
    if (!after_digit)
        return std::nullopt;
    return negative ? qint64(0 - magnitude) : qint64(magnitude);
}
