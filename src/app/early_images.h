#pragma once

#include <QImage>
#include <QString>

#include <future>
#include <optional>
#include <vector>

// The character's images can decode while the window system starts: this reader needs nothing
// of Qt's but QImage (libpng's own reader, no image plugins, no application object), so it may
// run before and while the application object is built. It takes only what it can give exactly
// as the usual reader would (8-bit files, with no colour conversion); for anything else, and for
// any fault, it gives nothing, and the usual reader decodes the file and reports the fault.

// A PNG file decoded into 32-bit ARGB, or nothing.
std::optional<QImage> decode_png_alone(const QString &path);

// What was decoded of one resource folder for a screen of ratio 1: the images in load order,
// empty unless every one of them decoded, and the window icon's sizes, nothing unless every icon
// file there is decoded.
struct EarlyDecoded
{
    std::vector<QImage> images;
    std::optional<std::vector<QImage>> icon;
};

struct EarlyImages
{
    QString base_dir;
    std::future<EarlyDecoded> decoded;
};

// The program's folder as the application object will find it, read without one where that can
// be done (Linux); otherwise an empty text.
QString program_folder_early();

// Starts decoding the images of base_dir on two threads; nothing for an empty base_dir.
EarlyImages decode_images_early(const QString &base_dir);
