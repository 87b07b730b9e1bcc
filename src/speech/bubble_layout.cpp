/*
 * Fits a text into a bubble of limited width and height. A bounded prefix is broken into lines,
 * lines too many for the height are dropped from the end, and the last one kept gets an ellipsis
 * if anything but white space was left out. One helper both decides how many lines fit and sizes
 * the bubble.
 */
#include "speech/bubble_layout.h"

#include <QFontMetrics>
#include <QStringList>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>

namespace {

const QString ELLIPSIS = QStringLiteral("\u2026");

QRect text_bounds(const QFontMetrics &metrics, const QStringList &lines)
{
    // Without a word-wrap flag only the "\n" between lines breaks them, so lines already laid out
    // are not wrapped again.
    return metrics.boundingRect(
        QRect(0, 0, BUBBLE_WRAP_WIDTH, 1 << 20), Qt::AlignLeft, lines.join(u'\n'));
}

// Cuts a text to at most length UTF-16 units without splitting a surrogate pair.
QString bounded_prefix(const QString &text, qsizetype length)
{
    if (text.size() <= length)
        return text;
    if (length > 0 && text.at(length - 1).isHighSurrogate())
        --length;
    return text.left(length);
}

QString without_trailing_space(QString line)
{
    while (!line.isEmpty() && line.back().isSpace())
        line.chop(1);
    return line;
}

// The line with "…" after it, shortened until both fit the wrap width.
QString elide_line(const QFontMetrics &metrics, QString line)
{
    line = without_trailing_space(std::move(line));
    while (!line.isEmpty() && metrics.horizontalAdvance(line + ELLIPSIS) > BUBBLE_WRAP_WIDTH) {
        // Takes both halves of a surrogate pair, so that no lone half is left before the ellipsis.
        line.chop(line.size() >= 2 && line.back().isLowSurrogate() ? 2 : 1);
        line = without_trailing_space(std::move(line));
    }
    return line + ELLIPSIS;
}

} // namespace

BubbleLayout layout_bubble(const QFont &font, const QString &text, QSize area)
{
    const QFontMetrics metrics(font);
    const int text_room = area.height() - BUBBLE_FRAME_HEIGHT;
    // No more lines than this can show, and no line holds more characters than the wrap width
    // has pixels (but for characters of no width, which only make the prefix show less).
    const int line_bound = std::max(1, text_room / std::max(1, metrics.lineSpacing()) + 1);
    // With an area 112 high and a line spacing of 20, the room is 100, the line bound 6 and this
    // 1201. The line beyond the five that fit lets the overflow be noticed.
    const qsizetype char_bound = qsizetype(line_bound) * BUBBLE_WRAP_WIDTH + 1;
    QString prefix = bounded_prefix(text, char_bound);
    const bool cut = !QStringView(text).mid(prefix.size()).trimmed().isEmpty();
    // QTextLayout breaks lines at this separator, not at "\n".
    prefix.replace(u'\n', QChar::LineSeparator);

    QTextLayout layout(prefix, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    qsizetype laid_out = 0;
    for (QTextLine line; lines.size() < line_bound && (line = layout.createLine()).isValid();) {
        line.setLineWidth(BUBBLE_WRAP_WIDTH);
        // Trimming also drops a separator ending the line, which would otherwise add a second
        // break once the lines are joined.
        lines.append(without_trailing_space(prefix.mid(line.textStart(), line.textLength())));
        laid_out = line.textStart() + line.textLength();
    }
    layout.endLayout();

    qsizetype shown_count = lines.size();
    while (shown_count > 1 && text_bounds(metrics, lines.mid(0, shown_count)).height() > text_room)
        --shown_count;
    BubbleLayout result;
    // Also true when the loop stopped at line_bound with visible text still to lay out.
    result.elided = cut || shown_count < lines.size()
        || !QStringView(prefix).mid(laid_out).trimmed().isEmpty();
    lines.resize(shown_count);
    if (result.elided && !lines.isEmpty())
        lines.back() = elide_line(metrics, lines.back());

    result.shown = lines.join(u'\n');
    const QRect bounds = text_bounds(metrics, lines);
    const QSize size(bounds.width() + BUBBLE_FRAME_WIDTH, bounds.height() + BUBBLE_FRAME_HEIGHT);
    // In an area 300 high, a bubble 180 high moves up from 150 to 120; one taller than the area
    // starts at 0.
    const int y = std::max(0, std::min(BUBBLE_HOME.y(), area.height() - size.height()));
    result.geometry = QRect(QPoint(BUBBLE_HOME.x(), y), size);
    return result;
}
