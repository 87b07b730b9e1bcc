#include "app/window_placement.h"

#include <QGuiApplication>
#include <QScreen>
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
    auto *window = new QWidget(parent, Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(title);
    window->resize(size);
    return window;
}

void centre_on_screen(QWidget *window)
{
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (screen != nullptr)
        window->move(centred_position(screen->geometry().size(), window->size()));
}
