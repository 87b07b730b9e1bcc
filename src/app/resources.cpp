#include "app/resources.h"

#include "base/regular_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QImageReader>

#include <algorithm>
#include <future>
#include <iterator>
#include <memory>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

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

QStringList image_paths_in_load_order(const QString &base_dir)
{
    QStringList paths { resource_path(base_dir, BASE_IMAGE_FILE) };
    for (const auto &[key, file] : MOUTH_FILES)
        paths.append(resource_path(base_dir, file));
    for (const char *file : SLEEP_FRAME_FILES)
        paths.append(resource_path(base_dir, file));
    return paths;
}

namespace {

// An image file opened for a reader, or nullptr with *error set (empty when there is no file).
// Anything but a regular file is refused before it is read: a FIFO would block the read.
std::unique_ptr<QFile> open_image_file(const QString &path, QString *error)
{
    const OpenedFile opened = open_regular_file(path, O_RDONLY);
    *error = opened.error;
    if (opened.fd < 0)
        return nullptr;
    auto file = std::make_unique<QFile>(path);
    if (!file->open(opened.fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(opened.fd);
        *error = file->errorString();
        return nullptr;
    }
    return file;
}

} // namespace

QString window_icon_path(const QString &base_dir, int size)
{
    return QDir(base_dir).filePath(
        QStringLiteral("icons/hicolor/%1x%1/apps/jolking-dorvel.png").arg(size));
}

std::vector<QImage> decode_window_icon(const QString &base_dir)
{
    std::vector<QImage> images;
    for (int size : WINDOW_ICON_SIZES) {
        QString error;
        const auto file = open_image_file(window_icon_path(base_dir, size), &error);
        if (!file)
            continue;
        QImageReader reader(file.get());
        if (QImage image = reader.read(); !image.isNull())
            images.push_back(std::move(image));
    }
    return images;
}

QIcon window_icon(std::vector<QImage> images)
{
    QIcon icon;
    // Each pixmap takes its image's pixels over, with no second copy.
    for (QImage &image : images)
        icon.addPixmap(QPixmap::fromImage(ready_to_paint(std::move(image)), Qt::NoOpaqueDetection));
    return icon;
}

QIcon load_window_icon(const QString &base_dir)
{
    return window_icon(decode_window_icon(base_dir));
}

QString asleep_icon_path(const QString &base_dir, int size)
{
    return QDir(base_dir).filePath(QStringLiteral("icons/asleep/%1x%1.png").arg(size));
}

QIcon load_asleep_icon(const QString &base_dir)
{
    std::vector<QImage> images;
    for (int size : ASLEEP_ICON_SIZES) {
        QString error;
        const auto file = open_image_file(asleep_icon_path(base_dir, size), &error);
        if (!file)
            continue;
        QImageReader reader(file.get());
        if (QImage image = reader.read(); !image.isNull())
            images.push_back(std::move(image));
    }
    return window_icon(std::move(images));
}

void load_font_list()
{
    // Every function of the font database locks it, and the first one to run fills it.
    QFontDatabase::families();
}

namespace {

// The channel order the raster engine paints from: whatever the PNG held (palette, grey, 16
// bits) is converted once, in place, so that a pixmap can take the pixels over as they are.
QImage as_argb32(QImage image)
{
    if (image.format() != QImage::Format_ARGB32
        && image.format() != QImage::Format_ARGB32_Premultiplied)
        image.convertTo(QImage::Format_ARGB32);
    return image;
}

} // namespace

QImage decode_image(const QString &path)
{
    QString error;
    const auto file = open_image_file(path, &error);
    if (!file && error.isEmpty())
        throw std::runtime_error(("Missing file: " + path).toStdString());
    if (!file)
        throw std::runtime_error(QStringLiteral("%1: %2").arg(path, error).toStdString());
    QImageReader reader(file.get(), "png");
    QImage image = reader.read();
    if (image.isNull())
        throw std::runtime_error(
            QStringLiteral("%1: %2").arg(path, reader.errorString()).toStdString());
    return as_argb32(std::move(image));
}

QString double_size_path(const QString &path)
{
    QString double_path = path;
    const qsizetype dot = double_path.lastIndexOf(u'.');
    const qsizetype slash = double_path.lastIndexOf(u'/');
    return dot > slash ? double_path.insert(dot, QStringLiteral("@2x"))
                       : double_path + QStringLiteral("@2x");
}

QImage sharpest_image(QImage image, const QString &path, qreal ratio)
{
    if (ratio <= 1)
        return image;
    QString error;
    const auto file = open_image_file(double_size_path(path), &error);
    if (!file)
        return image;
    QImageReader reader(file.get(), "png");
    // The signature and the size come first in the file: one that is not a PNG, or not of
    // twice the size, is not decoded at all.
    if (!reader.canRead() || reader.size() != image.size() * 2)
        return image;
    QImage sharp = reader.read();
    if (sharp.size() != image.size() * 2)
        return image;
    sharp = as_argb32(std::move(sharp));
    sharp.setDevicePixelRatio(2);
    return sharp;
}

QImage ready_to_paint(QImage image)
{
    if (image.format() != QImage::Format_ARGB32)
        return image;
    bool opaque = true;
    for (int y = 0; y < image.height() && opaque; ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        opaque = std::all_of(
            row, row + image.width(), [](QRgb pixel) { return qAlpha(pixel) == 255; });
    }
    if (opaque)
        image.reinterpretAsFormat(QImage::Format_RGB32);
    else
        image.convertTo(QImage::Format_ARGB32_Premultiplied);
    return image;
}

namespace {

std::vector<QImage> decode_in_order(const QStringList &paths, qreal ratio)
{
    std::vector<QImage> images;
    images.reserve(std::size_t(paths.size()));
    for (const QString &path : paths)
        images.push_back(ready_to_paint(sharpest_image(decode_image(path), path, ratio)));
    return images;
}

} // namespace

DistinctPaths distinct_paths(const QStringList &paths)
{
    DistinctPaths found;
    found.index_of.reserve(std::size_t(paths.size()));
    for (const QString &path : paths) {
        qsizetype index = found.distinct.indexOf(path);
        if (index < 0) {
            index = found.distinct.size();
            found.distinct.append(path);
        }
        found.index_of.push_back(std::size_t(index));
    }
    return found;
}

DecodedImages decode_images(const QStringList &paths, qreal ratio)
{
    // Two halves side by side: decoding is most of start-up's work. The first half's failure
    // is thrown first, so the file reported is still the first bad one in load order.
    const DistinctPaths files = distinct_paths(paths);
    const qsizetype half = files.distinct.size() / 2;
    auto later
        = std::async(std::launch::async, decode_in_order, files.distinct.sliced(half), ratio);
    DecodedImages decoded { decode_in_order(files.distinct.first(half), ratio), files.index_of };
    std::vector<QImage> rest = later.get();
    decoded.images.insert(decoded.images.end(), std::make_move_iterator(rest.begin()),
        std::make_move_iterator(rest.end()));
    return decoded;
}
