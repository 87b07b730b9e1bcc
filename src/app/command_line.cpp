/*
 * Turns the arguments into an exit status and the text for one output stream, printing nothing
 * itself. Faults are settled before either option is looked at, so --help beside a stray argument
 * still gives status 2; help then wins over version when both are given.
 */
#include "app/command_line.h"

#include <QCommandLineParser>
#include <QCoreApplication>

std::optional<CommandLineAnswer> answer_command_line(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Cartoon companion who chats aloud on your desktop.\n"
                       "Settings and the rest are in its menus; it takes no other option."));
    // Declared here rather than with Qt's helpers, whose --help-all would list the window
    // system's options, which this program does not take.
    const QCommandLineOption help(
        { QStringLiteral("h"), QStringLiteral("help") }, QStringLiteral("Show this help."));
    const QCommandLineOption version(
        { QStringLiteral("v"), QStringLiteral("version") }, QStringLiteral("Show the version."));
    // "-platform" is one unknown option, not eight unknown letters.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOption(help);
    parser.addOption(version);

    QString error;
    // parse() only records a fault, where process() would print it and exit by itself. Stray
    // arguments are no fault to Qt, so they need their own test; only the first is named.
    if (!parser.parse(arguments))
        error = parser.errorText();
    else if (!parser.positionalArguments().isEmpty())
        error = QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments()[0]);
    if (!error.isEmpty())
        return CommandLineAnswer { 2, {}, error + u'\n' + parser.helpText() };
    if (parser.isSet(help))
        return CommandLineAnswer { 0, parser.helpText(), {} };
    if (parser.isSet(version))
        return CommandLineAnswer { 0,
            QCoreApplication::applicationName() + u' ' + QCoreApplication::applicationVersion()
                + u'\n',
            {} };
    return std::nullopt;
}
