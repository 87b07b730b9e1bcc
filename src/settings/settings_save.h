#pragma once

#include <QByteArray>
#include <QString>

// Writes the two values in the settings file's exact form. The bytes go to a temporary file in
// the same folder that then replaces the file in one step, so a reader, a second copy of the
// program saving at the same time, or a crash part way through sees the old file or the new
// one, never a mix. Where the file is a symbolic link its target is replaced; the file keeps
// its permissions. Anything but a regular file in its place (a folder, a FIFO, a device, or a
// link to one) is not replaced. Creates the folder (with parents) when missing. Every failure
// throws std::runtime_error with a message naming the path and the reason; the old file is then
// left as it was.
void write_settings_file(const QString &path, qint64 min_interval, qint64 max_interval);

// The same for any file: bytes are its whole new content, and what names it in the messages
// ("Cannot save <what> to <path>: <reason>").
void save_file_atomically(const QString &path, const QByteArray &bytes, const QString &what);
