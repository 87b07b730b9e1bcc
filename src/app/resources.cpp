#include "app/resources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString find_base_dir()
{
    const QString program_dir
        = QFileInfo(QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath())
              .absolutePath();
#ifdef Q_OS_MACOS
    // Inside a bundle the program sits in Contents/MacOS and its data in Contents/Resources.
    const QDir resources(program_dir + QStringLiteral("/../Resources"));
    if (QDir(program_dir).dirName() == QStringLiteral("MacOS") && resources.exists())
        return resources.canonicalPath();
#endif
    return program_dir;
}

QString resource_path(const QString &base_dir, const char *relative)
{
    return QDir(base_dir).filePath(QString::fromUtf8(relative));
}
