#include "app/early_images.h"

#include "app/regular_file.h"
#include "app/resources.h"

#include <QFileInfo>

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// libpng's reader and the file it reads, released however reading ends.
struct PngReader
{
    FILE *file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;

    ~PngReader()
    {
        if (png != nullptr)
            png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
        if (file != nullptr)
            std::fclose(file);
    }
};

// Faults end in a longjmp; warnings (an unknown chunk, say) are the usual reader's to judge.
void quiet_warning(png_structp, png_const_charp) { }

// Reads the header and asks libpng for 8-bit blue, green, red, alpha rows, Qt's ARGB32; false
// for a fault or a file left to the usual reader. Only libpng's own objects live between the
// setjmp and a fault's longjmp, here and in read_rows.
bool read_header(png_structp png, png_infop info, png_uint_32 *width, png_uint_32 *height)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    *width = png_get_image_width(png, info);
    *height = png_get_image_height(png, info);
    // Sixteen bits a channel are rounded by the usual reader in its own way: left to it.
    if (png_get_bit_depth(png, info) > 8 || *width > 32768 || *height > 32768)
        return false;
    const int colour = png_get_color_type(png, info);
    png_set_expand(png); // palette, grey under 8 bits and transparency become RGB(A)
    if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    if (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
        png_set_bgr(png);
        png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    } else {
        png_set_swap_alpha(png);
        png_set_filler(png, 0xff, PNG_FILLER_BEFORE);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    return png_get_rowbytes(png, info) == png_size_t(*width) * 4;
}

// Reads the pixels into the rows given; false for a fault, which leaves the rows half written.
bool read_rows(png_structp png, png_bytepp rows)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    return true;
}

std::vector<QImage> decode_all(const QStringList &paths)
{
    std::vector<QImage> images;
    images.reserve(std::size_t(paths.size()));
    for (const QString &path : paths) {
        std::optional<QImage> image = decode_png_alone(path);
        if (!image)
            return {};
        images.push_back(ready_to_paint(std::move(*image)));
    }
    return images;
}

// The window icon's sizes that are there, or nothing when one of them does not decode here.
std::optional<std::vector<QImage>> decode_icon(const QString &base_dir)
{
    std::vector<QImage> icon;
    for (int size : WINDOW_ICON_SIZES) {
        const QString path = window_icon_path(base_dir, size);
        if (!QFileInfo::exists(path))
            continue; // the sizes there are, as the usual reading takes them
        std::optional<QImage> image = decode_png_alone(path);
        if (!image)
            return std::nullopt;
        icon.push_back(ready_to_paint(std::move(*image)));
    }
    return icon;
}

} // namespace

std::optional<QImage> decode_png_alone(const QString &path)
{
    PngReader reader;
    const OpenedFile opened = open_regular_file(path, O_RDONLY);
    if (opened.fd < 0)
        return std::nullopt;
    reader.file = fdopen(opened.fd, "rb");
    if (reader.file == nullptr) {
        ::close(opened.fd);
        return std::nullopt;
    }
    reader.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, quiet_warning);
    if (reader.png == nullptr)
        return std::nullopt;
    reader.info = png_create_info_struct(reader.png);
    if (reader.info == nullptr)
        return std::nullopt;
    png_init_io(reader.png, reader.file);
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    if (!read_header(reader.png, reader.info, &width, &height))
        return std::nullopt;
    QImage image(int(width), int(height), QImage::Format_ARGB32);
    if (image.isNull())
        return std::nullopt;
    std::vector<png_bytep> rows(height);
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = image.scanLine(int(y));
    if (!read_rows(reader.png, rows.data()))
        return std::nullopt;
    return image;
}

QString program_folder_early()
{
#ifdef Q_OS_LINUX
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return program.isEmpty() ? QString() : QFileInfo(program).absolutePath();
#else
    return {};
#endif
}

EarlyImages decode_images_early(const QString &base_dir)
{
    if (base_dir.isEmpty())
        return {};
    // Two threads side by side, as the usual decoding, each file once: the first half of the
    // files then the window icon on one, the second half on the other.
    auto decoded = std::async(std::launch::async, [base_dir] {
        const DistinctPaths files = distinct_paths(image_paths_in_load_order(base_dir));
        const qsizetype half = files.distinct.size() / 2;
        auto later = std::async(std::launch::async, decode_all, files.distinct.sliced(half));
        std::vector<QImage> images = decode_all(files.distinct.first(half));
        EarlyDecoded early { {}, decode_icon(base_dir) };
        std::vector<QImage> rest = later.get();
        if (!images.empty() && !rest.empty()) {
            images.insert(images.end(), std::make_move_iterator(rest.begin()),
                std::make_move_iterator(rest.end()));
            early.images = images_in_path_order(std::move(images), files.index_of);
        }
        return early;
    });
    return { base_dir, std::move(decoded) };
}
