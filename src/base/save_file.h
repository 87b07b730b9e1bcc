#pragma once

#include <QString>

// Replaces the file at path with bytes in one step (a QSaveFile beside it takes its place), so a
// reader, a second copy of the program saving at the same time or a crash part way sees the old
// file or the new one, never a mix. A symbolic link's target is replaced; the file keeps its
// permissions; anything but a regular file in its place is left alone. Makes the folder when
// missing, and removes what a killed save left beside the file. Every failure throws
// std::runtime_error "Cannot save <what> to <path>: <reason>", the old file left as it was.
void save_file_atomically(const QString &path, const QByteArray &bytes, const QString &what);
