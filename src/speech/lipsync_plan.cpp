#include "speech/lipsync_plan.h"

#include <QList>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

struct PhonemeRow
{
    Shape shape;
    std::vector<std::u32string_view> entries;
};

// Letter strings per mouth shape. The lookup compares one character at a time with whole
// entries, so entries longer than one character never match and the first row wins.
const std::vector<PhonemeRow> PHONEME_MAP = {
    { Shape::mm, { U"b", U"p", U"m", U"f", U"v" } },
    { Shape::uh, { U"a", U"uh", U"e", U"u", U"r", U"l", U"h", U"schwa", U"sh", U"s" } },
    { Shape::oo, { U"oh", U"o", U"oo", U"ou", U"ow", U"aw", U"or", U"w" } },
    { Shape::ee, { U"he", U"e", U"ee", U"i", U"y", U"ea", U"ie", U"ai", U"ay", U"ey" } },
    { Shape::ah, { U"aa", U"ah", U"a" } },
    { Shape::th, { U"th", U"dh" } },
    { Shape::pause, { U"...", U".", U"!", U"?" } },
};

// Per shape, in the order of Shape; pause (and th, which the lookup never yields) has no weight.
constexpr std::array<std::string_view, 7> SHAPE_KEYS { "mm", "uh", "oo", "ee", "ah", "th",
    "pause" };
constexpr std::array<double, 7> PHONEME_WEIGHTS { 0.4, 0.6, 0.8, 0.9, 1.0, 0.0, 0.0 };

double phoneme_weight(Shape shape)
{
    return PHONEME_WEIGHTS[std::size_t(shape)];
}

double planned_speech_seconds(qsizetype characters)
{
    return std::max(double(characters) * 0.06, 0.5);
}

} // namespace

std::string_view shape_key(Shape shape)
{
    return SHAPE_KEYS[std::size_t(shape)];
}

Shape shape_for(char32_t lower_character)
{
    const std::u32string_view character(&lower_character, 1);
    for (const PhonemeRow &row : PHONEME_MAP) {
        if (std::find(row.entries.begin(), row.entries.end(), character) != row.entries.end())
            return row.shape;
    }
    return Shape::mm;
}

double planned_mouth_seconds(qsizetype characters)
{
    return 1.5 * planned_speech_seconds(characters);
}

LipsyncPlan plan_lipsync(QStringView text)
{
    LipsyncPlan plan;
    qsizetype characters = 0;
    qsizetype position = 0; // in UTF-16 units
    qsizetype last_letter = 0;
    bool in_word = false;
    const auto close_word = [&] {
        plan.phonemes.push_back(Shape::mm); // the closed mouth between words
        plan.letters.push_back(last_letter);
    };
    // toUcs4 turns a lone surrogate into one replacement character, so a character outside
    // the basic plane is the only one that takes two units.
    for (const char32_t c : text.toUcs4()) {
        ++characters;
        const qsizetype here = position;
        position += QChar::requiresSurrogates(c) ? 2 : 1;
        if (QChar::isSpace(c)) {
            if (in_word)
                close_word();
            in_word = false;
            continue;
        }
        in_word = true;
        last_letter = here;
        // Full lower-casing: a character may become several (capital I with dot above).
        for (const char32_t lower : QString::fromUcs4(&c, 1).toLower().toUcs4()) {
            plan.phonemes.push_back(shape_for(lower));
            plan.letters.push_back(here);
        }
    }
    if (in_word)
        close_word();

    plan.total_duration = planned_speech_seconds(characters);
    // A pause weighs nothing, so it adds nothing to the sum and lasts 0 s.
    double total_weight = 0;
    for (Shape shape : plan.phonemes)
        total_weight += phoneme_weight(shape);
    for (Shape shape : plan.phonemes)
        plan.durations.push_back(plan.total_duration * (phoneme_weight(shape) / total_weight));
    return plan;
}

std::vector<int> step_durations_ms(const LipsyncPlan &plan)
{
    std::vector<int> steps;
    for (double seconds : plan.durations)
        steps.push_back(int(std::trunc(seconds * 1500.0)));
    return steps;
}

std::vector<qint64> step_deadlines_ms(const LipsyncPlan &plan)
{
    std::vector<qint64> deadlines { 0 };
    for (int step : step_durations_ms(plan))
        deadlines.push_back(deadlines.back() + step);
    return deadlines;
}
