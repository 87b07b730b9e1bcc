#include "base/save_file.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace {

// Why QDir::mkpath could not make folder: the nearest thing on its way up that is there but is
// no folder, or the system's reason, the error the failed mkdir left.
QString folder_fault(const QString &folder, const QString &reason)
{
    for (QFileInfo at(folder); !at.isRoot(); at = QFileInfo(at.absolutePath())) {
        if (at.isDir())
            break;
        if (at.exists() || at.isSymLink())
            return (at.isFile() ? QStringLiteral("the file %1 is in the way")
                                : QStringLiteral("%1 is not a folder"))
                .arg(at.filePath());
    }
    return reason;
}

} // namespace

void save_file_atomically(const QString &path, const QByteArray &bytes, const QString &what)
{
    const auto fail = [&](const QString &why) {
        throw std::runtime_error(
            QStringLiteral("Cannot save %1 to %2: %3").arg(what, path, why).toStdString());
    };
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        fail(QStringLiteral("cannot create the folder %1: %2")
                 .arg(folder, folder_fault(folder, reason)));
    }

    // Only a regular file is replaced: a FIFO or a device in its place (or at the end of a link
    // from it) is left alone, as a folder is, not swapped for a file in a folder like /dev.
    const QFileInfo existing(path);
    if (existing.exists() && !existing.isFile())
        fail(existing.isDir() ? QStringLiteral("it is a folder")
                              : QStringLiteral("it is not a regular file"));

    // A save killed before its new file (name.XXXXXX beside the file) took the file's place left
    // it behind; one older than a minute belongs to no save under way. One that cannot be removed
    // stays, and the save goes on.
    const QFileInfo target = existing.isSymLink() ? QFileInfo(existing.symLinkTarget()) : existing;
    const QDateTime stale = QDateTime::currentDateTime().addSecs(-60);
    for (const QFileInfo &leftover : target.dir().entryInfoList(
             { target.fileName() + QStringLiteral(".??????") }, QDir::Files | QDir::Hidden)) {
        if (leftover.lastModified() < stale)
            QFile::remove(leftover.filePath());
    }

    // QSaveFile follows a symbolic link to its target and gives the new file the old one's
    // permissions; it never writes into the existing file, and drops its new file unless
    // committed. Unbuffered, because Qt 6.4 commits a file whose buffered write failed (on a full
    // disk, say) as if it were whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        fail(QStringLiteral("cannot create a file beside it: ") + file.errorString());
    // Written on after a short write, so that a failure gives the system's reason.
    for (qint64 done = 0; done < bytes.size();) {
        const qint64 written = file.write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0)
            fail(QStringLiteral("cannot write it: ") + file.errorString());
        done += written;
    }
    if (!file.commit())
        fail(QStringLiteral("cannot write it: ") + file.errorString());
}
