#pragma once

#include <QPoint>
#include <QSize>

class QWidget;

// The top-left corner that centres a window on the screen: half the screen less half the
// window, each halved with integer division rounding down.
QPoint centred_position(QSize screen, QSize window);

// Makes a new top-level window owned by parent, with title and size, kept above parent by the
// window manager, closed by Escape and freed when it closes.
QWidget *new_child_window(QWidget *parent, const QString &title, QSize size);

// Moves window to the centre of its screen.
void centre_on_screen(QWidget *window);
