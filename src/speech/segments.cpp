/*
 * Cuts a text into the pieces spoken between pauses and derives the rest after a piece from its
 * word count.
 */
#include "speech/segments.h"

#include <algorithm>

QStringList split_segments(const QString &text)
{
    static const QString ellipsis = QStringLiteral("...");
    QStringList segments;
    qsizetype start = 0;
    for (qsizetype found = text.indexOf(ellipsis); found >= 0;
         found = text.indexOf(ellipsis, start)) {
        // Two groups in a row leave an empty piece: "a......b" gives "a", "" and "b".
        segments.append(text.mid(start, found - start));
        start = found + ellipsis.size();
    }
    segments.append(text.mid(start));
    return segments;
}

qsizetype word_count(QStringView text)
{
    qsizetype words = 0;
    bool in_word = false;
    for (QChar c : text) {
        // Surrogate halves are not white space, so counting by code unit is safe here.
        const bool space = c.isSpace();
        if (!space && !in_word)
            ++words;
        in_word = !space;
    }
    return words;
}

double tail_pause_seconds(QStringView trimmed_segment)
{
    // The 0.8 s floor holds up to 13 words; 20 words give 1.2 s.
    return std::max(double(word_count(trimmed_segment)) * 0.06, 0.8);
}
