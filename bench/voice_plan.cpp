// voice_plan phrases|texts FILE
//
// The speech tool's command for every segment the program would speak from a file: the phrase
// file as the program reads it ("phrases"), or one text a line as typed into Speak Text
// ("texts"). Each text is split and trimmed as the speech task does. For each segment it writes
// these fields, each ended by a NUL byte:
//   MOUTH_MS  FEATURES  ARGC  PROGRAM  ARGUMENT...
// MOUTH_MS is when the mouth's last shape is over; FEATURES the duration model's inputs,
// comma-separated; ARGC the number of arguments that follow PROGRAM.
#include "behaviour/phrase_file.h"
#include "speech/segments.h"
#include "speech/speech_command.h"
#include "speech/voice_pace.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <iostream>

namespace {

void write_field(const QString &field)
{
    const QByteArray bytes = field.toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout);
    std::fputc('\0', stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 3 || (arguments[1] != "phrases" && arguments[1] != "texts")) {
        std::cerr << "usage: voice_plan phrases|texts FILE\n";
        return 2;
    }
    QStringList texts;
    if (arguments[1] == "phrases") {
        texts = load_phrase_file(arguments[2]).phrases.to_list();
    } else {
        QFile file(arguments[2]);
        if (!file.open(QIODevice::ReadOnly)) {
            std::cerr << "cannot read " << qPrintable(arguments[2]) << "\n";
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
            write_field(QString::number(qRound(mouth_seconds(segment) * 1000)));
            QStringList features;
            for (double feature : voice_features(segment))
                features.append(QString::number(feature));
            write_field(features.join(u','));
            const SpeechCommand command = speech_command(segment, QStringLiteral("Fred"));
            write_field(QString::number(command.arguments.size()));
            write_field(command.program);
            for (const QString &argument : command.arguments)
                write_field(argument);
        }
    }
    return 0;
}
