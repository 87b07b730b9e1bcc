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

// espeak-ng's own pace, used whenever the voice could not be measured; its range of speeds, and
// the widest word gap, used once the slowest speed is still too fast.
inline constexpr VoicePace DEFAULT_VOICE_PACE {};
inline constexpr int SLOWEST_WORDS_PER_MINUTE = 80;
inline constexpr int FASTEST_WORDS_PER_MINUTE = 450;
inline constexpr int WIDEST_WORD_GAP = 60;
// Tried first: about where ordinary phrases end up, so that one measurement usually suffices.
inline constexpr int FIRST_TRIAL_WORDS_PER_MINUTE = 100;

// When the mouth's last shape of a segment is over, in seconds after its first.
double mouth_seconds(QStringView segment);

// The pace at which the voice of a segment ends with its mouth's last shape, from the voice's
// length at trial paces, silence trimmed (0 when silent, nothing when not measured): the speed
// scaled by voice ÷ mouth, corrected by a second measurement after a large step, and the word
// gaps widened once the slowest speed still ends too early (docs/voice.md). A measurement that
// fails, or a silent voice, gives the default pace.
VoicePace choose_voice_pace(QStringView segment, double mouth_seconds,
    const std::function<std::optional<double>(VoicePace)> &measure);

// A program and its arguments, started directly: never a shell line.
struct SpeechCommand
{
    QString program;
    QStringList arguments;
    friend bool operator==(const SpeechCommand &, const SpeechCommand &) = default;
};

// An AppleScript string literal holding text: backslashes and double quotes are escaped.
QString applescript_literal(const QString &text);
SpeechCommand osascript_command(const QString &text, const QString &voice); // macOS

// espeak-ng in the chosen language with the robot variant, pace and amplitude as whole numbers,
// and the text after "--", so that a leading "-" is spoken, not parsed.
SpeechCommand espeak_command(const QString &text, const VoiceChoice &choice, VoicePace pace);

// The command for this platform: on Linux an espeak-ng voice is paced, its commands measured as
// choose_voice_pace asks, to last as long as the mouth moves; the desktop voice (spd-say, below a
// screen reader's priority) and the macOS voice (`voice`) keep their own pace.
SpeechCommand speech_command(const QString &text, const QString &voice, const VoiceChoice &choice,
    const std::function<std::optional<double>(const SpeechCommand &)> &measure);
