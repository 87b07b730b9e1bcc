#include "speech/voice_measure.h"

#include "speech/tool_run.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

template <typename T> T little_endian(QByteArrayView bytes, qsizetype at)
{
    return qFromLittleEndian<T>(bytes.data() + at);
}

// The format of a RIFF WAVE of 16-bit PCM and where its samples begin, from its first bytes:
// data_offset stays 0 while more bytes are needed to tell. Nothing when they are no such sound.
struct WavHead
{
    int sample_rate = 0;
    int channels = 1;
    qsizetype data_offset = 0;
    qsizetype data_size = 0; // as the header says
};

std::optional<WavHead> read_wav_head(QByteArrayView bytes)
{
    if ((bytes.size() >= 4 && !bytes.startsWith("RIFF"))
        || (bytes.size() >= 12 && !bytes.sliced(8).startsWith("WAVE")))
        return std::nullopt;
    WavHead head;
    for (qsizetype at = 12; at + 8 <= bytes.size();) {
        const QByteArrayView chunk = bytes.sliced(at);
        const qsizetype size = little_endian<quint32>(bytes, at + 4);
        const qsizetype body = at + 8;
        if (chunk.startsWith("fmt ")) {
            if (size < 16)
                return std::nullopt;
            if (body + 16 > bytes.size())
                return head;
            const quint16 kind = little_endian<quint16>(bytes, body);
            head.channels = little_endian<quint16>(bytes, body + 2);
            head.sample_rate = int(little_endian<quint32>(bytes, body + 4));
            if ((kind != 1 && kind != 0xFFFE) // PCM, or its extensible form
                || little_endian<quint16>(bytes, body + 14) != 16 || head.channels < 1
                || head.sample_rate < 1)
                return std::nullopt;
        } else if (chunk.startsWith("data")) {
            if (head.sample_rate == 0)
                return std::nullopt; // samples before their format
            return WavHead { head.sample_rate, head.channels, body, size };
        }
        at = body + size + (size & 1); // chunks are padded to an even length
    }
    return head;
}

} // namespace

std::optional<double> trimmed_seconds(QByteArrayView wav)
{
    const std::optional<WavHead> head = read_wav_head(wav);
    if (!head || head->data_offset == 0)
        return std::nullopt;
    const qsizetype available = std::min(head->data_size, wav.size() - head->data_offset);
    const qsizetype count = available / (2 * head->channels) * head->channels;
    const auto loud = [&](qsizetype sample) {
        const int level = little_endian<qint16>(wav, head->data_offset + 2 * sample);
        return std::abs(level) > int(0.01 * 32768); // below 1 % of full scale: silence
    };
    qsizetype first = 0, last = count - 1;
    while (first < count && !loud(first))
        ++first;
    if (first == count)
        return 0.0;
    while (!loud(last))
        --last;
    return double(last / head->channels - first / head->channels + 1) / head->sample_rate;
}

double longest_voice_seconds(QStringView segment)
{
    return std::max(4 * mouth_seconds(segment), 10.0);
}

std::optional<qsizetype> sound_bytes_needed(QByteArrayView head, double longest_seconds)
{
    const std::optional<WavHead> layout = read_wav_head(head);
    if (!layout || layout->data_offset == 0)
        return layout ? std::optional(MOST_WAV_HEAD_BYTES) : std::nullopt;
    // Clamped, so that no rate or time can overflow the count.
    const double frames = std::ceil(std::clamp(longest_seconds, 0.0, 1e6) * layout->sample_rate);
    return layout->data_offset + qsizetype(std::min(frames * 2 * layout->channels, 1e12));
}

VoiceLength measure_voice(const SpeechCommand &speak, const MeasureBounds &bounds)
{
    SpeechCommand silent = speak;
    silent.arguments.prepend(QStringLiteral("--stdout")); // among the options, before "--"
    ToolRun run(silent, { bounds.time, bounds.grace }, true);
    if (run.start())
        return {}; // said by the run that speaks, which cannot start either
    const QString no_sound = QStringLiteral("%1 wrote no 16-bit PCM sound").arg(silent.program);
    // Read as it comes, within the bounds, until the tool has exited: a child of the tool holding
    // the output open is no reason to wait.
    QProcess &tool = run.process();
    QByteArray bytes;
    std::optional<QString> why; // the read was cut short, and the tool is stopped
    for (;;) {
        bytes += tool.readAllStandardOutput();
        const std::optional<qsizetype> needed = sound_bytes_needed(bytes, bounds.longest_seconds);
        if (!needed || bytes.size() > *needed) {
            // Past a header, too much sound; otherwise none, or no header in the first bytes.
            why = needed && read_wav_head(bytes)->data_offset > 0
                ? QStringLiteral("%1 wrote more sound than the piece could need (over %2 s)")
                      .arg(silent.program)
                      .arg(bounds.longest_seconds)
                : no_sound;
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
    const std::optional<double> seconds = trimmed_seconds(bytes);
    if (!why && !failure && seconds)
        return { seconds, std::nullopt };
    return { std::nullopt,
        QStringLiteral("Cannot measure the voice, so it is spoken at the default pace: %1")
            .arg(why.value_or(failure.value_or(no_sound))) };
}
