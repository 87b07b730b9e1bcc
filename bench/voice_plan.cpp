// voice_plan [--json] [--language NAME] phrases|texts|times [FILE]
//
// The speech tool's command for every segment the program would speak: from the phrase file as
// the program reads it ("phrases"), from one text a line as typed into Speak Text ("texts"), or
// Announce Time's texts at many times of day ("times"). Each text is split and trimmed as the
// speech task does, and each segment is paced exactly as the program paces it: its voice is
// measured by silent runs of espeak-ng (this takes real time).
//
// By default, for each segment, these fields, each ended by a NUL byte:
//   MOUTH_MS  MEASURE_MS  MEASUREMENTS  ARGC  PROGRAM  ARGUMENT...
// MOUTH_MS is when the mouth's last shape is over; MEASURE_MS how long choosing the pace took
// (the measuring runs, in milliseconds with a fraction); ARGC the number of arguments that
// follow PROGRAM.
// With --language, the character's voice in one of espeak-ng's languages ("de") instead of
// its own. With --json, one line per segment: {"mouth_ms": ..., "command": [PROGRAM, ARGUMENT...]}.
// A measuring failure goes to standard error; that segment gets the default pace, as in the
// program.
#include "behaviour/chatter_rules.h"
#include "behaviour/phrase_source.h"
#include "speech/speech_command.h"
#include "speech/text_bound.h"
#include "speech/voice_measure.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <cstdio>
#include <iostream>

namespace {

void write_field(const QString &field)
{
    const QByteArray bytes = field.toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout);
    std::fputc('\0', stdout);
}

// Announce Time's text every 37 minutes around the clock: each hour and both halves of the day.
QStringList time_texts()
{
    QStringList texts;
    for (int minutes = 7; minutes < 24 * 60; minutes += 37)
        texts.append(time_announcement(QTime(minutes / 60, minutes % 60), QLocale()));
    return texts;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    const bool json = !arguments.isEmpty() && arguments.front() == "--json";
    if (json)
        arguments.removeFirst();
    VoiceChoice choice;
    if (arguments.size() > 1 && arguments.front() == "--language") {
        choice.language = arguments[1];
        arguments.remove(0, 2);
    }
    const QString kind = arguments.value(0);
    if (!((kind == "times" && arguments.size() == 1)
            || ((kind == "phrases" || kind == "texts") && arguments.size() == 2))) {
        std::cerr << "usage: voice_plan [--json] [--language NAME] phrases|texts FILE\n"
                     "       voice_plan [--json] [--language NAME] times\n";
        return 2;
    }
    QStringList texts;
    if (kind == "times") {
        texts = time_texts();
    } else if (kind == "phrases") {
        texts = load_phrase_file(arguments[1]).phrases;
    } else {
        QFile file(arguments[1]);
        if (!file.open(QIODevice::ReadOnly)) {
            std::cerr << "cannot read " << qPrintable(arguments[1]) << "\n";
            return 1;
        }
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (!line.isEmpty())
                texts.append(QString::fromUtf8(line));
        }
    }
    for (const QString &text : texts) {
        for (const QString &piece : split_segments(text)) {
            const QString segment = piece.trimmed();
            if (segment.isEmpty())
                continue;
            QElapsedTimer clock;
            clock.start();
            // Measured as the speech task measures, with the program's bounds.
            int measurements = 0;
            const SpeechCommand command = speech_command(
                segment, QStringLiteral("Fred"), choice, [&](const SpeechCommand &c) {
                    ++measurements;
                    const VoiceLength length
                        = measure_voice(c, { MEASURE_TIME_LIMIT, longest_voice_seconds(segment) });
                    if (length.failure)
                        std::cerr << qPrintable(*length.failure) << "\n";
                    return length.seconds;
                });
            const double measure_ms = double(clock.nsecsElapsed()) / 1e6;
            const int mouth_ms = qRound(mouth_seconds(segment) * 1000);
            if (json) {
                QJsonArray line { command.program };
                for (const QString &argument : command.arguments)
                    line.append(argument);
                // Written by hand so that mouth_ms comes first, as documented.
                std::cout << "{\"mouth_ms\": " << mouth_ms << ", \"command\": "
                          << QJsonDocument(line).toJson(QJsonDocument::Compact).toStdString() << "}"
                          << std::endl;
                continue;
            }
            write_field(QString::number(mouth_ms));
            write_field(QString::number(measure_ms, 'f', 2));
            write_field(QString::number(measurements));
            write_field(QString::number(command.arguments.size()));
            write_field(command.program);
            for (const QString &argument : command.arguments)
                write_field(argument);
        }
    }
    std::fflush(stdout);
    return 0;
}
