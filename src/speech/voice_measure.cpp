#include "speech/voice_measure.h"

#include "speech/tool_run.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>
#include <QtEndian>

#include <cstdlib>
#include <cstring>

namespace {

quint32 read_u32(QByteArrayView bytes, qsizetype at)
{
    return qFromLittleEndian<quint32>(bytes.data() + at);
}

quint16 read_u16(QByteArrayView bytes, qsizetype at)
{
    return qFromLittleEndian<quint16>(bytes.data() + at);
}

bool has_tag(QByteArrayView bytes, qsizetype at, const char *tag)
{
    return bytes.size() >= at + 4 && std::memcmp(bytes.data() + at, tag, 4) == 0;
}

constexpr quint16 PCM_FORMAT = 1;
constexpr quint16 EXTENSIBLE_FORMAT = 0xFFFE;

QString cannot_measure(const QString &why)
{
    return QStringLiteral("Cannot measure the voice, so it is spoken at the default pace: %1")
        .arg(why);
}

} // namespace

std::optional<PcmSound> parse_wav(QByteArrayView bytes)
{
    if (!has_tag(bytes, 0, "RIFF") || !has_tag(bytes, 8, "WAVE"))
        return std::nullopt;
    std::optional<PcmSound> format;
    qsizetype at = 12;
    while (at + 8 <= bytes.size()) {
        const qsizetype size = qsizetype(read_u32(bytes, at + 4));
        const qsizetype body = at + 8;
        if (has_tag(bytes, at, "fmt ")) {
            if (size < 16 || body + 16 > bytes.size())
                return std::nullopt;
            const quint16 kind = read_u16(bytes, body);
            const int channels = read_u16(bytes, body + 2);
            const int rate = int(read_u32(bytes, body + 4));
            const int bits = read_u16(bytes, body + 14);
            if ((kind != PCM_FORMAT && kind != EXTENSIBLE_FORMAT) || bits != 16 || channels < 1
                || rate < 1)
                return std::nullopt;
            format = PcmSound { rate, channels, {} };
        } else if (has_tag(bytes, at, "data")) {
            if (!format)
                return std::nullopt;
            const qsizetype available = std::min(size, bytes.size() - body);
            const qsizetype frame_bytes = 2 * qsizetype(format->channels);
            const qsizetype count = available / frame_bytes * format->channels;
            format->samples.resize(std::size_t(count));
            for (qsizetype i = 0; i < count; ++i)
                format->samples[std::size_t(i)] = qint16(read_u16(bytes, body + 2 * i));
            return format;
        }
        // Chunks are padded to an even length.
        at = body + size + (size & 1);
    }
    return std::nullopt;
}

double trimmed_seconds(const PcmSound &sound)
{
    const int level = int(SILENCE_LEVEL * 32768);
    const std::size_t channels = std::size_t(sound.channels);
    const std::size_t frames = sound.samples.size() / channels;
    const auto loud = [&](std::size_t frame) {
        for (std::size_t c = 0; c < channels; ++c) {
            if (std::abs(int(sound.samples[frame * channels + c])) > level)
                return true;
        }
        return false;
    };
    std::size_t first = 0;
    while (first < frames && !loud(first))
        ++first;
    if (first == frames || sound.sample_rate <= 0)
        return 0;
    std::size_t last = frames - 1;
    while (!loud(last))
        --last;
    return double(last - first + 1) / sound.sample_rate;
}

SpeechCommand silent_command(const SpeechCommand &speak, const QString &wav_path)
{
    SpeechCommand silent = speak;
    silent.arguments.prepend(wav_path);
    silent.arguments.prepend(QStringLiteral("-w"));
    return silent;
}

VoiceLength measure_voice(const SpeechCommand &speak, std::chrono::milliseconds limit)
{
    QTemporaryFile file(QDir::temp().filePath(QStringLiteral("dorvel-voice-XXXXXX.wav")));
    if (!file.open())
        return { std::nullopt,
            cannot_measure(QStringLiteral("no temporary sound file: %1").arg(file.errorString())) };
    file.close();
    if (const auto failure = run_and_wait(silent_command(speak, file.fileName()), { limit }))
        return { std::nullopt, cannot_measure(*failure) };
    QFile written(file.fileName());
    if (!written.open(QIODevice::ReadOnly))
        return { std::nullopt,
            cannot_measure(QStringLiteral("cannot read the sound file %1: %2")
                               .arg(written.fileName(), written.errorString())) };
    const std::optional<PcmSound> sound = parse_wav(written.readAll());
    if (!sound)
        return { std::nullopt,
            cannot_measure(
                QStringLiteral("%1 wrote no 16-bit PCM sound file").arg(speak.program)) };
    return { trimmed_seconds(*sound), std::nullopt };
}

PacedCommand paced_speech_command(
    const QString &text, const QString &voice, const VoiceMeasurer &measure)
{
    PacedCommand paced;
    paced.command
        = speech_command(text, voice, [&](const SpeechCommand &trial) -> std::optional<double> {
              if (paced.failure)
                  return std::nullopt;
              ++paced.measurements;
              const VoiceLength length = measure(trial);
              paced.failure = length.failure;
              return length.seconds;
          });
    return paced;
}
