#pragma once

#include "speech/speech_command.h"

#include <QByteArrayView>
#include <QString>

#include <chrono>
#include <optional>

// How long a RIFF WAVE of 16-bit PCM lasts from its first to its last frame louder than 1 % of
// full scale, in seconds (0: all silence), of a data chunk cut short the whole frames there are.
std::optional<double> trimmed_seconds(QByteArrayView wav);

// The longest voice worth reading for a segment: four times its mouth time, at least 10 s (for
// digits and symbols, whose words outlast their letters).
double longest_voice_seconds(QStringView segment);

// The most bytes of a sound worth reading: its header and longest_seconds of its samples, or
// MOST_WAV_HEAD_BYTES until the header is in; nothing when the bytes are no 16-bit PCM sound.
inline constexpr qsizetype MOST_WAV_HEAD_BYTES = 64 * 1024;
std::optional<qsizetype> sound_bytes_needed(QByteArrayView head, double longest_seconds);

// The length of a voice, or why it was not measured; neither when the tool could not start (the
// run that speaks says so).
struct VoiceLength
{
    std::optional<double> seconds;
    std::optional<QString> failure; // a line for error.log
};

// Far more than espeak-ng takes to write the longest segment's sound (under a second here).
inline constexpr std::chrono::milliseconds MEASURE_TIME_LIMIT { 5000 };

// What a measuring run may take: its time, the longest voice worth reading, and the grace a
// stopped tool has before it is killed.
struct MeasureBounds
{
    std::chrono::milliseconds time;
    double longest_seconds;
    std::chrono::milliseconds grace { std::chrono::seconds(2) };
};

// Runs the speech command with "--stdout" first, its sound written to a pipe instead of played,
// within the bounds, and measures the sound, silence trimmed. Never on the UI thread: it waits.
VoiceLength measure_voice(const SpeechCommand &speak, const MeasureBounds &bounds);
