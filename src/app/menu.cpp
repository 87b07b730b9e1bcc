#include "app/jolking_dorvel.h"
#include "base/failure.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace {

QAction *add_command(
    QMenu *menu, const QString &label, JolkingDorvel *dorvel, void (JolkingDorvel::*command)())
{
    QAction *action = menu->addAction(label);
    const QByteArray where = ("menu command \"" + label + '"').toUtf8();
    QObject::connect(action, &QAction::triggered, dorvel,
        [dorvel, command, where] { guarded(where.constData(), [&] { (dorvel->*command)(); }); });
    return action;
}

} // namespace

void JolkingDorvel::setup_menu()
{
    // Alt and the first letter of a menu's title open it.
    auto *bar = new QMenuBar;

    // macOS moves the two entries to the top of its application menu, labels kept; elsewhere
    // they stay in a menu of the program's own name, with a quit command of its own.
    QMenu *app_menu = bar->addMenu(QStringLiteral("&Jolking Dorvel"));
    app_menu->setObjectName(QStringLiteral("apple"));
    add_command(app_menu, QStringLiteral("About Jolking Dorvel"), this, &JolkingDorvel::show_about)
        ->setMenuRole(QAction::AboutRole);
    add_command(app_menu, QStringLiteral("Settings"), this, &JolkingDorvel::show_settings_window)
        ->setMenuRole(QAction::ApplicationSpecificRole);
#ifndef Q_OS_MACOS
    QAction *quit = app_menu->addAction(QStringLiteral("Quit"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    QObject::connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit);
#endif

    QMenu *file_menu = bar->addMenu(QStringLiteral("&File"));
    add_command(file_menu, QStringLiteral("History"), this, &JolkingDorvel::show_history);

    special_menu = bar->addMenu(QStringLiteral("&Special"));
    jolk_now_action = add_command(
        special_menu, QStringLiteral("Jolk Now"), this, &JolkingDorvel::show_lumse_now);
    add_command(
        special_menu, QStringLiteral("Speak Text"), this, &JolkingDorvel::speak_text_window);
    announce_time_action = add_command(
        special_menu, QStringLiteral("Announce Time"), this, &JolkingDorvel::announce_current_time);
    sleep_action = add_command(
        special_menu, QStringLiteral("Go to sleep Dorvel!"), this, &JolkingDorvel::toggle_mute);
    root->setMenuBar(bar);
}
