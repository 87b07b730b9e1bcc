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

// Below this share of full scale a sample counts as silence.
inline constexpr double SILENCE_LEVEL = 0.01;

// How long the sound lasts from its first to its last frame louder than SILENCE_LEVEL, in
// seconds; 0 when it is all silence.
double trimmed_seconds(const PcmSound &sound);

// The same command with its sound written to a file instead of played: "-w FILE" goes first,
// among the options and before "--", and the rest is unchanged.
SpeechCommand silent_command(const SpeechCommand &speak, const QString &wav_path);

// The length of a voice, or why it could not be measured.
struct VoiceLength
{
    std::optional<double> seconds;
    std::optional<QString> failure; // a line for error.log
};

// How long a measuring run may take before the watchdog stops it: far more than espeak-ng
// takes to write the longest segment's sound (under a second here).
inline constexpr std::chrono::milliseconds MEASURE_TIME_LIMIT { 5000 };

// Runs the silent form of a speech command under the speech tool's watchdog (run_and_wait,
// stopped after `limit`), then reads the sound it wrote to a temporary file and measures it
// with its leading and trailing silence trimmed. Runs on the calling thread: never the UI's.
VoiceLength measure_voice(const SpeechCommand &speak, std::chrono::milliseconds limit);

// A segment's speech command, paced by measuring its voice (speech_command), and the first
// measuring failure if there was one: after it nothing more is measured, and the segment is
// said at the default pace.
struct PacedCommand
{
    SpeechCommand command;
    std::optional<QString> failure;
    int measurements = 0;
};
using VoiceMeasurer = std::function<VoiceLength(const SpeechCommand &)>;
PacedCommand paced_speech_command(
    const QString &text, const QString &voice, const VoiceMeasurer &measure);
