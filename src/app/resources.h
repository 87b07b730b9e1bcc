#pragma once

#include "base/resource_files.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <QStringList>

#include <array>
#include <utility>
#include <vector>

// The sizes of the window icon, each from its own file under the resource folder. The art's
// largest, 512, is left out: no title bar or window list shows one that large, and decoded it
// would add a megabyte to the program's memory.
inline constexpr std::array<int, 6> WINDOW_ICON_SIZES = { 16, 32, 48, 64, 128, 256 };

// The resource folder: the bundle's Resources folder on macOS, otherwise the folder that holds
// the program itself, links resolved. Needs the application object.
QString find_base_dir();

// The thirteen image files as they are loaded at start: the base image, the mouth rows in table
// order, then the sleep frames. Some files are named more than once.
QStringList image_paths_in_load_order(const QString &base_dir);

// Where each path of a list is decoded: the list's distinct paths in the order they first
// appear, and for every path of the list the index of its own among them.
struct DistinctPaths
{
    QStringList distinct;
    std::vector<std::size_t> index_of;
};
DistinctPaths distinct_paths(const QStringList &paths);

// The window icon's file of one size under the resource folder.
QString window_icon_path(const QString &base_dir, int size);

// The window icon's images, decoded from the files of every size present; a file that cannot
// be read is left out. Needs no UI thread.
std::vector<QImage> decode_window_icon(const QString &base_dir);

// The window icon from its decoded images, which it takes; an empty icon when there are none.
// UI thread.
QIcon window_icon(std::vector<QImage> images);

// Both in one: the window icon from the files under the resource folder.
QIcon load_window_icon(const QString &base_dir);

// The sizes of the tray's sleeping icon: those trays draw (16 to 24), and twice them.
inline constexpr std::array<int, 6> ASLEEP_ICON_SIZES = { 16, 22, 24, 32, 44, 48 };

// The sleeping icon's file of one size under the resource folder.
QString asleep_icon_path(const QString &base_dir, int size);

// The tray's icon while the character sleeps, from the files of every size present; an empty
// icon when there are none. UI thread.
QIcon load_asleep_icon(const QString &base_dir);

// Reads the font configuration and the list of installed fonts, which the menu bar needs before
// the window's first frame. Safe on any thread; later callers find it done.
void load_font_list();

// A PNG decoded to red, green, blue and alpha at 8 bits each. Throws "Missing file: " and the
// path when there is no file, or the decoder's error when it cannot be read.
QImage decode_image(const QString &path);

// The file of the same drawing at twice the size: "Dorvels/0.png" gives "Dorvels/0@2x.png".
QString double_size_path(const QString &path);

// What to show of the image decoded from path on a screen with ratio device pixels to the point.
// Above 1: the double-size drawing when its file decodes at twice the image's size, marked as
// two device pixels to the point, so that it takes the same place as the image. Otherwise, or
// when that file is missing or bad, the image itself. Reads no file at a ratio of 1; never
// throws.
QImage sharpest_image(QImage image, const QString &path, qreal ratio);

// The images of a list of paths: one for each distinct file, and for every path of the list the
// index of its file's image.
struct DecodedImages
{
    std::vector<QImage> images;
    std::vector<std::size_t> index_of;
};

// Decodes every file of the paths once (on two threads) for a screen of the given ratio, as
// sharpest_image chooses, each made ready to paint. Throws the first failure of the files
// themselves, in the order given.
DecodedImages decode_images(const QStringList &paths, qreal ratio = 1);

// What making a pixmap does to a decoded image, done beforehand off the UI thread: an image
// whose pixels are all opaque is marked opaque, any other is premultiplied. The pixmap made of it
// with Qt::NoOpaqueDetection then takes its pixels as they are, and shows what it would have.
QImage ready_to_paint(QImage image);
