#pragma once

#include <QStringView>

#include <string_view>
#include <vector>

// The mouth shapes the character knows. The order is the lookup table's: it decides ties.
enum class Shape { mm, uh, oo, ee, ah, th, pause };

std::string_view shape_key(Shape shape);

Shape shape_for(char32_t lower_character);

struct LipsyncPlan
{
    std::vector<Shape> phonemes;
    std::vector<double> durations; // seconds, one per phoneme
    // Per phoneme, where the character it mouths starts in the text, in UTF-16 units; a word's
    // closing mm belongs to the word's last character. The caption follows the mouth by it.
    std::vector<qsizetype> letters;
    double total_duration = 0;
};

// 1.5 times the planned time (0.06 s a character, at least 0.5); the voice is paced to match.
double planned_mouth_seconds(qsizetype characters);

LipsyncPlan plan_lipsync(QStringView text);

// Each step's start in whole ms from the first, and the last's end: timers aimed there add no lag.
std::vector<qint64> step_deadlines_ms(const LipsyncPlan &plan);

inline constexpr int MOUTH_RESET_DELAY_MS = 1500;
