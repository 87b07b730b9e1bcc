#include "windows/child_windows.h"

#include "windows/window_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>
#include <QWidget>
#include <QWindow>

QWidget *new_child_window(QWidget *parent, const QString &title, QSize size)
{
    // A dialog-type window is marked transient for its parent (on X11 a plain window is not),
    // and window managers keep a transient above its parent, also when the parent stays on top
    // and raises itself to speak.
    auto *window = new QWidget(parent, Qt::Dialog);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(title);
    window->setObjectName(title);
    window->resize(size);
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    QObject::connect(escape, &QShortcut::activated, window, &QWidget::close);
    return window;
}

QWidget *raise_open_window(QWidget *parent, const QString &title)
{
    // A closed window lingers hidden until its deletion runs: it does not count as open.
    for (QWidget *window : parent->findChildren<QWidget *>(title, Qt::FindDirectChildrenOnly)) {
        if (window->isWindow() && window->isVisible()) {
            window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
            window->raise();
            window->activateWindow();
            return window;
        }
    }
    return nullptr;
}

void place_beside_parent(QWidget *window)
{
    const QWidget *main = window->parentWidget();
    const QScreen *screen = main != nullptr && main->screen() != nullptr
        ? main->screen()
        : QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    PlacementInput input;
    input.screen = screen->geometry();
    input.available = screen->availableGeometry();
    input.window = window->size();
    if (main != nullptr && main->isVisible() && !main->isMinimized()) {
        input.main_frame = main->frameGeometry();
        // The new window has no frame until it shows; the window manager gives it one like
        // its parent's.
        input.frame = main->windowHandle()->frameMargins();
    }
    window->move(window_position(input));
}
