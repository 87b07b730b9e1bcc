#include "app/command_line.h"
#include "app/jolking_dorvel.h"
#include "app/platform_choice.h"
#include "app/single_instance.h"
#include "base/failure.h"

#include <QApplication>

#include <iostream>
#include <optional>

namespace {

// Answers --help, --version and bad arguments before any window system is opened, so that these
// work without a display. Nothing when the program is to start.
std::optional<int> answer_arguments(int &argc, char *argv[])
{
    if (argc < 2)
        return std::nullopt;
    // Only for the program's name in the usage; gone before the real application object.
    const QCoreApplication parsing(argc, argv);
    const auto answer = answer_command_line(QCoreApplication::arguments());
    if (!answer)
        return std::nullopt;
    std::cout << answer->to_stdout.toStdString() << std::flush;
    std::cerr << answer->to_stderr.toStdString() << std::flush;
    return answer->exit_code;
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
