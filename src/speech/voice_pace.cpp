#include "speech/voice_pace.h"

#include "speech/lipsync_plan.h"

#include <QChar>
#include <QList>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

const std::array<const char *, VOICE_FEATURE_COUNT> VOICE_FEATURE_NAMES
    = { "constant", "vowel", "vowel_run", "consonant", "other_letter", "word", "clause_break",
          "sentence_break", "digit", "capitals", "symbol" };

namespace {

// Indexes into VoiceFeatures, in the order of VOICE_FEATURE_NAMES.
enum Feature {
    constant,
    vowel,
    vowel_run,
    consonant,
    other_letter,
    word,
    clause_break,
    sentence_break,
    digit,
    capitals,
    symbol
};

// espeak-ng's voice length at each speed, as a sum of weights per feature of the text. Fitted by
// bench/voice_fit.py on the shipped phrases (the letters, words and pauses) and on a separate list
// of numbers, capitals, symbols and other alphabets (their extra cost), the audio measured with
// leading and trailing silence trimmed.
struct SpeedRow
{
    int words_per_minute;
    VoiceFeatures weights;
};
// clang-format off
constexpr std::array VOICE_MODEL = {
    SpeedRow { 80, { 0.0971, -0.0252, 0.1114, 0.0893, 0.1733, 0.0885, 0.5704, 0.9387, 0.5752, 0.1051, 0.6241 } },
    SpeedRow { 100, { 0.0800, -0.0192, 0.0872, 0.0797, 0.1385, 0.0778, 0.4654, 0.7460, 0.4943, 0.0875, 0.5287 } },
    SpeedRow { 130, { 0.0576, -0.0133, 0.0584, 0.0680, 0.0923, 0.0641, 0.3281, 0.4949, 0.3923, 0.0639, 0.4068 } },
    SpeedRow { 175, { 0.0346, -0.0071, 0.0366, 0.0564, 0.0667, 0.0510, 0.2121, 0.3040, 0.3104, 0.0472, 0.3089 } },
    SpeedRow { 250, { 0.0110, -0.0013, 0.0213, 0.0460, 0.0552, 0.0374, 0.1030, 0.1326, 0.2438, 0.0374, 0.2312 } },
};
// clang-format on
static_assert(VOICE_MODEL.front().words_per_minute == SLOWEST_WORDS_PER_MINUTE);
static_assert(VOICE_MODEL.back().words_per_minute == FASTEST_WORDS_PER_MINUTE);

// Extra length per word gap at the slowest speed: seconds = GAP_BASE + GAP_PER_UNIT * units.
constexpr double GAP_BASE_SECONDS = 0.032;
constexpr double GAP_SECONDS_PER_UNIT = 0.0307;

bool is_vowel(char32_t c)
{
    return std::u32string_view(U"aeiou").find(c) != std::u32string_view::npos;
}

bool is_ascii_letter(char32_t c)
{
    return c >= U'a' && c <= U'z';
}

bool is_word_character(char32_t c)
{
    return QChar::isLetterOrNumber(c) || c == U'_';
}

double predicted(const VoiceFeatures &features, const VoiceFeatures &weights)
{
    double sum = 0;
    for (std::size_t i = 0; i < features.size(); ++i)
        sum += features[i] * weights[i];
    return sum;
}

} // namespace

