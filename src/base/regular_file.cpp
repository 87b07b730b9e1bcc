#include "base/regular_file.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

QString system_error(const char *what)
{
    return QStringLiteral("%1: %2").arg(
        QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

const QString NOT_REGULAR = QStringLiteral("it is not a regular file");

} // namespace

FileBytes read_regular_file(const QString &path, qint64 max_size)
{
    const QFileInfo info(path);
    if (!info.exists())
        return { {}, true, {} };
    if (!info.isFile())
        return { {}, false, NOT_REGULAR };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return { {}, false, QStringLiteral("cannot open it: ") + file.errorString() };
    // No more asked for than the file holds: Qt makes a buffer of the size asked for, which
    // for the settings file added 0.7 MiB to the peak memory at start.
    const qint64 wanted = std::min(max_size, file.size()) + 1;
    FileBytes read { max_size < 0 ? file.readAll() : file.read(wanted), false, {} };
    if (file.error() != QFileDevice::NoError)
        read.error = QStringLiteral("cannot read it: ") + file.errorString();
    return read;
}

OpenedFile open_regular_file(const QString &path, int flags)
{
    OpenedFile opened;
    const QByteArray name = QFile::encodeName(path);
    // Looked at first, so that the reason given for a FIFO is what it is, whatever the open
    // would have said; the type is checked again on the descriptor, which is what counts.
    if (::stat(name.constData(), &opened.status) == 0 && !S_ISREG(opened.status.st_mode)) {
        opened.error = NOT_REGULAR;
        return opened;
    }
    do
        opened.fd = ::open(name.constData(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
    while (opened.fd < 0 && errno == EINTR);
    if (opened.fd < 0) {
        opened.missing = errno == ENOENT && (flags & O_CREAT) == 0;
        if (!opened.missing)
            opened.error = system_error("cannot open it");
    } else if (fstat(opened.fd, &opened.status) != 0 || !S_ISREG(opened.status.st_mode)) {
        opened.error
            = S_ISREG(opened.status.st_mode) ? system_error("cannot look at it") : NOT_REGULAR;
        ::close(opened.fd);
        opened.fd = -1;
    }
    return opened;
}
