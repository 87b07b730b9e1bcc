// Any text to say: the pieces put back together give the text, every piece's mouth plan is
// whole (one duration and one letter per shape, none negative, adding up to the planned time,
// the letters in reading order), the speech tool's command keeps the text after "--" with its
// pace within bounds, the planned gate time read in one pass agrees with the pieces, and the
// bound keeps a text that fits and cuts one that does not to a beginning that fits.
#include "check.h"
#include "speech/lipsync_plan.h"
#include "speech/speech_command.h"
#include "speech/text_bound.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QStringList segments = split_segments(text);
    FUZZ_CHECK(!segments.isEmpty());
    FUZZ_CHECK(segments.join(QStringLiteral("...")) == text);
    double gate_seconds = SEGMENT_GAP_SECONDS * double(segments.size() - 1);
    for (const QString &segment : segments) {
        const QString trimmed = segment.trimmed();
        if (!trimmed.isEmpty())
            gate_seconds
                += planned_mouth_seconds(trimmed.toUcs4().size()) + tail_pause_seconds(trimmed);
        FUZZ_CHECK(tail_pause_seconds(trimmed) >= 0.8);
        const LipsyncPlan plan = plan_lipsync(trimmed);
        FUZZ_CHECK(plan.phonemes.size() == plan.durations.size());
        FUZZ_CHECK(plan.total_duration >= 0.5);
        double sum = 0;
        bool any_weight = false;
        for (std::size_t i = 0; i < plan.phonemes.size(); ++i) {
            FUZZ_CHECK(plan.phonemes[i] != Shape::ah && plan.phonemes[i] != Shape::th);
            FUZZ_CHECK(plan.durations[i] >= 0);
            any_weight = any_weight || plan.phonemes[i] != Shape::pause;
            sum += plan.durations[i];
        }
        if (any_weight)
            FUZZ_CHECK(std::abs(sum - plan.total_duration) < 1e-6 * plan.total_duration);
        // Every word ends with a closed mouth.
        if (!plan.phonemes.empty())
            FUZZ_CHECK(plan.phonemes.back() == Shape::mm);
        // Each shape mouths a letter of the segment, in reading order: the caption follows it.
        FUZZ_CHECK(plan.letters.size() == plan.phonemes.size());
        FUZZ_CHECK(std::is_sorted(plan.letters.begin(), plan.letters.end()));
        for (const qsizetype letter : plan.letters) {
            FUZZ_CHECK(letter >= 0 && letter < trimmed.size());
            FUZZ_CHECK(!trimmed.at(letter).isSpace());
            // Never the second half of a pair.
            FUZZ_CHECK(letter == 0 || !trimmed.at(letter).isLowSurrogate()
                || !trimmed.at(letter - 1).isHighSurrogate());
        }
        const std::vector<qint64> deadlines = step_deadlines_ms(plan);
        FUZZ_CHECK(deadlines.size() == plan.phonemes.size() + 1);
        FUZZ_CHECK(std::is_sorted(deadlines.begin(), deadlines.end()));
        // The budget's mouth time is never shorter than the mouth really moves.
        FUZZ_CHECK(double(deadlines.back())
            <= 1000.0 * planned_mouth_seconds(trimmed.toUcs4().size()) + 1e-6);

        // A stand-in voice whose length grows with the text and shrinks with the speed.
        const double length = 0.04 * double(trimmed.size());
        const VoicePace pace = choose_voice_pace(trimmed, mouth_seconds(trimmed), [&](VoicePace p) {
            return std::optional(length * 175.0 / p.words_per_minute + 0.02 * p.word_gap);
        });
        FUZZ_CHECK(pace.words_per_minute >= SLOWEST_WORDS_PER_MINUTE);
        FUZZ_CHECK(pace.words_per_minute <= FASTEST_WORDS_PER_MINUTE);
        FUZZ_CHECK(pace.word_gap >= 0 && pace.word_gap <= WIDEST_WORD_GAP);
        FUZZ_CHECK(pace.word_gap == 0 || pace.words_per_minute == SLOWEST_WORDS_PER_MINUTE);
        const QStringList arguments = espeak_command(trimmed, VoiceChoice {}, pace).arguments;
        FUZZ_CHECK(arguments.size() >= 2 && arguments.back() == trimmed);
        FUZZ_CHECK(arguments.indexOf(QStringLiteral("--")) == arguments.size() - 2);
    }
    FUZZ_CHECK(std::abs(planned_gate_seconds(text) - gate_seconds) < 1e-6 * (1 + gate_seconds));

    const BoundedText bounded = bound_text(text);
    const bool fits
        = gate_seconds <= GATE_BUDGET_SECONDS && text.toUcs4().size() <= MAX_TEXT_LENGTH;
    // Right at the time bound, two orders of adding may round apart.
    if (std::abs(gate_seconds - GATE_BUDGET_SECONDS) > 1e-6)
        FUZZ_CHECK(bounded.cut == !fits);
    if (bounded.cut) {
        FUZZ_CHECK(bounded.text.endsWith(QChar(0x2026)));
        FUZZ_CHECK(text.startsWith(bounded.text.chopped(1)));
        FUZZ_CHECK(bounded.text.toUcs4().size() <= MAX_TEXT_LENGTH);
        FUZZ_CHECK(planned_gate_seconds(bounded.text) <= GATE_BUDGET_SECONDS);
    } else {
        FUZZ_CHECK(bounded.text == text);
    }
    return 0;
}
