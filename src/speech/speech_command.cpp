#include "speech/speech_command.h"

#include "speech/voice_pace.h"

#include <QByteArray>
#include <QHash>

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <vector>

extern char **environ;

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

SpeechCommand espeak_command(const QString &text, const QString &voice)
{
    const VoicePace pace = voice_pace(text);
    QStringList arguments { QStringLiteral("-v"), espeak_voice_for(voice), QStringLiteral("-s"),
        QString::number(pace.words_per_minute) };
    if (pace.word_gap > 0)
        arguments << QStringLiteral("-g") << QString::number(pace.word_gap);
    arguments << QStringLiteral("--") << text;
    return { QStringLiteral("/usr/bin/espeak-ng"), arguments };
}

SpeechCommand speech_command(const QString &text, const QString &voice)
{
#ifdef Q_OS_MACOS
    return osascript_command(text, voice);
#else
    return espeak_command(text, voice);
#endif
}

std::optional<QString> run_and_wait(const SpeechCommand &command)
{
    std::vector<QByteArray> encoded;
    encoded.reserve(command.arguments.size() + 1);
    encoded.push_back(command.program.toUtf8());
    for (const QString &argument : command.arguments)
        encoded.push_back(argument.toUtf8());
    for (const QByteArray &argument : encoded) {
        if (argument.contains('\0'))
            return QStringLiteral("Cannot start %1: an argument holds a NUL character")
                .arg(command.program);
    }
    std::vector<char *> argv;
    for (QByteArray &argument : encoded)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    if (spawned != 0)
        return QStringLiteral("Cannot start %1: %2")
            .arg(command.program, QString::fromStdString(std::generic_category().message(spawned)));
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return QStringLiteral("Cannot wait for %1: %2")
                .arg(command.program,
                    QString::fromStdString(std::generic_category().message(errno)));
    }
    return std::nullopt;
}
