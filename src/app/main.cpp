#include "app/jolking_dorvel.h"
#include "app/platform_choice.h"
#include "app/single_instance.h"
#include "base/failure.h"

#include <QApplication>
#include <QCommandLineParser>

#include <iostream>
#include <optional>

namespace {

// Answers --help, --version and bad arguments before any window system is opened, so that these
// work without a display: the program takes those two options only. Nothing when it is to start.
std::optional<int> answer_arguments(int &argc, char *argv[])
{
    if (argc < 2)
        return std::nullopt;
    // Only for the program's name in the usage; gone before the real application object.
    const QCoreApplication parsing(argc, argv);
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
    if (!parser.parse(QCoreApplication::arguments()))
        error = parser.errorText();
    else if (!parser.positionalArguments().isEmpty())
        error = QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments()[0]);
    if (!error.isEmpty()) {
        std::cerr << (error + u'\n' + parser.helpText()).toStdString() << std::flush;
        return 2;
    }
    if (parser.isSet(help))
        std::cout << parser.helpText().toStdString() << std::flush;
    else if (parser.isSet(version))
        std::cout << "Jolking Dorvel " DORVEL_VERSION "\n" << std::flush;
    else
        return std::nullopt;
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication::setApplicationName(QStringLiteral("Jolking Dorvel"));
    QCoreApplication::setApplicationVersion(QStringLiteral(DORVEL_VERSION));
    if (const auto exit_code = answer_arguments(argc, argv))
        return *exit_code;
    // Qt reads the window-system choice while the application object is built, and aborts
    // when none of it connects.
    choose_platform();
    if (say_if_no_display())
        return EXIT_FAILURE;
    QApplication app(argc, argv);
    tell_platform();
    // A second start brings the running copy forward and ends here, before it says anything.
    OnlyInstance *only_instance = claim_only_instance_of_this_session().release();
    if (only_instance == nullptr)
        end_process(EXIT_SUCCESS);
    // Lets the desktop match the window to its installed entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.jolkingdorvel.JolkingDorvel"));
    QApplication::setQuitOnLastWindowClosed(false);
    JolkingDorvel *dorvel = nullptr;
    try {
        // Never destroyed: abandoned background tasks may still refer to it.
        dorvel = new JolkingDorvel(Services::system());
    } catch (const std::exception &error) {
        std::cerr << error.what() << std::endl;
        end_process(EXIT_FAILURE);
    }
    only_instance->on_activate = [dorvel] { dorvel->bring_forward(); };
    end_process(dorvel->run());
}
