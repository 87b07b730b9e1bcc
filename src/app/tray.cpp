#include "app/failure.h"
#include "app/jolking_dorvel.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QSystemTrayIcon>

namespace {

QAction *special_action(QMenu *special_menu, const QString &label)
{
    for (QAction *action : special_menu->actions())
        if (action->text() == label)
            return action;
    return nullptr;
}

} // namespace

void JolkingDorvel::setup_tray()
{
    if (tray != nullptr || !QSystemTrayIcon::isSystemTrayAvailable())
        return;
    tray = make_tray_icon();
    tray->show();
}

QSystemTrayIcon *JolkingDorvel::make_tray_icon()
{
    auto *icon = new QSystemTrayIcon(QApplication::windowIcon(), this);
    icon->setContextMenu(make_tray_menu());
    QObject::connect(
        icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::DoubleClick)
                return; // the context menu opens by itself
            guarded("tray icon", [this] {
                root->setWindowState(root->windowState() & ~Qt::WindowMinimized);
                root->show();
                root->raise();
                root->activateWindow();
            });
        });
    icon->setToolTip(tray_tooltip(quiet_verdict(quiet_sources), muted));
    return icon;
}

QMenu *JolkingDorvel::make_tray_menu()
{
    auto *menu = new QMenu(root);
    // The Special menu's own actions: their labels and their enabled state follow sleep mode.
    for (const QString &label : { QStringLiteral("Jolk Now"), QStringLiteral("Announce Time") })
        if (QAction *action = special_action(special_menu, label))
            menu->addAction(action);
    menu->addAction(special_menu->actions().constLast());
    menu->addSeparator();
    QAction *quit = menu->addAction(QStringLiteral("Quit"));
    QObject::connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit);
    return menu;
}

void JolkingDorvel::update_tray_tooltip()
{
    if (tray != nullptr)
        tray->setToolTip(tray_tooltip(quiet_verdict(quiet_sources), muted));
}
