// Measuring a voice: reading espeak-ng's sound files, trimming their silence, and the silent
// measuring run under the speech tool's watchdog, with stand-in tools.
#include "speech/voice_measure.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <functional>
#include <optional>

using namespace std::chrono_literals;

namespace {

constexpr int RATE = 22050;

void append_u32(QByteArray &bytes, quint32 value)
{
    char raw[4];
    qToLittleEndian(value, raw);
    bytes.append(raw, 4);
}

void append_u16(QByteArray &bytes, quint16 value)
{
    char raw[2];
    qToLittleEndian(value, raw);
    bytes.append(raw, 2);
}

struct WavShape
{
    int channels = 1;
    int bits = 16;
    quint16 format = 1;
    std::optional<quint32> stated_data_size; // what the header claims, when not the truth
    QByteArray chunk_before_data; // a whole chunk, header included
    bool data_before_format = false;
};

// A shape changed from the plain one.
WavShape with(const std::function<void(WavShape &)> &change)
{
    WavShape shape;
    change(shape);
    return shape;
}

QByteArray wav(const std::vector<qint16> &samples, const WavShape &shape = {})
{
    QByteArray format_chunk("fmt ");
    append_u32(format_chunk, 16);
    append_u16(format_chunk, shape.format);
    append_u16(format_chunk, quint16(shape.channels));
    append_u32(format_chunk, RATE);
    append_u32(format_chunk, quint32(RATE * shape.channels * shape.bits / 8));
    append_u16(format_chunk, quint16(shape.channels * shape.bits / 8));
    append_u16(format_chunk, quint16(shape.bits));
    QByteArray data_chunk("data");
    append_u32(data_chunk, shape.stated_data_size.value_or(quint32(2 * samples.size())));
    for (const qint16 sample : samples)
        append_u16(data_chunk, quint16(sample));
    QByteArray bytes("RIFF");
    append_u32(bytes, 0x7ffff000);
    bytes += "WAVE";
    if (shape.data_before_format)
        return bytes + data_chunk + format_chunk;
    return bytes + format_chunk + shape.chunk_before_data + data_chunk;
}

// Silence, then a square wave of the given height, then silence; in seconds.
std::vector<qint16> tone(
    double before, double during, double after, qint16 height = 10000, qint16 background = 0)
{
    std::vector<qint16> samples;
    const auto add = [&](double seconds, qint16 level) {
        const int count = int(std::lround(seconds * RATE));
        for (int i = 0; i < count; ++i)
            samples.push_back(i % 2 ? level : qint16(-level));
    };
    add(before, background);
    add(during, height);
    add(after, background);
    return samples;
}

} // namespace

class TestVoiceMeasure : public QObject
{
    Q_OBJECT

private slots:
    void silence_is_trimmed_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<double>("seconds");

