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
// no folder, or the system's reason (errno as the failed mkdir left it).
QString folder_fault(const QString &folder, int error)
{
    for (QFileInfo at(folder); !at.isRoot(); at = QFileInfo(at.absolutePath())) {
        if (at.exists() || at.isSymLink()) {
            if (at.isDir())
                break;
            return (at.isFile() ? QStringLiteral("the file %1 is in the way")
                                : QStringLiteral("%1 is not a folder"))
                .arg(at.filePath());
        }
    }
    return QString::fromLocal8Bit(std::strerror(error));
}

// A save killed between writing its new file (name.XXXXXX beside the file) and putting it in
// place leaves that file behind. One older than a minute belongs to no save under way. Only
// tidying: one that cannot be removed stays, and the save goes on.
void remove_leftovers(const QFileInfo &file)
{
    const QDateTime stale = QDateTime::currentDateTime().addSecs(-60);
    const QFileInfoList leftovers = file.dir().entryInfoList(
        { file.fileName() + QStringLiteral(".??????") }, QDir::Files | QDir::Hidden);
    for (const QFileInfo &leftover : leftovers) {
        if (leftover.lastModified() < stale)
            QFile::remove(leftover.filePath());
    }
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
        const int error = errno;
        fail(QStringLiteral("cannot create the folder %1: %2")
                 .arg(folder, folder_fault(folder, error)));
    }

    // Only a regular file is replaced: a FIFO or a device in its place (or at the end of a link
    // from it) is left alone, as a folder is, not swapped for a file in a folder like /dev.
    const QFileInfo existing(path);
    if (existing.exists() && !existing.isFile())
        fail(existing.isDir() ? QStringLiteral("it is a folder")
                              : QStringLiteral("it is not a regular file"));

    // QSaveFile follows a symbolic link to its target and gives the new file the old one's
    // permissions; it never writes into the existing file. Unbuffered, because Qt 6.4 commits a
    // file whose buffered write failed (on a full disk, say) as if it were whole.
    remove_leftovers(existing.isSymLink() ? QFileInfo(existing.symLinkTarget()) : existing);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        fail(QStringLiteral("cannot create a file beside it: ") + file.errorString());
    // Written on after a short write, so that a failure gives the system's reason.
    for (qint64 done = 0; done < bytes.size();) {
        const qint64 written = file.write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0) {
            // The reason first: cancelling replaces it with one of its own.
            const QString reason = file.errorString();
            file.cancelWriting(); // the old file stays as it was
            fail(QStringLiteral("cannot write it: ") + reason);
        }
        done += written;
    }
    if (!file.commit())
        fail(QStringLiteral("cannot write it: ") + file.errorString());
}
