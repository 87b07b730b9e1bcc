#include "settings/settings_save.h"

#include "settings/settings_file.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <stdexcept>

void write_settings_file(const QString &path, qint64 min_interval, qint64 max_interval)
{
    save_file_atomically(
        path, format_settings(min_interval, max_interval), QStringLiteral("the settings"));
}

void save_file_atomically(const QString &path, const QByteArray &bytes, const QString &what)
{
    const auto fail = [&](const QString &why) {
        throw std::runtime_error(
            QStringLiteral("Cannot save %1 to %2: %3").arg(what, path, why).toStdString());
    };
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        fail(QStringLiteral("cannot create the folder ") + folder);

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
