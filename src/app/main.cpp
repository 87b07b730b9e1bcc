#include "app/failure.h"
#include "app/jolking_dorvel.h"
#include "app/platform_choice.h"

#include <QApplication>

#include <iostream>

int main(int argc, char *argv[])
{
    // Qt reads the window-system choice while the application object is built.
    choose_platform();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Jolking Dorvel"));
    QApplication::setApplicationVersion(QStringLiteral("1.0"));
    // Lets the desktop match the window to its installed entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.jolkingdorvel.JolkingDorvel"));
    QApplication::setQuitOnLastWindowClosed(false);
    JolkingDorvel *dorvel = nullptr;
    try {
        // Never destroyed: abandoned background tasks may still refer to it.
        dorvel = new JolkingDorvel;
    } catch (const std::exception &error) {
        std::cerr << error.what() << std::endl;
        end_process(EXIT_FAILURE);
    }
    end_process(dorvel->run());
}
