#pragma once

#include "speech/speech_command.h"

#include <QByteArrayView>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

// A sound as espeak-ng writes it: 16-bit PCM samples, the channels of each frame side by side.
struct PcmSound
{
    int sample_rate = 0;
    int channels = 1;
    std::vector<qint16> samples;
};

// Reads a RIFF WAVE file of 16-bit PCM. A data chunk whose stated size runs past the end (as a
// tool writing to a pipe leaves it) holds the whole frames that are there. Nothing when the
// bytes are no such file.
std::optional<PcmSound> parse_wav(QByteArrayView bytes);

// How long the sound lasts from its first to its last frame louder than 1 % of full scale, in
// seconds; 0 when it is all silence.
double trimmed_seconds(const PcmSound &sound);

// The same command with its sound written to standard output instead of played: "--stdout"
// goes first, among the options and before "--", and the rest is unchanged.
SpeechCommand measuring_command(const SpeechCommand &speak);

// The longest voice worth reading for a segment: four times its mouth time, and at least 10 s
// for a short segment whose words are longer than its letters (digits, symbols). A voice longer
// than that is far from any pace that could be chosen for it.
double longest_voice_seconds(QStringView segment);

// The most bytes of a sound worth reading, from its first bytes: its header and
// longest_seconds of samples at its own rate and channels once the header is in,
// MOST_WAV_HEAD_BYTES until then; nothing when the bytes are no sound of 16-bit PCM.
inline constexpr qsizetype MOST_WAV_HEAD_BYTES = 64 * 1024;
std::optional<qsizetype> sound_bytes_needed(QByteArrayView head, double longest_seconds);

// The length of a voice, or why it could not be measured. Neither, when the tool could not be
// started: the run that speaks will fail the same way and say so, in the one line of that
// failure.
struct VoiceLength
{
    std::optional<double> seconds;
    std::optional<QString> failure; // a line for error.log
};

// How long a measuring run may take before the watchdog stops it: far more than espeak-ng
// takes to write the longest segment's sound (under a second here).
inline constexpr std::chrono::milliseconds MEASURE_TIME_LIMIT { 5000 };

// What a measuring run may take: its time, the longest voice worth reading, and the grace a
// tool that is stopped has to end before it is killed.
struct MeasureBounds
{
    std::chrono::milliseconds time;
    double longest_seconds;
    std::chrono::milliseconds grace { std::chrono::seconds(2) };
};

// Runs the silent form of a speech command (measuring_command) as a speech tool's run, stopped
// after bounds.time, and measures the sound it writes, silence trimmed. Nothing is written to a
// file. The read stops, stopping the tool too, once the sound is longer than
// bounds.longest_seconds or its first bytes are no sound. Never on the UI thread: it waits.
VoiceLength measure_voice(const SpeechCommand &speak, const MeasureBounds &bounds);

// A segment's speech command, paced by measuring its voice (speech_command), and the first
// measuring failure if there was one: after a measurement that fails, logged or not, nothing
// more is measured, and the segment is said at the default pace.
struct PacedCommand
{
    SpeechCommand command;
    std::optional<QString> failure;
    int measurements = 0;
};
PacedCommand paced_speech_command(const QString &text, const VoiceChoice &choice,
    const std::function<VoiceLength(const SpeechCommand &)> &measure);
