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
        icon.push_back(std::move(*image));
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
    // No object with a destructor is made between here and the next setjmp.
    if (setjmp(png_jmpbuf(reader.png)))
        return std::nullopt;
    png_init_io(reader.png, reader.file);
    png_read_info(reader.png, reader.info);
    const png_uint_32 width = png_get_image_width(reader.png, reader.info);
    const png_uint_32 height = png_get_image_height(reader.png, reader.info);
    const int colour = png_get_color_type(reader.png, reader.info);
    // Sixteen bits a channel are rounded by the usual reader in its own way: left to it.
    if (png_get_bit_depth(reader.png, reader.info) > 8 || width > 32768 || height > 32768)
        return std::nullopt;
    // Whatever the file holds becomes 8-bit blue, green, red, alpha in memory: Qt's ARGB32.
    png_set_expand(reader.png); // palette, grey under 8 bits and transparency become RGB(A)
    if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(reader.png);
    if (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
        png_set_bgr(reader.png);
        png_set_filler(reader.png, 0xff, PNG_FILLER_AFTER);
    } else {
        png_set_swap_alpha(reader.png);
        png_set_filler(reader.png, 0xff, PNG_FILLER_BEFORE);
    }
    png_set_interlace_handling(reader.png);
    png_read_update_info(reader.png, reader.info);
    if (png_get_rowbytes(reader.png, reader.info) != png_size_t(width) * 4)
        return std::nullopt;
    QImage image(int(width), int(height), QImage::Format_ARGB32);
    if (image.isNull())
        return std::nullopt;
    std::vector<png_bytep> rows(height);
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = image.scanLine(int(y));
    // From here a fault leaves the image and the rows as they are, and both are let go.
    if (setjmp(png_jmpbuf(reader.png)))
        return std::nullopt;
    png_read_image(reader.png, rows.data());
    png_read_end(reader.png, nullptr);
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
    // Two threads side by side, as the usual decoding: the first half of the images then the
    // window icon on one, the second half on the other.
    auto decoded = std::async(std::launch::async, [base_dir] {
        const QStringList paths = image_paths_in_load_order(base_dir);
        const qsizetype half = paths.size() / 2;
        auto later = std::async(std::launch::async, decode_all, paths.sliced(half));
        EarlyDecoded early { decode_all(paths.first(half)), std::nullopt };
        early.icon = decode_icon(base_dir);
        std::vector<QImage> rest = later.get();
        if (early.images.empty() || rest.empty())
            early.images.clear();
        else
            early.images.insert(early.images.end(), std::make_move_iterator(rest.begin()),
                std::make_move_iterator(rest.end()));
        return early;
    });
    return { base_dir, std::move(decoded) };
}
