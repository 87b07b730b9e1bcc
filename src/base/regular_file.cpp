/*
 * Opens and reads data files, refusing whatever is not a regular file. Reading goes through
 * open_regular_file, then hands the descriptor to a QFile that closes it. A refusal leaves fd at
 * -1, with either missing set or a reason in error.
 */
#include "base/regular_file.h"

#include "base/failure.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

FileBytes read_regular_file(const QString &path, qint64 max_size)
{
    const OpenedFile opened = open_regular_file(path, O_RDONLY);
    if (opened.fd < 0)
        return { {}, opened.missing, opened.error };
    QFile file;
    FileBytes read;
    // With max_size 10, a 50-byte file is asked for 11 bytes, which shows it is too large; a
    // 4-byte one is asked for 5 and gives 4.
    if (file.open(opened.fd, QIODevice::ReadOnly, QFile::AutoCloseHandle))
        // No more asked for than the file holds: Qt makes a buffer of the size asked for.
        read.bytes = max_size < 0 ? file.readAll() : file.read(std::min(max_size, file.size()) + 1);
    else
        ::close(opened.fd);
    if (!file.isOpen() || file.error() != QFileDevice::NoError)
        read.error = QStringLiteral("cannot read it: ") + file.errorString();
    return read;
}

OpenedFile open_regular_file(const QString &path, int flags)
{
    OpenedFile opened;
    const auto refuse = [&](const QString &why) {
        opened.error = why;
        return opened;
    };
    const QByteArray name = QFile::encodeName(path);
    const QString not_regular = QStringLiteral("it is not a regular file");
    // Looked at first so a FIFO is named as one; the descriptor's type is what counts.
    if (::stat(name.constData(), &opened.status) == 0 && !S_ISREG(opened.status.st_mode))
        return refuse(not_regular);
    // O_NONBLOCK keeps this from waiting on a FIFO put there after the stat above; an open
    // interrupted by a signal is tried again.
    do
        opened.fd = ::open(name.constData(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
    while (opened.fd < 0 && errno == EINTR);
    if (opened.fd < 0) {
        // With O_CREAT, ENOENT means something else, such as an absent folder on the way, so it is
        // reported as an error.
        opened.missing = errno == ENOENT && (flags & O_CREAT) == 0;
        return refuse(opened.missing ? QString() : "cannot open it: " + system_message(errno));
    }
    if (fstat(opened.fd, &opened.status) != 0 || !S_ISREG(opened.status.st_mode)) {
        const QString why = S_ISREG(opened.status.st_mode)
            ? "cannot look at it: " + system_message(errno)
            : not_regular;
        ::close(opened.fd);
        // Callers take an fd of 0 or more as open and theirs to close, so the closed number must
        // not get out.
        opened.fd = -1;
        return refuse(why);
    }
    return opened;
}

QString own_or_shipped(const QString &own, const QString &shipped)
{
    return shipped.isEmpty() || QFileInfo::exists(own) ? own : shipped;
}
