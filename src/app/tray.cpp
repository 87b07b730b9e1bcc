#include "app/jolking_dorvel.h"
#include "app/resources.h"
#include "base/failure.h"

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
    if (tray != nullptr)
        return;
    // On X11, Qt follows the tray's selection owner while the icon is shown: a tray that starts
    // later, or starts again, gets the icon. Elsewhere only a tray there now can take it.
    if (!QSystemTrayIcon::isSystemTrayAvailable()
        && QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    tray = make_tray_icon();
    tray->show();
}

QSystemTrayIcon *JolkingDorvel::make_tray_icon()
{
    if (asleep_icon.isNull())
        asleep_icon = load_asleep_icon(services.base_dir);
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
    if (muted && !asleep_icon.isNull())
        icon->setIcon(asleep_icon);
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

void JolkingDorvel::update_tray()
{
    if (tray == nullptr)
        return;
    tray->setToolTip(tray_tooltip(quiet_verdict(quiet_sources), muted));
    // Without the sleeping picture's files, the one picture stays.
    const QIcon picture = muted && !asleep_icon.isNull() ? asleep_icon : QApplication::windowIcon();
    if (tray->icon().cacheKey() != picture.cacheKey())
        tray->setIcon(picture);
}
