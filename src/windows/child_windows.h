#pragma once

#include <QSize>
#include <QString>

class QWidget;

// The About, Settings, History and Speak Text windows, for the subsystems that open them.

// A new top-level window owned by parent, with title and size, kept above parent by the window
// manager, closed by Escape and freed when it closes. Its title names its kind.
QWidget *new_child_window(QWidget *parent, const QString &title, QSize size);

// The open window of parent titled title (made by new_child_window), shown, raised and
// activated; nullptr when none is open.
QWidget *raise_open_window(QWidget *parent, const QString &title);

// Moves a window about to show to where window_position puts it, given its parent's frame.
void place_beside_parent(QWidget *window);
