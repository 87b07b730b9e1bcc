/*
 * Turns a text and a voice name into the program and arguments that speak it. On macOS both are
 * quoted into a one-line script; elsewhere they become espeak-ng arguments, with a pace chosen by
 * measuring trial commands from the same builder as the final one.
 */
#include "speech/speech_command.h"

#include <QByteArray>
#include <QHash>

QString applescript_literal(const QString &text)
{
    QString literal;
    literal.reserve(text.size() + 2);
    literal += u'"';
    for (QChar c : text) {
        if (c == u'\\' || c == u'"')
            literal += u'\\';
        literal += c;
    }
    literal += u'"';
    return literal;
}

SpeechCommand osascript_command(const QString &text, const QString &voice)
{
    // Both values go in with one arg call, so a "%2" inside the spoken text stays as it is;
    // chained calls would put the voice there.
    const QString script = QStringLiteral("say %1 using %2")
                               .arg(applescript_literal(text), applescript_literal(voice));
    return { QStringLiteral("/usr/bin/osascript"), { QStringLiteral("-e"), script } };
}

QString espeak_voice_for(const QString &voice)
{
    // Fred is a male, somewhat robotic English voice.
    static const QHash<QString, QString> voices = {
        { QStringLiteral("Fred"), QStringLiteral("en-us+robosoft") },
    };
    return voices.value(voice, QStringLiteral("en"));
}

SpeechCommand espeak_command(const QString &text, const QString &voice, VoicePace pace)
{
    QStringList arguments { QStringLiteral("-v"), espeak_voice_for(voice), QStringLiteral("-s"),
        QString::number(pace.words_per_minute) };
    if (pace.word_gap > 0)
        arguments << QStringLiteral("-g") << QString::number(pace.word_gap);
    // The text is one argument of its own, so its spaces and quotes need no escaping.
    arguments << QStringLiteral("--") << text;
    return { QStringLiteral("/usr/bin/espeak-ng"), arguments };
}

SpeechCommand speech_command(
    const QString &text, const QString &voice, const CommandMeasure &measure)
{
#ifdef Q_OS_MACOS
    (void)measure;
    return osascript_command(text, voice);
#else
    const VoicePace pace = choose_voice_pace(text, mouth_seconds(text),
        [&](VoicePace trial) { return measure(espeak_command(text, voice, trial)); });
    return espeak_command(text, voice, pace);
#endif
}
