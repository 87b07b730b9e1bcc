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

// The most one utterance may cost: the planned time the speech gate is closed, and characters.
inline constexpr double GATE_BUDGET_SECONDS = 180.0;
inline constexpr qsizetype MAX_TEXT_LENGTH = 1500;

// Each non-empty piece's mouth time (the voice is paced to it) and tail pause, and the gaps.
double planned_gate_seconds(QStringView text);

struct BoundedText
{
    QString text;
    bool cut = false;
};

// The text when it fits both bounds, else its longest beginning that fits with "…", cut after its
// last whole word if any, then "…". Looks at no more than MAX_TEXT_LENGTH + 1 characters.
BoundedText bound_text(const QString &text);
