#pragma once

#include <QString>

#include <sys/stat.h>

// Opening the program's files without waiting. A FIFO, a device or a socket where a data file
// should be would block an open or a read for good (or, like /dev/zero, never end), so every
// file the program reads or appends to is looked at before it is opened, opened without
// blocking, and refused unless it is a regular file.
struct OpenedFile
{
    int fd = -1; // owned by the caller; -1 when the file was refused
    struct stat status
    {
    };
    bool missing = false; // no file at the path (never set with O_CREAT)
    QString error; // why it was refused: "cannot open it: ...", "it is not a regular file"
};

// Opens path with flags as for open(2), O_NONBLOCK and O_CLOEXEC added; O_CREAT makes a file of
// mode 0666 less the umask.
OpenedFile open_regular_file(const QString &path, int flags);

// Reads up to count bytes from fd into bytes, as many as there are; -1 on a read error.
qint64 read_fully(int fd, char *bytes, qint64 count);
