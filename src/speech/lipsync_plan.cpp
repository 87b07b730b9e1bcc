#include "speech/lipsync_plan.h"

#include <QList>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Per shape, in Shape's order: a character matches whole entries only, and the first row wins.
const std::array<std::vector<std::u32string_view>, 7> PHONEME_MAP = { {
    { U"b", U"p", U"m", U"f", U"v" },
    { U"a", U"uh", U"e", U"u", U"r", U"l", U"h", U"schwa", U"sh", U"s" },
    { U"oh", U"o", U"oo", U"ou", U"ow", U"aw", U"or", U"w" },
    { U"he", U"e", U"ee", U"i", U"y", U"ea", U"ie", U"ai", U"ay", U"ey" },
    { U"aa", U"ah", U"a" },
    { U"th", U"dh" },
    { U"...", U".", U"!", U"?" },
} };

// Key and weight per shape; pause (and th, which the lookup never yields) weighs nothing.
constexpr std::array<std::pair<std::string_view, double>, 7> SHAPES { { { "mm", 0.4 },
    { "uh", 0.6 }, { "oo", 0.8 }, { "ee", 0.9 }, { "ah", 1.0 }, { "th", 0.0 }, { "pause", 0.0 } } };

double planned_speech_seconds(qsizetype characters)
{
    // The minimum holds up to 8 characters (0.48 becomes 0.5); 9 give 0.54.
    return std::max(double(characters) * 0.06, 0.5);
}

} // namespace

std::string_view shape_key(Shape shape)
{
    return SHAPES[std::size_t(shape)].first;
}

Shape shape_for(char32_t lower_character)
{
    const std::u32string_view character(&lower_character, 1);
    for (std::size_t row = 0; row < PHONEME_MAP.size(); ++row) {
        if (std::ranges::find(PHONEME_MAP[row], character) != PHONEME_MAP[row].end())
            return Shape(row);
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
    const QList<uint> characters = text.toUcs4();
    qsizetype position = 0; // in UTF-16 units
    qsizetype last_letter = 0;
    bool in_word = false;
    const auto close_word = [&] {
        plan.phonemes.push_back(Shape::mm); // the closed mouth between words
        plan.letters.push_back(last_letter);
    };
    // toUcs4 makes a lone surrogate one character: only one past the basic plane takes two units.
    for (const char32_t c : characters) {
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

    plan.total_duration = planned_speech_seconds(characters.size());
    double total_weight = 0;
    for (Shape shape : plan.phonemes)
        total_weight += SHAPES[std::size_t(shape)].second;
    for (Shape shape : plan.phonemes)
        plan.durations.push_back(
            plan.total_duration * (SHAPES[std::size_t(shape)].second / total_weight));
    return plan;
}

std::vector<qint64> step_deadlines_ms(const LipsyncPlan &plan)
{
    // Each step runs at 1.5 times its planned time, truncated to a millisecond on its own.
    std::vector<qint64> deadlines { 0 };
    for (double seconds : plan.durations)
        deadlines.push_back(deadlines.back() + qint64(std::trunc(seconds * 1500.0)));
    return deadlines;
}
