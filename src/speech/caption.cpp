/*
 * Wraps a text into lines at the bubble's width and works out which line shows first at each step
 * of a mouth plan. make_caption does the measuring once; first_shown then turns a step into a line
 * index, and shown_from turns that index into the text on show.
 */
#include "speech/caption.h"

#include <QFontMetrics>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace {

// The padding left and right of the text, 10 pixels, and the border.
constexpr int BUBBLE_FRAME_WIDTH = 2 * (10 + 1);

QRect text_bounds(const QFontMetrics &metrics, const QStringList &lines)
{
    return metrics.boundingRect(
        QRect(0, 0, BUBBLE_WRAP_WIDTH, 1 << 20), Qt::AlignLeft, lines.join(u'\n'));
}

// A line separator counts as white space, so it goes too and the later join adds no second break.
QString without_trailing_space(QString line)
{
    while (!line.isEmpty() && line.back().isSpace())
        line.chop(1);
    return line;
}

} // namespace

QString Caption::shown_from(qsizetype first) const
{
    return lines.mid(first, rows).join(u'\n');
}

qsizetype Caption::first_shown(std::size_t step) const
{
    return step < first_line.size() ? first_line[step] : lines.size() - rows;
}

Caption make_caption(const QFont &font, const QString &text, const LipsyncPlan &plan, QSize area)
{
    const QFontMetrics metrics(font);
    // QTextLayout breaks lines at a line separator, not at "\n".
    QString laid_out = text;
    laid_out.replace(u'\n', QChar::LineSeparator); // same length: positions stay the text's

    QTextLayout layout(laid_out, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    Caption caption;
    std::vector<qsizetype> starts;
    qreal widest = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(BUBBLE_WRAP_WIDTH);
        widest = std::max(widest, line.naturalTextWidth());
        starts.push_back(line.textStart());
        caption.lines.append(
            without_trailing_space(laid_out.mid(line.textStart(), line.textLength())));
    }
    layout.endLayout();
    // With no line, last_first below would be -1 and the clamp's range invalid.
    if (caption.lines.isEmpty()) {
        caption.lines.append(QString());
        starts.push_back(0);
    }

    const int text_room = area.height() - BUBBLE_HOME.y() - BUBBLE_FRAME_HEIGHT;
    const qsizetype count = caption.lines.size();
    // One row shows even when the band is too low for it.
    caption.rows = 1;
    while (caption.rows < count
        && text_bounds(metrics, caption.lines.mid(0, caption.rows + 1)).height() <= text_room)
        ++caption.rows;

    // As wide as the widest line, so it keeps its size as it scrolls ("\n"-joined lines are wider).
    const int width = int(std::ceil(widest));
    const int height = text_bounds(metrics, caption.lines.mid(0, caption.rows)).height();
    caption.geometry
        = QRect(BUBBLE_HOME, QSize(width + BUBBLE_FRAME_WIDTH, height + BUBBLE_FRAME_HEIGHT));

    // The mouthed line shows first, until the last lines fill the bubble; then they stay.
    const qsizetype last_first = count - caption.rows;
    caption.first_line.reserve(plan.letters.size());
    for (const qsizetype letter : plan.letters) {
        const auto line
            = std::upper_bound(starts.begin(), starts.end(), letter) - starts.begin() - 1;
        caption.first_line.push_back(std::clamp<qsizetype>(line, 0, last_first));
    }
    return caption;
}
