#pragma once

#include "speech/voice_choice.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <optional>

// How fast espeak-ng speaks a segment and how long it pauses between words.
struct VoicePace
{
    int words_per_minute = 175;
    int word_gap = 0; // espeak-ng's -g: tens of milliseconds at its default speed
    friend bool operator==(const VoicePace &, const VoicePace &) = default;
};

// espeak-ng's own pace, used whenever the voice could not be measured.
inline constexpr VoicePace DEFAULT_VOICE_PACE {};

// espeak-ng's range of speeds; the word gap only widens once the slowest is still too fast.
inline constexpr int SLOWEST_WORDS_PER_MINUTE = 80;
inline constexpr int FASTEST_WORDS_PER_MINUTE = 450;
inline constexpr int WIDEST_WORD_GAP = 60;

// The pace tried first: about where ordinary phrases end up, so that one measurement and a
// proportional step usually suffice.
inline constexpr int FIRST_TRIAL_WORDS_PER_MINUTE = 100;

// How long the voice of a segment lasts at a pace, leading and trailing silence trimmed, in
// seconds (0 when it is silent); nothing when it could not be measured.
using VoiceMeasure = std::function<std::optional<double>(VoicePace)>;

// When the mouth's last shape of a segment is over, in seconds after its first.
double mouth_seconds(QStringView segment);

// The pace at which the voice of a segment, as measured, ends with its mouth's last shape:
// - the segment is measured at the first trial pace, and the speed is scaled by voice ÷ mouth;
// - when that step is large, the voice is measured again at the new speed and the speed is
//   corrected along the line through both measurements (the voice does not lengthen in
//   proportion as it slows down);
// - when the voice must be slower than the slowest speed, a segment of one word is said at
//   the slowest (it has no gap to widen); another is measured at the slowest, and when even
//   that ends too early the gaps between words take up the rest, measured the same way.
// Any measurement that fails, or a voice that is silent, gives the default pace.
// The speed stays within 80..450 and the gap within 0..60.
VoicePace choose_voice_pace(QStringView segment, double mouth_seconds, const VoiceMeasure &measure);

// A program and its arguments, started directly: never a shell line.
struct SpeechCommand
{
    QString program;
    QStringList arguments;
    friend bool operator==(const SpeechCommand &, const SpeechCommand &) = default;
};

// An AppleScript string literal holding text: backslashes and double quotes are escaped, so no
// character of the text can end the literal.
QString applescript_literal(const QString &text);

// macOS: the script runner speaks through the system voices.
SpeechCommand osascript_command(const QString &text, const QString &voice);

// Linux: espeak-ng directly, in the chosen language with the character's robot variant, at a
// pace and the chosen amplitude (none for Normal). Only whole numbers stand among the options,
// and the text comes after "--", so that a leading "-" is spoken, not parsed.
SpeechCommand espeak_command(const QString &text, const VoiceChoice &choice, VoicePace pace);

// Linux: the desktop's own voice through speech-dispatcher, at a priority below a screen
// reader's, waited for until it is spoken; the text after "--" as for espeak-ng.
SpeechCommand desktop_voice_command(const QString &text);

// How long the voice of a speech command lasts, silence trimmed; nothing when it could not be
// measured (see voice_measure.h).
using CommandMeasure = std::function<std::optional<double>(const SpeechCommand &)>;

// The command for the platform this program was built for. On Linux an espeak-ng voice of the
// very command to be run is measured at trial paces and paced to last as long as the segment's
// mouth moves (choose_voice_pace); the desktop voice and the macOS voice ("Fred") keep their
// own pace and nothing is measured.
SpeechCommand speech_command(
    const QString &text, const VoiceChoice &choice, const CommandMeasure &measure);
