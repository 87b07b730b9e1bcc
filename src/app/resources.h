#pragma once

#include "base/resource_files.h"

#include <QIcon>
#include <QImage>
#include <QString>

// The resource folder: the bundle's Resources folder on macOS, otherwise the folder that holds
// the program itself, links resolved. Needs the application object.
QString find_base_dir();

// A PNG decoded to 8-bit RGBA. Throws "Missing file: PATH", "PATH: it is not a regular file"
// (never opened: a FIFO would block the read), or the decoder's error.
QImage decode_image(const QString &path);

// The file of the same drawing at twice the size: "Dorvels/0.png" gives "Dorvels/0@2x.png".
QString double_size_path(const QString &path);

// Above a device pixel ratio of 1, the double-size drawing when its file decodes at twice the
// image's size, at a ratio of 2; otherwise the image. Never throws.
QImage sharpest_image(QImage image, const QString &path, qreal ratio);

QString window_icon_path(const QString &base_dir, int size);

// The window icon, and the tray's while the character sleeps, from the files that hold a
// picture; empty with none. UI thread.
QIcon load_window_icon(const QString &base_dir);
QIcon load_asleep_icon(const QString &base_dir);
