#include "speech/voice_measure.h"

#include "speech/tool_run.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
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

// Where the samples of a RIFF WAVE of 16-bit PCM begin, and their format.
struct WavLayout
{
    int sample_rate = 0;
    int channels = 1;
    qsizetype data_offset = 0; // the first byte of the first sample; 0 until it is known
    qsizetype stated_size = 0; // of the samples, as the header says
};

// The layout of a sound from its first bytes, with no data_offset yet while more bytes are
// needed to tell; nothing when they are no such sound.
std::optional<WavLayout> read_wav_head(QByteArrayView bytes)
{
    if ((bytes.size() >= 4 && !has_tag(bytes, 0, "RIFF"))
        || (bytes.size() >= 12 && !has_tag(bytes, 8, "WAVE")))
        return std::nullopt;
    WavLayout layout;
    qsizetype at = 12;
    while (at + 8 <= bytes.size()) {
        const qsizetype size = qsizetype(read_u32(bytes, at + 4));
        const qsizetype body = at + 8;
        if (has_tag(bytes, at, "fmt ")) {
            if (size < 16)
                return std::nullopt;
            if (body + 16 > bytes.size())
                return layout;
            const quint16 kind = read_u16(bytes, body);
            layout.channels = read_u16(bytes, body + 2);
            layout.sample_rate = int(read_u32(bytes, body + 4));
            const int bits = read_u16(bytes, body + 14);
            if ((kind != PCM_FORMAT && kind != EXTENSIBLE_FORMAT) || bits != 16
                || layout.channels < 1 || layout.sample_rate < 1)
                return std::nullopt;
        } else if (has_tag(bytes, at, "data")) {
            if (layout.sample_rate == 0)
                return std::nullopt; // samples before their format
            layout.data_offset = body;
            layout.stated_size = size;
            return layout;
        }
        // Chunks are padded to an even length.
        at = body + size + (size & 1);
    }
    return layout;
}

} // namespace

std::optional<PcmSound> parse_wav(QByteArrayView bytes)
{
    const std::optional<WavLayout> head = read_wav_head(bytes);
    if (!head || head->data_offset == 0)
        return std::nullopt;
    const WavLayout &layout = *head;
    PcmSound sound { layout.sample_rate, layout.channels, {} };
    const qsizetype available = std::min(layout.stated_size, bytes.size() - layout.data_offset);
    const qsizetype frame_bytes = 2 * qsizetype(layout.channels);
    const qsizetype count = available / frame_bytes * layout.channels;
    sound.samples.resize(std::size_t(count));
    for (qsizetype i = 0; i < count; ++i)
        sound.samples[std::size_t(i)] = qint16(read_u16(bytes, layout.data_offset + 2 * i));
    return sound;
}

double trimmed_seconds(const PcmSound &sound)
{
    const int level = int(0.01 * 32768); // below 1 % of full scale: silence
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

SpeechCommand measuring_command(const SpeechCommand &speak)
{
    SpeechCommand silent = speak;
    silent.arguments.prepend(QStringLiteral("--stdout"));
    return silent;
}

double longest_voice_seconds(QStringView segment)
{
    return std::max(4 * mouth_seconds(segment), 10.0);
}

std::optional<qsizetype> sound_bytes_needed(QByteArrayView head, double longest_seconds)
{
    const std::optional<WavLayout> layout = read_wav_head(head);
    if (!layout)
        return std::nullopt;
    if (layout->data_offset == 0)
        return MOST_WAV_HEAD_BYTES;
    // Clamped, so that no rate or time can overflow the count.
    const double frames = std::ceil(std::clamp(longest_seconds, 0.0, 1e6) * layout->sample_rate);
    const double bytes = frames * 2 * layout->channels;
    return layout->data_offset + qsizetype(std::min(bytes, 1e12));
}

VoiceLength measure_voice(const SpeechCommand &speak, const MeasureBounds &bounds)
{
    const SpeechCommand silent = measuring_command(speak);
    ToolRun run(silent, { bounds.time, bounds.grace }, true);
    if (run.start())
        return {}; // said by the run that speaks, which cannot start either
    const QString no_sound = QStringLiteral("%1 wrote no 16-bit PCM sound").arg(silent.program);
    // Read as it comes, within the run's limit and what is worth reading, until the tool has exited
    // and all it wrote is read: a child of the tool holding the output open is no reason to wait.
    QProcess &tool = run.process();
    QByteArray bytes;
    std::optional<QString> why; // the read was cut short, and the tool is stopped
    for (;;) {
        bytes += tool.readAllStandardOutput();
        const std::optional<qsizetype> needed = sound_bytes_needed(bytes, bounds.longest_seconds);
        // No header of a sound, or none within the first MOST_WAV_HEAD_BYTES.
        if (!needed || (bytes.size() > *needed && read_wav_head(bytes)->data_offset == 0)) {
            why = no_sound;
            break;
        }
        if (bytes.size() > *needed) {
            why = QStringLiteral("%1 wrote more sound than the piece could need (over %2 s)")
                      .arg(silent.program)
                      .arg(bounds.longest_seconds);
            break;
        }
        if (tool.state() == QProcess::NotRunning || run.ms_left() == 0)
            break; // past the limit, the watchdog stops the tool
        // An output closed early leaves only the tool's end to wait for.
        if (!tool.waitForReadyRead(run.ms_left()) && tool.state() != QProcess::NotRunning)
            tool.waitForFinished(run.ms_left());
    }
    // When nothing more of its sound is wanted, it is stopped at once.
    const std::optional<QString> failure = run.finish(why.has_value());
    const std::optional<PcmSound> sound = parse_wav(bytes);
    if (!why)
        why = failure;
    if (!why && !sound)
        why = no_sound;
    if (why)
        return { std::nullopt,
            QStringLiteral("Cannot measure the voice, so it is spoken at the default pace: %1")
                .arg(*why) };
    return { trimmed_seconds(*sound), std::nullopt };
}

PacedCommand paced_speech_command(const QString &text, const QString &voice,
    const VoiceChoice &choice, const std::function<VoiceLength(const SpeechCommand &)> &measure)
{
    PacedCommand paced;
    bool failed = false;
    paced.command = speech_command(
        text, voice, choice, [&](const SpeechCommand &trial) -> std::optional<double> {
            if (failed)
                return std::nullopt;
            ++paced.measurements;
            const VoiceLength length = measure(trial);
            failed = !length.seconds;
            paced.failure = length.failure;
            return length.seconds;
        });
    return paced;
}
