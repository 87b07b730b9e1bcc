#pragma once

#include "base/resource_files.h"

#include <QIcon>
#include <QImage>
#include <QString>

// The bundle's Resources folder on macOS, else the program's own folder. Needs the application.
QString find_base_dir();

// A PNG in 8-bit RGBA; throws "Missing file: PATH", "PATH: it is not a regular file" or its error.
QImage decode_image(const QString &path);

// The file of the same drawing at twice the size: "Dorvels/0.png" gives "Dorvels/0@2x.png".
QString double_size_path(const QString &path);

// Above a device pixel ratio of 1, the @2x drawing when it decodes at twice the size; never throws.
QImage sharpest_image(QImage image, const QString &path, qreal ratio);

QString window_icon_path(const QString &base_dir, int size);

// From the files that hold a picture; empty with none. UI thread.
QIcon load_window_icon(const QString &base_dir);
QIcon load_asleep_icon(const QString &base_dir);
