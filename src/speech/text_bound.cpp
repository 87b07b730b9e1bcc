/*
 * Estimates how long speaking a text would keep the speech gate closed, and shortens a text that
 * exceeds that budget or the character limit. bound_text prices the text, then trial beginnings of
 * it, with planned_gate_seconds, which adds up mouth time, tail pauses and gaps over the pieces
 * from split_segments. Nothing is kept between calls.
 */
#include "speech/text_bound.h"

#include "speech/lipsync_plan.h"

#include <algorithm>
#include <vector>

QStringList split_segments(const QString &text)
{
    return text.split(QStringLiteral("..."));
}

qsizetype word_count(QStringView text)
{
    const QString words = text.toString().simplified();
    return words.isEmpty() ? 0 : words.count(u' ') + 1;
}

double tail_pause_seconds(QStringView trimmed_segment)
{
    // The 0.8 s floor holds up to 13 words (0.78 s); 14 words give 0.84 s.
    return std::max(double(word_count(trimmed_segment)) * 0.06, 0.8);
}

double planned_gate_seconds(QStringView text)
{
    const QStringList segments = split_segments(text.toString());
    double seconds = 0.0;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const QString segment = segments[i].trimmed();
        if (!segment.isEmpty())
            seconds += planned_mouth_seconds(segment.toUcs4().size()) + tail_pause_seconds(segment);
        // Empty pieces still count here: "a......b" splits into three pieces and costs two gaps, 6
        // s.
        if (i < segments.size() - 1)
            seconds += SEGMENT_GAP_SECONDS;
    }
    return seconds;
}

BoundedText bound_text(const QString &text)
{
    // Where each of the first MAX_TEXT_LENGTH + 1 characters ends (a lone surrogate is one).
    const QList<uint> head = QStringView(text).left(2 * MAX_TEXT_LENGTH + 2).toUcs4();
    std::vector<qsizetype> ends { 0 };
    for (qsizetype at = 0; at < head.size() && at <= MAX_TEXT_LENGTH; ++at)
        ends.push_back(ends.back() + (QChar::requiresSurrogates(head[at]) ? 2 : 1));
    const qsizetype characters = qsizetype(ends.size()) - 1;
    if (characters <= MAX_TEXT_LENGTH && planned_gate_seconds(text) <= GATE_BUDGET_SECONDS)
        return { text, false };
    const QChar ellipsis(0x2026);
    const auto units = [&](qsizetype count) { return ends[std::size_t(count)]; };
    // A longer beginning never costs less, so the longest that fits is found by halving.
    const auto fits = [&](qsizetype count) {
        return planned_gate_seconds(text.left(units(count)) + ellipsis) <= GATE_BUDGET_SECONDS;
    };
    qsizetype keep = 0;
    // One past the largest count to try: at most 1499 characters are kept, so that the ellipsis
    // still fits within 1500.
    qsizetype too_long = std::min(characters, MAX_TEXT_LENGTH - 1) + 1;
    while (too_long - keep > 1) {
        const qsizetype middle = (keep + too_long) / 2;
        (fits(middle) ? keep : too_long) = middle;
    }
    // After the last word followed by white space, if any (never a surrogate: code units serve).
    qsizetype cut = units(keep);
    for (qsizetype at = cut; at > 0; --at) {
        // When the whole text is kept, cut equals its size and there is no character at that index
        // to read.
        if (at < text.size() && text[at].isSpace() && !text[at - 1].isSpace()) {
            cut = at;
            break;
        }
    }
    // If only white space was kept, no word end was found above; trimming then leaves the ellipsis
    // alone.
    QString kept = text.left(cut);
    while (!kept.isEmpty() && kept.back().isSpace())
        kept.chop(1);
    return { kept + ellipsis, true };
}
