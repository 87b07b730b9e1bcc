#include "app/jolking_dorvel.h"
#include "app/platform_choice.h"
#include "app/single_instance.h"
#include "base/failure.h"

#include <QApplication>
#include <QCommandLineParser>

#include <iostream>

namespace {

// Answers --help, --version and bad arguments, and ends the process, before any window system is
// opened, so that these work without a display: the program takes those two options only.
void answer_arguments(int &argc, char *argv[])
{
    if (argc < 2)
        return;
    // Only for the program's name in the usage; gone before the real application object.
    const QCoreApplication parsing(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Cartoon companion who chats aloud on your desktop.\n"
                       "Settings and the rest are in its menus; it takes no other option."));
    // Declared here rather than with Qt's helpers, whose --help-all would list the window
    // system's options, which this program does not take.
    const QCommandLineOption help({ "h", "help" }, QStringLiteral("Show this help."));
    const QCommandLineOption version({ "v", "version" }, QStringLiteral("Show the version."));
    // "-platform" is one unknown option, not eight unknown letters.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOptions({ help, version });
    const bool parsed = parser.parse(QCoreApplication::arguments());
    if (!parsed || !parser.positionalArguments().isEmpty()) {
        const QString error = parsed
            ? QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments()[0])
            : parser.errorText();
        // Qt 6.4's showHelp writes to standard output whatever the exit code.
        std::cerr << (error + u'\n' + parser.helpText()).toStdString();
        end_process(2);
    }
    if (parser.isSet(help))
        parser.showHelp(0);
    if (parser.isSet(version))
        parser.showVersion();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication::setApplicationName(QStringLiteral("Jolking Dorvel"));
    QCoreApplication::setApplicationVersion(QStringLiteral(DORVEL_VERSION));
    answer_arguments(argc, argv);
    // Qt reads the window-system choice while the application object is built, and aborts
    // when none of it connects.
    choose_platform();
    if (say_if_no_display())
        return EXIT_FAILURE;
    QApplication app(argc, argv);
    tell_platform();
    // Lets the desktop match the window to its installed entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.jolkingdorvel.JolkingDorvel"));
    QApplication::setQuitOnLastWindowClosed(false);
    try {
        // A second start brings the running copy forward and ends here, before it says anything.
        OnlyInstance *only_instance
            = claim_only_instance(instance_places(QProcessEnvironment::systemEnvironment()))
                  .release();
        if (only_instance == nullptr)
            end_process(EXIT_SUCCESS);
        // Never destroyed: abandoned background tasks may still refer to it.
        auto *dorvel = new JolkingDorvel(Services::system());
        only_instance->on_activate = [dorvel] { dorvel->bring_forward(); };
        end_process(dorvel->run());
    } catch (const std::exception &error) {
        std::cerr << error.what() << std::endl;
        end_process(EXIT_FAILURE);
    }
}
