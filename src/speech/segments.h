#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// Splits a text at every "..." into the pieces spoken with a pause between them. Full stops are
// taken in groups of three from the left; one or two left over begin the next piece.
QStringList split_segments(const QString &text);

// The number of white-space separated words.
qsizetype word_count(QStringView text);

// The pause after a spoken piece, in seconds.
double tail_pause_seconds(QStringView trimmed_segment);

inline constexpr double SEGMENT_GAP_SECONDS = 3.0;
