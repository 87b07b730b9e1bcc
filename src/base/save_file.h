#pragma once

#include <QByteArray>
#include <QString>

// Replaces the file at path with bytes in one step: they go to a temporary file in the same
// folder that then takes the file's place, so a reader, a second copy of the program saving at
// the same time, or a crash part way through sees the old file or the new one, never a mix.
// Where the file is a symbolic link its target is replaced; the file keeps its permissions.
// Anything but a regular file in its place (a folder, a FIFO, a device, or a link to one) is not
// replaced. Creates the folder (with parents) when missing, and removes what a save killed part
// way left beside the file (name.XXXXXX, older than a minute). Every failure throws
// std::runtime_error with a message naming what is saved and why ("Cannot save <what> to
// <path>: <reason>"); the old file is then left as it was.
void save_file_atomically(const QString &path, const QByteArray &bytes, const QString &what);
