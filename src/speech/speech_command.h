#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// A program and its arguments, started directly: never a shell line.
struct SpeechCommand
{
    QString program;
    QStringList arguments;
    friend bool operator==(const SpeechCommand &, const SpeechCommand &) = default;
};

// An AppleScript string literal holding text: backslashes and double quotes are escaped, so no
// character of the text can end the literal.
QString applescript_literal(const QString &text);

// macOS: the script runner speaks through the system voices.
SpeechCommand osascript_command(const QString &text, const QString &voice);

// The espeak-ng voice closest in spirit to a system voice name; plain English when unknown.
QString espeak_voice_for(const QString &voice);

// Linux: espeak-ng directly, paced so that the voice lasts as long as the mouth moves, the text
// after "--" so that a leading "-" is spoken, not parsed.
SpeechCommand espeak_command(const QString &text, const QString &voice);

// The command for the platform this program was built for.
SpeechCommand speech_command(const QString &text, const QString &voice);
