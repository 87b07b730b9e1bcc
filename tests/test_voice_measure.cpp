// Measuring a voice: reading espeak-ng's sound, trimming its silence, and the silent measuring
// run under the speech tool's watchdog, its sound read as it comes, with stand-in tools that
// behave and misbehave.
#include "speech/voice_measure.h"
#include "support/children.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <functional>
#include <optional>

using namespace std::chrono_literals;

namespace {

// Written into each header and used to turn seconds into samples. Lengths are compared to within
// 0.5 / RATE, half a frame, or about 23 microseconds.
constexpr int RATE = 22050;

// WAV fields are little-endian on any machine. The length is passed to append() because small
// values hold zero bytes, which would end a C string: 16 is 10 00 00 00 in hex.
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

// The defaults give a plain mono sound, and a row changes only the field it is about. The shape
// affects the header and the order of chunks: samples are written as 16 bits whatever bits says,
// and for two channels the caller lists them left, right, left, right.
struct WavShape
{
    int channels = 1;
    int bits = 16;
    // In a WAV header 1 means integer PCM and 3 floating point.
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
    // The bytes of fields that follow: 2 + 2 + 4 + 4 + 2 + 2. With 8 for this chunk's own header,
    // 12 for the RIFF start and 8 for the data chunk's header, the sound begins at byte 44, a
    // number the tests below count on.
    append_u32(format_chunk, 16);
    append_u16(format_chunk, shape.format);
    append_u16(format_chunk, quint16(shape.channels));
    append_u32(format_chunk, RATE);
    // Bytes per second, 22050 * 1 * 16 / 8 = 44100 for the plain shape, followed by the bytes per
    // frame, 2.
    append_u32(format_chunk, quint32(RATE * shape.channels * shape.bits / 8));
    append_u16(format_chunk, quint16(shape.channels * shape.bits / 8));
    append_u16(format_chunk, quint16(shape.bits));
    QByteArray data_chunk("data");
    append_u32(data_chunk, shape.stated_data_size.value_or(quint32(2 * samples.size())));
    for (const qint16 sample : samples)
        append_u16(data_chunk, quint16(sample));
    QByteArray bytes("RIFF");
    // Far more than the file holds, even in the plain shape, so parsing may not depend on this
    // size being true.
    append_u32(bytes, 0x7ffff000);
    bytes += "WAVE";
    // chunk_before_data is not written in this order, so the two fields cannot be combined.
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
        // Rounded to whole samples: 0.1 s is 2205 and 0.5 s is 11025. The sign flips at each
        // sample, so the wave has its full height from the first sample to the last and trimming
        // has an exact length to find. The first one is negative, so a trim that looked only at
        // positive samples would come out short.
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
    // A stand-in tool, or a child of one, left behind by a measuring run is still seen.
    void initTestCase() { QVERIFY(adopt_orphans()); }

    void silence_is_trimmed_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<double>("seconds"); // < 0: no sound file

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

        const std::vector<qint16> three { 9000, -9000, 9000 };
        QTest::newRow("plain") << wav(three) << 3.0 / RATE;
        // Written to a pipe, the size cannot be known: the header says "huge".
        QTest::newRow("streamed, the size unknown")
            << wav(three, with([](WavShape &s) { s.stated_data_size = 0x7ffff000; })) << 3.0 / RATE;
        QTest::newRow("cut inside a sample") << wav(three).chopped(1) << 2.0 / RATE;
        // Five samples stated as two whole frames and a half.
        QTest::newRow("cut inside a stereo frame") << wav(
            { 9000, 9000, 9000, 9000, 9000 }, with([](WavShape &s) {
                s.channels = 2;
                s.stated_data_size = 10;
            })) << 2.0 / RATE;
        // The header's size counts over the bytes that follow it.
        QTest::newRow("bytes after the stated data")
            << wav({ 9000, 9000, 0, 0 }, with([](WavShape &s) { s.stated_data_size = 2; }))
                + QByteArray(8, '\x7f')
            << 1.0 / RATE;
        QByteArray odd("LIST");
        append_u32(odd, 3);
        odd += "abc";
        odd += '\0'; // the pad byte of an odd-sized chunk
        QTest::newRow("an odd-sized chunk before the data")
            << wav(three, with([&](WavShape &s) { s.chunk_before_data = odd; })) << 3.0 / RATE;
        QTest::newRow("not a sound file") << QByteArray("espeak-ng: no such voice\n") << -1.0;
        QTest::newRow("empty") << QByteArray() << -1.0;
        QTest::newRow("8-bit samples") << wav(three, with([](WavShape &s) { s.bits = 8; })) << -1.0;
        QTest::newRow("floating-point samples")
            << wav(three, with([](WavShape &s) { s.format = 3; })) << -1.0;
        QTest::newRow("the data before its format")
            << wav(three, with([](WavShape &s) { s.data_before_format = true; })) << -1.0;
        QTest::newRow("no data chunk") << wav(three).left(36) << -1.0;
    }

