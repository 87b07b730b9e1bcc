#include "app/jolking_dorvel.h"
#include "app/resources.h"
#include "base/failure.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QUrl>

void JolkingDorvel::setup_tray()
{
    // On X11, Qt follows the tray's selection owner while the icon is shown: a tray that starts
    // later, or starts again, gets the icon. Elsewhere only a tray there now can take it.
    if (tray != nullptr
        || (!QSystemTrayIcon::isSystemTrayAvailable()
            && QGuiApplication::platformName() != QLatin1String("xcb")))
        return;
    make_tray_icon()->show();
}

QSystemTrayIcon *JolkingDorvel::make_tray_icon()
{
    if (asleep_icon.isNull())
        asleep_icon = load_asleep_icon(services.base_dir);
    tray = new QSystemTrayIcon(QApplication::windowIcon(), this);
    tray->setContextMenu(make_tray_menu());
    QObject::connect(
        tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            // The context menu opens by itself.
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                guarded("tray icon", [this] { bring_forward(); });
        });
    update_tray(); // its picture and tooltip as things are now
    return tray;
}

QMenu *JolkingDorvel::make_tray_menu()
{
    auto *menu = new QMenu(root);
    // The character's menu's own actions: the Special menu's follow sleep mode.
    menu->addActions(root->centralWidget()->actions());
    menu->addSeparator();
    menu->addAction(QStringLiteral("Quit"), qApp, &QCoreApplication::quit);
    return menu;
}

void JolkingDorvel::edit_phrases()
{
    // A warning that leaves the program running meanwhile; it goes when it is closed.
    const auto show_warning = [this](const QString &text) {
        auto *box = new QMessageBox(
            QMessageBox::Warning, QStringLiteral("Edit Phrases"), text, QMessageBox::Ok, root);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    };
    QString problem;
    const QString path = phrase_file_to_edit(services.places, &problem);
    if (path.isEmpty())
        show_warning(QStringLiteral("Cannot make your own phrase file: %1").arg(problem));
    else if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        show_warning(QStringLiteral("No program to edit %1 was found. Open it in a text editor; "
                                    "Dorvel reads it again once it is saved.")
                         .arg(path));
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
