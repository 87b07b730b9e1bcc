#pragma once

#include <QString>

// Replaces path (or a link's target) with bytes in one step, making its folder; anything but a
// regular file there is left alone. Throws "Cannot save <what> to <path>: <reason>", leaving it.
void save_file_atomically(const QString &path, const QByteArray &bytes, const QString &what);
