// A desktop for checking the program from outside: the screensaver and the notification
// service on the session bus, and a window of another program that goes fullscreen, each
// switched by a line on standard input:
//   lock on|off, dnd on|off, fullscreen on|off
// Prints "ready" once both services are on the bus, then "done" and the line after each one.
#include "support/stand_in_service.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>

#include <iostream>
#include <unistd.h>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    StandInService screensaver(SCREENSAVER, SCREENSAVER_PATH, SCREENSAVER);
    StandInService notifications(NOTIFICATIONS, NOTIFICATIONS_PATH, NOTIFICATIONS);
    if (!screensaver.join() || !notifications.join()) {
        std::cerr << "desktop stand-in: could not take the services' names on the bus\n";
        return 1;
    }
    QWidget film;
    film.setWindowTitle(QStringLiteral("Stand-in film"));
    film.resize(320, 200);

    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[256];
        const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            QCoreApplication::quit(); // the check ended
            return;
        }
        pending.append(buffer, got);
        for (qsizetype end; (end = pending.indexOf('\n')) >= 0; pending.remove(0, end + 1)) {
            const QByteArray line = pending.left(end).trimmed();
            const bool on = line.endsWith(" on");
            if (line.startsWith("lock "))
                screensaver.send_active(on);
            else if (line.startsWith("dnd "))
                notifications.send_inhibited(on);
            else if (line.startsWith("fullscreen ") && on) {
                film.showFullScreen();
                film.raise();
                film.activateWindow();
            } else if (line.startsWith("fullscreen "))
                film.showNormal();
            else {
                std::cerr << "desktop stand-in: unknown command: " << line.constData() << '\n';
                continue;
            }
            std::cout << "done " << line.constData() << std::endl;
        }
    });
    std::cout << "ready" << std::endl;
    return QApplication::exec();
}
