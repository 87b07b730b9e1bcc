#pragma once

#include <QDir>
#include <QRect>
#include <QSizeF>

#include <array>
#include <utility>

// The program's data files, relative to its resource folder.
inline constexpr auto PHRASES_FILE = "phrases_v6.txt";
inline constexpr auto SETTINGS_FILE = "lumsettings.json";
inline constexpr auto BASE_IMAGE_FILE = "Dorvels/0.png";

// Mouth shape key to image, in load order.
inline constexpr std::array<std::pair<const char *, const char *>, 7> MOUTH_FILES = { {
    { "mm", "Dorvels/mm.png" },
    { "uh", "Dorvels/uh.png" },
    { "oo", "Dorvels/oo.png" },
    { "ee", "Dorvels/ee.png" },
    { "ah", "Dorvels/ah.png" },
    { "th", "Dorvels/0.png" },
    { "pause", "Dorvels/mm.png" },
} };

inline constexpr std::array<const char *, 5> SLEEP_FRAME_FILES
    = { "Dorvels/Sleeping_1.png", "Dorvels/Sleeping_2.png", "Dorvels/Sleeping_3.png",
          "Dorvels/Sleeping_2.png", "Dorvels/Sleeping_1.png" };

// Where every character layer's top-left corner sits in the main window.
inline constexpr int X_VALUE = -200;
inline constexpr int Y_VALUE = -100;

// A layer is as large as its image in logical pixels (a pixmap's deviceIndependentSize).
inline QRect layer_geometry(QSizeF image_size)
{
    return { QPoint(X_VALUE, Y_VALUE), image_size.toSize() };
}

inline QString resource_path(const QString &base_dir, const char *relative)
{
    return QDir(base_dir).filePath(QString::fromUtf8(relative));
}
