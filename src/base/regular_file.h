#pragma once

#include <QByteArray>
#include <QString>

#include <sys/stat.h>

// A FIFO, device or socket in a data file's place would block a read for good (or, like /dev/zero,
// never end): every file read or appended to is refused unless it is a regular file.

struct FileBytes
{
    QByteArray bytes;
    bool missing = false; // no file at the path
    QString error; // why it was refused: "it is not a regular file", "cannot open it: ..."
};

// At most max_size + 1 bytes when max_size is not negative: more than max_size means larger.
FileBytes read_regular_file(const QString &path, qint64 max_size = -1);

struct OpenedFile
{
    int fd = -1; // owned by the caller; -1 when the file was refused
    struct stat status = {};
    bool missing = false; // never set with O_CREAT
    QString error;
};

// open(2) with O_NONBLOCK and O_CLOEXEC added; O_CREAT makes a file of mode 0666 less the umask.
OpenedFile open_regular_file(const QString &path, int flags);

// The user's own file, or while there is none the one shipped beside the program, if any.
QString own_or_shipped(const QString &own, const QString &shipped);
