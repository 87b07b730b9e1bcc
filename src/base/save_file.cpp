#include "base/save_file.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <sys/stat.h>

namespace {

QString system_reason()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Makes a folder and the folders above it that are missing. Empty when the folder is there;
// otherwise why not, naming what is in the way or the system's reason.
QString make_folder(const QString &folder)
{
    const QStringList parts = folder.split(u'/', Qt::SkipEmptyParts);
    QString path;
    for (const QString &part : parts) {
        path += u'/' + part;
        const QByteArray name = QFile::encodeName(path);
        struct stat status
        {
        };
        if (::stat(name.constData(), &status) == 0) {
            if (S_ISDIR(status.st_mode))
                continue;
            return S_ISREG(status.st_mode) ? QStringLiteral("the file %1 is in the way").arg(path)
                                           : QStringLiteral("%1 is not a folder").arg(path);
        }
        if (errno != ENOENT)
            return QStringLiteral("cannot look at %1: %2").arg(path, system_reason());
        if (::mkdir(name.constData(), 0777) != 0 && errno != EEXIST)
            return path == folder ? system_reason()
                                  : QStringLiteral("cannot make %1: %2").arg(path, system_reason());
    }
    return {};
}

} // namespace

void save_file_atomically(const QString &path, const QByteArray &bytes, const QString &what)
{
    const auto fail = [&](const QString &why) {
        throw std::runtime_error(
            QStringLiteral("Cannot save %1 to %2: %3").arg(what, path, why).toStdString());
    };
    const QString folder = QFileInfo(path).absolutePath();
    if (const QString why = make_folder(folder); !why.isEmpty())
        fail(QStringLiteral("cannot create the folder %1: %2").arg(folder, why));

    // Only a regular file is replaced: a FIFO or a device in its place (or at the end of a link
    // from it) is left alone, as a folder is, not swapped for a file in a folder like /dev.
    if (const QFileInfo existing(path); existing.exists() && !existing.isFile())
        fail(existing.isDir() ? QStringLiteral("it is a folder")
                              : QStringLiteral("it is not a regular file"));

    // QSaveFile follows a symbolic link to its target and gives the new file the old one's
    // permissions; it never writes into the existing file. Unbuffered, because Qt 6.4 commits a
    // file whose buffered write failed (on a full disk, say) as if it were whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        fail(QFileInfo(path).isDir()
                ? QStringLiteral("it is a folder")
                : QStringLiteral("cannot create a file beside it: ") + file.errorString());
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
