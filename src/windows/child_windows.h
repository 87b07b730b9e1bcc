#pragma once

#include <QBoxLayout>
#include <QSize>
#include <QString>
#include <QWidget>

// A new window above parent, placed by window_position, closed by Escape, freed when closed, its
// widgets in a column without margins or spacing; nullptr, raising it, if one so titled is open.
QWidget *new_child_window(QWidget *parent, const QString &title, QSize size);

// The open window of parent titled title, shown, raised and activated; nullptr when none is open.
QWidget *raise_open_window(QWidget *parent, const QString &title);

// Adds a widget to a child window's column, centred, with pad pixels above and below it.
template <typename W> W *add_centred(QWidget *window, W *widget, int pad = 0)
{
    auto *column = static_cast<QBoxLayout *>(window->layout());
    column->addSpacing(pad);
    column->addWidget(widget, 0, Qt::AlignHCenter);
    column->addSpacing(pad);
    return widget;
}
