#pragma once

#include "speech/voice_pace.h"

#include <QString>
#include <QStringList>

#include <functional>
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

// Linux: espeak-ng directly at a pace, the text after "--" so that a leading "-" is spoken, not
// parsed. Only whole numbers of the pace stand among the options.
SpeechCommand espeak_command(const QString &text, const QString &voice, VoicePace pace);

// How long the voice of a speech command lasts, silence trimmed; nothing when it could not be
// measured (see voice_measure.h).
using CommandMeasure = std::function<std::optional<double>(const SpeechCommand &)>;

// The command for the platform this program was built for. On Linux the voice of the very
// command to be run is measured at trial paces and paced to last as long as the segment's
// mouth moves (choose_voice_pace); the macOS voice keeps its own pace and nothing is measured.
SpeechCommand speech_command(
    const QString &text, const QString &voice, const CommandMeasure &measure);