VoiceFeatures voice_features(QStringView text)
{
    VoiceFeatures f {};
    f[constant] = 1;
    const QList<uint> code_points = text.toUcs4();
    const std::u32string original(code_points.begin(), code_points.end());
    const auto at = [&](std::size_t i) { return i < original.size() ? original[i] : U'\0'; };
    bool in_word = false, in_vowels = false;
    std::size_t run_start = 0;
    bool run_capitals = true;
    for (std::size_t i = 0; i <= original.size(); ++i) {
        const char32_t raw = at(i);
        const char32_t c = QChar::toLower(raw);
        const bool space = QChar::isSpace(raw);
        if (i < original.size()) {
            if (is_vowel(c))
                ++f[vowel];
            else if (is_ascii_letter(c))
                ++f[consonant];
            else if (QChar::isLetter(c))
                ++f[other_letter];
            const bool vowelish = is_vowel(c) || c == U'y';
            if (vowelish && !in_vowels)
                ++f[vowel_run];
            in_vowels = vowelish;
            if (!space && !in_word)
                ++f[word];
            in_word = !space;
            if (c >= U'0' && c <= U'9')
                ++f[digit];
            // Symbols the voice names; a hyphen joining two letters ("to-do") it does not.
            const bool joining_hyphen
                = c == U'-' && i > 0 && QChar::isLetter(at(i - 1)) && QChar::isLetter(at(i + 1));
            if (std::u32string_view(U"#$%&*+/=@<>|~^_\\{}[]()-").find(c)
                    != std::u32string_view::npos
                && !joining_hyphen)
                ++f[symbol];
            // A clause mark before white space or the end: a pause the voice makes.
            const bool next_space_or_end = i + 1 == original.size() || QChar::isSpace(at(i + 1));
            if (std::u32string_view(U",;:").find(c) != std::u32string_view::npos
                && next_space_or_end)
                ++f[clause_break];
            // A run of sentence marks counts once, at its last mark, when a word follows.
            const auto is_mark = [](char32_t m) {
                return m != 0 && std::u32string_view(U".!?").find(m) != std::u32string_view::npos;
            };
            if (is_mark(c) && !is_mark(at(i + 1)) && QChar::isSpace(at(i + 1))) {
                std::size_t j = i + 1;
                while (j < original.size() && QChar::isSpace(at(j)))
                    ++j;
                if (j < original.size())
                    ++f[sentence_break];
            }
        }
        // Runs of word characters made of two or more capitals are spelled out letter by letter.
        const bool word_char = i < original.size() && is_word_character(raw);
        if (word_char) {
            if (i == 0 || !is_word_character(at(i - 1))) {
                run_start = i;
                run_capitals = true;
            }
            run_capitals = run_capitals && raw >= U'A' && raw <= U'Z';
        } else if (i > 0 && is_word_character(at(i - 1)) && run_capitals && i - run_start >= 2) {
            f[capitals] += double(i - run_start);
        }
    }
    return f;
}

double predicted_voice_seconds(QStringView text, int words_per_minute)
{
    const VoiceFeatures features = voice_features(text);
    // Between the fitted speeds the length goes linearly with the time per word (1 / speed).
    const auto seconds_at = [&](const SpeedRow &row) { return predicted(features, row.weights); };
    const SpeedRow *lower = &VOICE_MODEL.front();
    for (const SpeedRow &row : VOICE_MODEL) {
        if (row.words_per_minute <= words_per_minute)
            lower = &row;
    }
    const SpeedRow *upper = lower == &VOICE_MODEL.back() ? lower - 1 : lower + 1;
    const double x = 1.0 / words_per_minute, xa = 1.0 / lower->words_per_minute,
                 xb = 1.0 / upper->words_per_minute;
    return seconds_at(*lower) + (seconds_at(*upper) - seconds_at(*lower)) * (x - xa) / (xb - xa);
}

double mouth_seconds(QStringView segment)
{
    return double(step_deadlines_ms(plan_lipsync(segment)).back()) / 1000.0;
}

VoicePace voice_pace(QStringView segment, double mouth)
{
    const VoiceFeatures features = voice_features(segment);
    VoicePace pace;
    // The slowest speed whose voice is no longer than the mouth, found between fitted speeds.
    const auto seconds_at = [&](const SpeedRow &row) { return predicted(features, row.weights); };
    const double slowest = seconds_at(VOICE_MODEL.front());
    if (mouth >= slowest) {
        pace.words_per_minute = SLOWEST_WORDS_PER_MINUTE;
        // Still too short at the slowest speed: wider gaps between the words make up the rest.
        const double gaps = features[word] - 1;
        if (gaps >= 1) {
            const double units
                = ((mouth - slowest) / gaps - GAP_BASE_SECONDS) / GAP_SECONDS_PER_UNIT;
            pace.word_gap = std::clamp(int(std::lround(units)), 0, WIDEST_WORD_GAP);
        }
        return pace;
    }
    pace.words_per_minute = FASTEST_WORDS_PER_MINUTE;
    for (std::size_t i = 0; i + 1 < VOICE_MODEL.size(); ++i) {
        const SpeedRow &a = VOICE_MODEL[i], &b = VOICE_MODEL[i + 1];
        const double da = seconds_at(a), db = seconds_at(b);
        if (da >= mouth && mouth >= db && da > db) {
            const double xa = 1.0 / a.words_per_minute, xb = 1.0 / b.words_per_minute;
            const double x = xa + (mouth - da) * (xb - xa) / (db - da);
            pace.words_per_minute = int(std::lround(1.0 / x));
            break;
        }
    }
    pace.words_per_minute
        = std::clamp(pace.words_per_minute, SLOWEST_WORDS_PER_MINUTE, FASTEST_WORDS_PER_MINUTE);
    return pace;
}

VoicePace voice_pace(QStringView segment)
{
    return voice_pace(segment, mouth_seconds(segment));
}
