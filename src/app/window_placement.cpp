#include "app/window_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>
#include <QWidget>

namespace {
int floor_half(int value)
{
    return value >= 0 ? value / 2 : -((1 - value) / 2);
}
} // namespace

QPoint centred_position(QSize screen, QSize window)
{
    return { floor_half(screen.width()) - floor_half(window.width()),
        floor_half(screen.height()) - floor_half(window.height()) };
}

QWidget *new_child_window(QWidget *parent, const QString &title, QSize size)
{
    // A dialog-type window is marked transient for its parent (on X11 a plain window is not),
    // and window managers keep a transient above its parent, also when the parent stays on top
    // and raises itself to speak. Centred, these windows would otherwise open under Dorvel.
    auto *window = new QWidget(parent, Qt::Dialog);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(title);
    window->resize(size);
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    QObject::connect(escape, &QShortcut::activated, window, &QWidget::close);
    return window;
}

void centre_on_screen(QWidget *window)
{
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (screen != nullptr)
        window->move(centred_position(screen->geometry().size(), window->size()));
}
