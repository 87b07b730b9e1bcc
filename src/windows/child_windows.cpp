#include "windows/child_windows.h"

#include "windows/window_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>
#include <QWindow>

namespace {

QPoint beside_parent(const QWidget *window)
{
    const QWidget *main = window->parentWidget();
    const QScreen *screen
        = main->screen() != nullptr ? main->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return window->pos();
    PlacementInput input;
    input.screen = screen->geometry();
    input.available = screen->availableGeometry();
    input.window = window->size();
    if (main->isVisible() && !main->isMinimized()) {
        input.main_frame = main->frameGeometry();
        // The new window has no frame until it shows; it will get one like its parent's.
        input.frame = main->windowHandle()->frameMargins();
    }
    return window_position(input);
}

} // namespace

QWidget *new_child_window(QWidget *parent, const QString &title, QSize size)
{
    if (raise_open_window(parent, title) != nullptr)
        return nullptr;
    // A dialog-type window is transient for its parent (on X11 a plain one is not); managers keep
    // a transient above its parent, also when the parent stays on top and raises itself to speak.
    auto *window = new QWidget(parent, Qt::Dialog);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(title);
    window->setObjectName(title);
    window->resize(size);
    window->move(beside_parent(window));
    auto *column = new QVBoxLayout(window);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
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
