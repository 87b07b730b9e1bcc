#pragma once

#include <QStringView>

#include <array>

// How fast espeak-ng speaks a segment and how long it pauses between words, chosen so that the
// voice lasts as long as the mouth moves.
struct VoicePace
{
    int words_per_minute = 175;
    int word_gap = 0; // espeak-ng's -g: tens of milliseconds at its default speed
    friend bool operator==(const VoicePace &, const VoicePace &) = default;
};

// Slower than this the voice stops being speech; faster it stops being understood.
inline constexpr int SLOWEST_WORDS_PER_MINUTE = 80;
inline constexpr int FASTEST_WORDS_PER_MINUTE = 250;
inline constexpr int WIDEST_WORD_GAP = 60;

// What the duration model reads from a text: see VOICE_FEATURE_NAMES.
inline constexpr std::size_t VOICE_FEATURE_COUNT = 11;
using VoiceFeatures = std::array<double, VOICE_FEATURE_COUNT>;
extern const std::array<const char *, VOICE_FEATURE_COUNT> VOICE_FEATURE_NAMES;
VoiceFeatures voice_features(QStringView text);

// How long espeak-ng's voice (silence trimmed) is expected to last for a text at a speed.
double predicted_voice_seconds(QStringView text, int words_per_minute);

// When the mouth's last shape of a segment is over, in seconds after its first.
double mouth_seconds(QStringView segment);

// The pace at which the voice of a segment ends with its mouth's last shape.
VoicePace voice_pace(QStringView segment, double mouth_seconds);
VoicePace voice_pace(QStringView segment);
