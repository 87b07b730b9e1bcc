#pragma once

#include <QString>

// Replaces the file at path (or a link's target) with bytes in one step through a QSaveFile,
// making its folder when missing; anything but a regular file in its place is left alone. Every
// failure throws std::runtime_error "Cannot save <what> to <path>: <reason>", the file unchanged.
void save_file_atomically(const QString &path, const QByteArray &bytes, const QString &what);
