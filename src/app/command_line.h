#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What the program does with its command line, which takes two options only: --help and
// --version print and end the program with status 0; anything else (an unknown option, an
// argument) prints the error and the usage on standard error and ends it with status 2.
struct CommandLineAnswer
{
    int exit_code = 0;
    QString to_stdout;
    QString to_stderr;
};

// The answer to the command line, the program's name first; nothing when the program is to
// start. The usage names the program as the application object's arguments do, so one must
// exist.
std::optional<CommandLineAnswer> answer_command_line(const QStringList &arguments);
