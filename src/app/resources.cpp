#include "app/resources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QPixmap>

#include <initializer_list>
#include <stdexcept>

QString find_base_dir()
{
    QDir dir = QFileInfo(QCoreApplication::applicationFilePath()).canonicalPath();
#ifdef Q_OS_MACOS
    // Inside a bundle the program sits in Contents/MacOS and its data in Contents/Resources.
    if (dir.dirName() == QStringLiteral("MacOS"))
        dir.cd(QStringLiteral("../Resources"));
#endif
    return dir.canonicalPath();
}

namespace {

const QString WINDOW_ICON = QStringLiteral("icons/hicolor/%1x%1/apps/jolking-dorvel.png");

// A size whose file is not a regular file is never opened: a FIFO would block.
QIcon load_icon(const QString &base_dir, const QString &pattern, std::initializer_list<int> sizes)
{
    QIcon icon;
    for (int size : sizes) {
        const QString path = QDir(base_dir).filePath(pattern.arg(size));
        if (const QPixmap pixmap = QFileInfo(path).isFile() ? QPixmap(path, "png") : QPixmap();
            !pixmap.isNull())
            icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

QImage decode_image(const QString &path)
{
    const QFileInfo file(path);
    if (!file.exists())
        throw std::runtime_error(("Missing file: " + path).toStdString());
    if (!file.isFile())
        throw std::runtime_error(
            (path + QStringLiteral(": it is not a regular file")).toStdString());
    QImageReader reader(path, "png");
    const QImage image = reader.read();
    if (image.isNull())
        throw std::runtime_error(
            (path + QStringLiteral(": ") + reader.errorString()).toStdString());
    return image.convertToFormat(QImage::Format_ARGB32);
}

QString double_size_path(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix();
    return suffix.isEmpty() ? path + QStringLiteral("@2x")
                            : path.chopped(suffix.size() + 1) + QStringLiteral("@2x.") + suffix;
}

QImage sharpest_image(QImage image, const QString &path, qreal ratio)
{
    const QString sharp_path = double_size_path(path);
    // A file that is not a PNG is not decoded at all, and says nothing.
    QImage sharp = ratio > 1 && QFileInfo(sharp_path).isFile()
        ? QImageReader(sharp_path, "png").read().convertToFormat(QImage::Format_ARGB32)
        : QImage();
    if (sharp.isNull() || sharp.size() != image.size() * 2)
        return image;
    sharp.setDevicePixelRatio(2);
    return sharp;
}

QString window_icon_path(const QString &base_dir, int size)
{
    return QDir(base_dir).filePath(WINDOW_ICON.arg(size));
}

QIcon load_window_icon(const QString &base_dir)
{
    // Not the art's 512: no window list shows one so large, and decoded it takes a megabyte.
    return load_icon(base_dir, WINDOW_ICON, { 16, 32, 48, 64, 128, 256 });
}

QIcon load_asleep_icon(const QString &base_dir)
{
    // The sizes trays draw (16 to 24), and twice them.
    return load_icon(
        base_dir, QStringLiteral("icons/asleep/%1x%1.png"), { 16, 22, 24, 32, 44, 48 });
}
