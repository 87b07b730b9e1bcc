/*
 * Places a character layer at its fixed window offset and joins resource paths.
 */
#include "base/resource_files.h"

#include <QDir>

QRect layer_geometry(QSizeF image_size)
{
    return { QPoint(X_VALUE, Y_VALUE), image_size.toSize() };
}

QString resource_path(const QString &base_dir, const char *relative)
{
    return QDir(base_dir).filePath(QString::fromUtf8(relative));
}
