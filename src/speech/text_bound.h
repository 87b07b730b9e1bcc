#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// Splits a text at every "..." into the pieces spoken with a pause between them. Full stops are
// taken in groups of three from the left; one or two left over begin the next piece.
QStringList split_segments(const QString &text);

qsizetype word_count(QStringView text);

double tail_pause_seconds(QStringView trimmed_segment);

inline constexpr double SEGMENT_GAP_SECONDS = 3.0;

// The most one utterance may cost: the planned time it keeps the speech gate closed, and its
// length in characters.
inline constexpr double GATE_BUDGET_SECONDS = 180.0;
inline constexpr qsizetype MAX_TEXT_LENGTH = 1500;

// How long the speech gate stays closed for a text, as planned: each non-empty piece for its
// mouth time (the voice is paced to it) and its tail pause, and 3 seconds between pieces.
double planned_gate_seconds(QStringView text);

struct BoundedText
{
    QString text;
    bool cut = false;
};

// The text itself when it fits both bounds. Otherwise its longest beginning that still fits
// once "…" is added, cut after the last whole word where it has one, then "…". Looks at no more
// than the first MAX_TEXT_LENGTH + 1 characters, however long the text.
BoundedText bound_text(const QString &text);
