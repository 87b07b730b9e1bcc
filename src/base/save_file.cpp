#include "base/save_file.h"

#include "base/failure.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <stdexcept>

void save_file_atomically(const QString &path, const QByteArray &bytes, const QString &what)
{
    const auto fail = [&](const QString &why) {
        throw std::runtime_error(
            QStringLiteral("Cannot save %1 to %2: %3").arg(what, path, why).toStdString());
    };
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        // The nearest thing on the way up that is there but is no folder, or the system's reason.
        QString reason = system_message(errno);
        for (QFileInfo at(folder); !at.isRoot() && !at.isDir(); at = QFileInfo(at.absolutePath())) {
            if (at.exists() || at.isSymLink()) {
                reason = (at.isFile() ? QStringLiteral("the file %1 is in the way")
                                      : QStringLiteral("%1 is not a folder"))
                             .arg(at.filePath());
                break;
            }
        }
        fail(QStringLiteral("cannot create the folder %1: %2").arg(folder, reason));
    }

    // A FIFO or device in its place (or at a link's end) is left alone, not swapped for a file.
    const QFileInfo existing(path);
    if (existing.exists() && !existing.isFile())
        fail(existing.isDir() ? QStringLiteral("it is a folder")
                              : QStringLiteral("it is not a regular file"));

    // What a save killed before its commit left (name.XXXXXX); past a minute, no save owns it.
    const QFileInfo target = existing.isSymLink() ? QFileInfo(existing.symLinkTarget()) : existing;
    const QDateTime stale = QDateTime::currentDateTime().addSecs(-60);
    for (const QFileInfo &leftover : target.dir().entryInfoList(
             { target.fileName() + QStringLiteral(".??????") }, QDir::Files | QDir::Hidden)) {
        if (leftover.lastModified() < stale)
            QFile::remove(leftover.filePath());
    }

    // Unbuffered, because Qt 6.4 commits a file whose buffered write failed (on a full disk, say)
    // as if it were whole; written on after a short write, so that a failure gives the reason.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        fail(QStringLiteral("cannot create a file beside it: ") + file.errorString());
    for (qint64 done = 0; done < bytes.size();) {
        const qint64 written = file.write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0)
            fail(QStringLiteral("cannot write it: ") + file.errorString());
        done += written;
    }
    if (!file.commit())
        fail(QStringLiteral("cannot write it: ") + file.errorString());
}
