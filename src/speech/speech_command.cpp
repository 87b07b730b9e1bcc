#include "speech/speech_command.h"

#include "speech/lipsync_plan.h"
#include "speech/text_bound.h"

#include <QStandardPaths>

#include <algorithm>
#include <cmath>

namespace {

// A first step smaller than this share of the speed is taken without a second measurement:
// over so short a step, the voice's length is close enough to proportional.
constexpr double PROPORTIONAL_STEP = 0.15;

// espeak-ng's documented word gap unit, 10 ms at its default speed, stretched to the slowest:
// a first guess that the second measurement corrects.
constexpr double GAP_UNIT_GUESS_SECONDS = 0.010 * 175.0 / SLOWEST_WORDS_PER_MINUTE;

// Rounded into low..high; past high also infinity and NaN.
int clamped(double value, int low, int high)
{
    return !(value < high) ? high : std::max(low, int(std::lround(value)));
}

// The speed at which the voice lasts `mouth`, on the line through two measurements taken
// against the time per word (1 / speed), along which espeak-ng's length is close to straight.
int speed_between(int speed_a, double seconds_a, int speed_b, double seconds_b, double mouth)
{
    if (std::abs(seconds_b - seconds_a) < 1e-3)
        return speed_b;
    const double xa = 1.0 / speed_a, xb = 1.0 / speed_b;
    const double x = xa + (mouth - seconds_a) * (xb - xa) / (seconds_b - seconds_a);
    return x > 0 ? clamped(1.0 / x, SLOWEST_WORDS_PER_MINUTE, FASTEST_WORDS_PER_MINUTE)
                 : FASTEST_WORDS_PER_MINUTE;
}

} // namespace

double mouth_seconds(QStringView segment)
{
    return double(step_deadlines_ms(plan_lipsync(segment)).back()) / 1000.0;
}

VoicePace choose_voice_pace(QStringView segment, double mouth,
    const std::function<std::optional<double>(VoicePace)> &measure)
{
    const VoicePace first { FIRST_TRIAL_WORDS_PER_MINUTE, 0 };
    const std::optional<double> first_seconds = measure(first);
    if (!first_seconds || *first_seconds <= 0 || !(mouth > 0))
        return DEFAULT_VOICE_PACE;

    const double proportional = first.words_per_minute * *first_seconds / mouth;
    if (proportional >= SLOWEST_WORDS_PER_MINUTE) {
        const int speed = clamped(proportional, SLOWEST_WORDS_PER_MINUTE, FASTEST_WORDS_PER_MINUTE);
        if (std::abs(double(speed) / first.words_per_minute - 1.0) <= PROPORTIONAL_STEP)
            return { speed, 0 };
        const std::optional<double> seconds = measure({ speed, 0 });
        if (!seconds || *seconds <= 0)
            return DEFAULT_VOICE_PACE;
        return { speed_between(first.words_per_minute, *first_seconds, speed, *seconds, mouth), 0 };
    }

    // In proportion, slower than the slowest speed.
    const qsizetype gaps = word_count(segment) - 1;
    if (gaps < 1)
        return { SLOWEST_WORDS_PER_MINUTE, 0 };
    const std::optional<double> slowest = measure({ SLOWEST_WORDS_PER_MINUTE, 0 });
    if (!slowest || *slowest <= 0)
        return DEFAULT_VOICE_PACE;
    if (*slowest >= mouth)
        return { speed_between(first.words_per_minute, *first_seconds, SLOWEST_WORDS_PER_MINUTE,
                     *slowest, mouth),
            0 };
    const double slowest_seconds = *slowest;
    const double missing = mouth - slowest_seconds;
    const int guess = std::max(
        1, clamped(missing / (double(gaps) * GAP_UNIT_GUESS_SECONDS), 0, WIDEST_WORD_GAP));
    const std::optional<double> guessed_seconds = measure({ SLOWEST_WORDS_PER_MINUTE, guess });
    if (!guessed_seconds || *guessed_seconds <= 0)
        return DEFAULT_VOICE_PACE;
    const double added = *guessed_seconds - slowest_seconds;
    if (added < 1e-3)
        return { SLOWEST_WORDS_PER_MINUTE, 0 }; // the gap changes nothing: spelled out, say
    return { SLOWEST_WORDS_PER_MINUTE, clamped(guess * missing / added, 0, WIDEST_WORD_GAP) };
}

QString applescript_literal(const QString &text)
{
    QString escaped = text;
    escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
    return u'"' + escaped + u'"';
}

SpeechCommand osascript_command(const QString &text, const QString &voice)
{
    // Both values go in with one arg call, so a "%2" inside the spoken text stays as it is;
    // chained calls would put the voice there.
    const QString script = QStringLiteral("say %1 using %2")
                               .arg(applescript_literal(text), applescript_literal(voice));
    return { QStringLiteral("/usr/bin/osascript"), { QStringLiteral("-e"), script } };
}

SpeechCommand espeak_command(const QString &text, const VoiceChoice &choice, VoicePace pace)
{
    const QString language = choice.language.isEmpty() ? QStringLiteral("en-us") : choice.language;
    QStringList arguments { QStringLiteral("-v"), language + QStringLiteral("+robosoft"),
        QStringLiteral("-s"), QString::number(pace.words_per_minute) };
    if (pace.word_gap > 0)
        arguments << QStringLiteral("-g") << QString::number(pace.word_gap);
    if (choice.amplitude != NORMAL_AMPLITUDE)
        arguments << QStringLiteral("-a") << QString::number(choice.amplitude);
    arguments << QStringLiteral("--") << text;
    return { QStringLiteral("/usr/bin/espeak-ng"), arguments };
}

SpeechCommand speech_command(const QString &text, const QString &voice, const VoiceChoice &choice,
    const std::function<std::optional<double>(const SpeechCommand &)> &measure)
{
#ifdef Q_OS_MACOS
    (void)choice;
    (void)measure;
    return osascript_command(text, voice);
#else
    (void)voice;
    if (choice.desktop) {
        // Not found, the run that cannot start says so.
        const QString found = QStandardPaths::findExecutable(QStringLiteral("spd-say"));
        return { found.isEmpty() ? QStringLiteral("spd-say") : found,
            QStringLiteral("--wait -P notification -N jolking-dorvel --").split(u' ') << text };
    }
    const VoicePace pace = choose_voice_pace(text, mouth_seconds(text),
        [&](VoicePace trial) { return measure(espeak_command(text, choice, trial)); });
    return espeak_command(text, choice, pace);
#endif
}