    void silence_is_trimmed()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(double, seconds);
        const std::optional<double> trimmed = trimmed_seconds(bytes);
        QCOMPARE(trimmed.has_value(), seconds >= 0);
        if (trimmed)
            QVERIFY2(
                std::abs(*trimmed - seconds) < 0.5 / RATE, qPrintable(QString::number(*trimmed)));
    }

    void how_much_sound_is_read_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<double>("longest");
        QTest::addColumn<qsizetype>("needed"); // -1: no sound, read no more

        const QByteArray plain = wav({});
        // While the format is unknown, reading may go on, but only up to this limit.
        QTest::newRow("nothing yet") << QByteArray() << 2.0 << MOST_WAV_HEAD_BYTES;
        QTest::newRow("half a header") << plain.left(20) << 2.0 << MOST_WAV_HEAD_BYTES;
        // 44 bytes of header and 2 s of 22050 samples at 2 bytes each: 88244.
        QTest::newRow("the header: two seconds at its own rate")
            << plain << 2.0 << qsizetype(44 + 2 * RATE * 2);
        QTest::newRow("stereo takes twice the bytes")
            << wav({}, with([](WavShape &s) { s.channels = 2; })) << 2.0
            << qsizetype(44 + 2 * RATE * 4);
        // Whatever the header says the data holds, only the time counts.
        QTest::newRow("a header claiming 2 GB")
            << wav({}, with([](WavShape &s) { s.stated_data_size = 0x7ffff000; })) << 2.0
            << qsizetype(44 + 2 * RATE * 2);
        QByteArray huge_chunk("RIFF");
        append_u32(huge_chunk, 0x7ffff000);
        huge_chunk += "WAVELIST";
        // So close to the 32-bit limit that adding an offset to it in 32 bits would wrap round.
        // The format is never reached, so the head limit has to end the reading.
        append_u32(huge_chunk, 0xfffffff0);
        QTest::newRow("a 4 GB chunk before the format")
            << huge_chunk + QByteArray(1000, 'x') << 2.0 << MOST_WAV_HEAD_BYTES;
        // Refused from its first bytes, unlike half a header, which may still become a sound.
        QTest::newRow("not a sound")
            << QByteArray("espeak-ng: no such voice\n") << 2.0 << qsizetype(-1);
        QTest::newRow("8-bit samples")
            << wav({}, with([](WavShape &s) { s.bits = 8; })) << 2.0 << qsizetype(-1);
    }

    void how_much_sound_is_read()
    {
        QFETCH(QByteArray, head);
        QFETCH(double, longest);
        QFETCH(qsizetype, needed);
        QCOMPARE(sound_bytes_needed(head, longest).value_or(-1), needed);
    }

    void the_bound_follows_the_mouth()
    {
        // Long enough that four times the mouth's time passes the floor of 10 s; with a short text
        // the first comparison would meet the floor instead.
        const QString long_text = QString("Hello there, user. ").repeated(20);
        QCOMPARE(longest_voice_seconds(long_text), 4 * mouth_seconds(long_text));
        QVERIFY(longest_voice_seconds(long_text) > 10);
        // A short piece still has room for words longer than its letters: "2026".
        QCOMPARE(longest_voice_seconds(u"2026"), 10.0);
    }

    void a_measuring_run_data()
    {
        // The stand-in tool writes what it likes to its standard output; $SOUND is a sound of
        // 0.5 s (with 0.05 s of silence on either side), and the run may read 1 s of sound. A
        // run that should end by itself has 5 s, one that hangs 0.3 s.
        QTest::addColumn<QString>("script");
        QTest::addColumn<double>("seconds"); // < 0: not measured
        QTest::addColumn<QString>("failure");
        QTest::addColumn<int>("limit_ms");

        const QString no_sound = "/tool wrote no 16-bit PCM sound";
        QTest::newRow("writes a sound") << "cat \"$SOUND\"" << 0.5 << "" << 5000;
        // The sound is asked for on standard output, first among the options; the rest is kept.
        QTest::newRow("asked for its sound on its output")
            << "[ \"$*\" = \"--stdout -- Hello\" ] || exit 0; cat \"$SOUND\"" << 0.5 << "" << 5000;
        QTest::newRow("writes it slowly")
            << "head -c 1000 \"$SOUND\"; sleep 0.1; tail -c +1001 \"$SOUND\"" << 0.5 << "" << 5000;
        QTest::newRow("writes something else") << "echo nonsense" << -1.0 << no_sound << 5000;
        QTest::newRow("writes nothing") << "exit 0" << -1.0 << no_sound << 5000;
        QTest::newRow("fails") << "cat \"$SOUND\"; exit 3" << -1.0 << "exit status 3" << 5000;
        QTest::newRow("hangs and is stopped") << "exec sleep 30" << -1.0 << "stopped" << 300;
        QTest::newRow("never closes its output")
            << "cat \"$SOUND\"; exec sleep 30" << -1.0 << "stopped" << 300;
        QTest::newRow("closes its output and hangs")
            << "cat \"$SOUND\"; exec sleep 30 >&-" << -1.0 << "stopped" << 300;
        // The read stops at the bound, and so does the tool.
        QTest::newRow("writes endlessly")
            << "head -c 44 \"$SOUND\"; exec cat /dev/zero" << -1.0
            << "/tool wrote more sound than the piece could need (over 1 s)" << 5000;
        QTest::newRow("writes garbage endlessly")
            << "exec cat /dev/urandom" << -1.0 << no_sound << 5000;
        QTest::newRow("claims a huge chunk before the sound")
            << "printf 'RIFF\\377\\377\\377\\177WAVELIST\\360\\377\\377\\377'; exec cat /dev/zero"
            << -1.0 << no_sound << 5000;
        // What the tool wrote before it exited counts; its child is ended with the run.
        QTest::newRow("exits, its child holding the output open")
            << "cat \"$SOUND\"; sleep 30 & echo $! > \"$DIR/child\"" << 0.5 << "" << 5000;
    }

    void a_measuring_run()
    {
        QFETCH(QString, script);
        QFETCH(double, seconds);
        QFETCH(QString, failure);
        QFETCH(int, limit_ms);
        QTemporaryDir dir;
        QFile sound(dir.filePath("sound.wav"));
        QVERIFY(sound.open(QIODevice::WriteOnly));
        sound.write(wav(tone(0.05, 0.5, 0.05)));
        sound.close();
        const QString tool = dir.filePath("tool");
        QFile file(tool);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("#!/bin/sh\nSOUND='%1'\nDIR='%2'\n%3\n")
                       .arg(sound.fileName(), dir.path(), script)
                       .toUtf8());
        file.close();
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const VoiceLength length = measure_voice(
            { tool, { "--", "Hello" } }, { std::chrono::milliseconds(limit_ms), 1.0, 100ms });
        if (seconds >= 0) {
            QVERIFY2(length.seconds, qPrintable(length.failure.value_or("")));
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
        // No process of the tool's is left.
        QTRY_VERIFY(no_child_left());
        if (QFile child(dir.filePath("child")); child.open(QIODevice::ReadOnly))
            QVERIFY(gone(pid_t(child.readAll().trimmed().toLongLong())));
    }

    void a_missing_tool_is_left_to_the_run_that_speaks()
    {
        const VoiceLength length
            = measure_voice({ "/nonexistent/espeak-ng", { "--", "Hi" } }, { 1s, 10.0 });
        // The third outcome, neither a length nor a failure, for a program that cannot be started.
        QCOMPARE(length.seconds, std::nullopt);
        QCOMPARE(length.failure, std::nullopt);
    }

    void espeak_ng_itself_is_measured()
    {
        if (!QFileInfo::exists("/usr/bin/espeak-ng"))
            QSKIP("espeak-ng is not installed");
        const auto measured = [](int speed) {
            return measure_voice(
                espeak_command("Hello there, user.", {}, { speed, 0 }), { 20s, 10.0 });
        };
        const VoiceLength slow = measured(80), fast = measured(300);
        QVERIFY(slow.seconds && fast.seconds);
        QVERIFY(*fast.seconds > 0.2);
        QVERIFY(*slow.seconds > *fast.seconds);
    }
};

QTEST_GUILESS_MAIN(TestVoiceMeasure)
#include "test_voice_measure.moc"