        QTest::newRow("leading and trailing silence") << wav(tone(0.1, 0.5, 0.2)) << 0.5;
        QTest::newRow("no silence") << wav(tone(0, 0.5, 0)) << 0.5;
        QTest::newRow("all silence") << wav(tone(0.3, 0, 0)) << 0.0;
        QTest::newRow("no samples") << wav({}) << 0.0;
        QTest::newRow("a hum under 1 % of full scale is silence")
            << wav(tone(0.1, 0.2, 0.4, 12000, 300)) << 0.2;
        QTest::newRow("just over 1 % is not") << wav(tone(0.1, 0.2, 0.4, 12000, 400)) << 0.7;
        QTest::newRow("one click") << wav({ 0, 0, 20000, 0, 0 }) << 1.0 / RATE;
        // Frames of two channels: the right one speaks while the left is silent.
        QTest::newRow("stereo") << wav(
            { 0, 0, 0, 5000, 0, -5000, 0, 0 }, with([](WavShape &s) { s.channels = 2; }))
                                << 2.0 / RATE;
    }

    void silence_is_trimmed()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(double, seconds);
        const std::optional<PcmSound> sound = parse_wav(bytes);
        QVERIFY(sound);
        QCOMPARE(sound->sample_rate, RATE);
        QVERIFY2(std::abs(trimmed_seconds(*sound) - seconds) < 0.5 / RATE,
            qPrintable(QString::number(trimmed_seconds(*sound))));
    }

    void what_a_sound_file_holds_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("samples"); // -1: no sound file

        const std::vector<qint16> three { 1, 2, 3 };
        QTest::newRow("plain") << wav(three) << 3;
        // Written to a pipe, the size cannot be known: the header says "huge".
        QTest::newRow("streamed, the size unknown")
            << wav(three, with([](WavShape &s) { s.stated_data_size = 0x7ffff000; })) << 3;
        QTest::newRow("cut inside a sample") << wav(three).chopped(1) << 2;
        QTest::newRow("cut inside a stereo frame") << wav({ 1, 2, 3, 4, 5 }, with([](WavShape &s) {
            s.channels = 2;
            s.stated_data_size = 10;
        })) << 4;
        QByteArray odd("LIST");
        append_u32(odd, 3);
        odd += "abc";
        odd += '\0'; // the pad byte of an odd-sized chunk
        QTest::newRow("an odd-sized chunk before the data")
            << wav(three, with([&](WavShape &s) { s.chunk_before_data = odd; })) << 3;
        QTest::newRow("not a sound file") << QByteArray("espeak-ng: no such voice\n") << -1;
        QTest::newRow("empty") << QByteArray() << -1;
        QTest::newRow("8-bit samples") << wav(three, with([](WavShape &s) { s.bits = 8; })) << -1;
        QTest::newRow("floating-point samples")
            << wav(three, with([](WavShape &s) { s.format = 3; })) << -1;
        QTest::newRow("the data before its format")
            << wav(three, with([](WavShape &s) { s.data_before_format = true; })) << -1;
        QTest::newRow("no data chunk") << wav(three).left(36) << -1;
    }

    void what_a_sound_file_holds()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, samples);
        const std::optional<PcmSound> sound = parse_wav(bytes);
        QCOMPARE(sound.has_value(), samples >= 0);
        if (sound) {
            QCOMPARE(int(sound->samples.size()), samples);
            for (int i = 0; i < samples; ++i)
                QCOMPARE(sound->samples[std::size_t(i)], qint16(i + 1));
        }
    }

    void the_silent_run_writes_a_file_and_keeps_the_rest()
    {
        const SpeechCommand speak { "/usr/bin/espeak-ng",
            { "-v", "en", "-s", "90", "--", "-w /tmp/elsewhere.wav" } };
        const SpeechCommand silent = silent_command(speak, "/tmp/dorvel-voice-1.wav");
        QCOMPARE(silent.program, speak.program);
        QCOMPARE(silent.arguments,
            (QStringList { "-w", "/tmp/dorvel-voice-1.wav", "-v", "en", "-s", "90", "--",
                "-w /tmp/elsewhere.wav" }));
    }

    void a_measuring_run_data()
    {
        QTest::addColumn<QString>("script"); // the stand-in tool; $2 is where the sound goes
        QTest::addColumn<double>("seconds"); // < 0: not measured
        QTest::addColumn<QString>("failure");

        QTest::newRow("writes a sound") << "cp \"$SOUND\" \"$2\"" << 0.5 << "";
        QTest::newRow("writes something else")
            << "echo nonsense > \"$2\"" << -1.0 << "wrote no 16-bit PCM sound file";
        QTest::newRow("writes nothing") << "exit 0" << -1.0 << "wrote no 16-bit PCM sound file";
        QTest::newRow("fails") << "cp \"$SOUND\" \"$2\"; exit 3" << -1.0 << "exit status 3";
        QTest::newRow("hangs and is stopped") << "exec sleep 30" << -1.0 << "stopped";
    }

    void a_measuring_run()
    {
        QFETCH(QString, script);
        QFETCH(double, seconds);
        QFETCH(QString, failure);
        QTemporaryDir dir;
        QFile sound(dir.filePath("sound.wav"));
        QVERIFY(sound.open(QIODevice::WriteOnly));
        sound.write(wav(tone(0.05, 0.5, 0.05)));
        sound.close();
        // The tool notes where it was told to write, so the test can see that file is gone.
        const QString tool = dir.filePath("tool");
        QFile file(tool);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("#!/bin/sh\nSOUND='%1'\necho \"$2\" > '%2'\n%3\n")
                       .arg(sound.fileName(), dir.filePath("told"), script)
                       .toUtf8());
        file.close();
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

        const VoiceLength length = measure_voice({ tool, { "--", "Hello" } }, 200ms);
        if (seconds >= 0) {
            QVERIFY(length.seconds);
            QVERIFY(std::abs(*length.seconds - seconds) < 0.5 / RATE);
            QCOMPARE(length.failure, std::nullopt);
        } else {
            QCOMPARE(length.seconds, std::nullopt);
            QVERIFY(length.failure);
            QVERIFY2(length.failure->startsWith("Cannot measure the voice, so it is spoken at the "
                                                "default pace: "),
                qPrintable(*length.failure));
            QVERIFY2(length.failure->contains(failure), qPrintable(*length.failure));
        }
        QFile told(dir.filePath("told"));
        QVERIFY(told.open(QIODevice::ReadOnly));
        const QString target = QString::fromUtf8(told.readAll()).trimmed();
        QVERIFY(target.endsWith(".wav"));
        QVERIFY2(!QFileInfo::exists(target), "the temporary sound file is left behind");
    }

    void a_missing_tool_is_not_measured()
    {
        const VoiceLength length = measure_voice({ "/nonexistent/espeak-ng", { "--", "Hi" } }, 1s);
        QCOMPARE(length.seconds, std::nullopt);
        QVERIFY(length.failure && length.failure->contains("Cannot start /nonexistent/espeak-ng"));
    }

    void espeak_ng_itself_is_measured()
    {
        if (!QFileInfo::exists("/usr/bin/espeak-ng"))
            QSKIP("espeak-ng is not installed");
        const auto measured = [](int speed) {
            return measure_voice(espeak_command("Hello there, user.", "Fred", { speed, 0 }), 20s);
        };
        const VoiceLength slow = measured(80), fast = measured(300);
        QVERIFY(slow.seconds && fast.seconds);
        QVERIFY(*fast.seconds > 0.2);
        QVERIFY(*slow.seconds > *fast.seconds);
    }
};

QTEST_GUILESS_MAIN(TestVoiceMeasure)
#include "test_voice_measure.moc"
