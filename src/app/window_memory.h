#pragma once

#include <QMargins>
#include <QRect>
#include <QString>

#include <optional>
#include <vector>

// Where the main window was put: its frame in desktop coordinates, and its QScreen::name.
struct KeptPlace
{
    QRect frame;
    QString screen;
    friend bool operator==(const KeptPlace &, const KeptPlace &) = default;
};

struct ScreenArea
{
    QString name;
    QRect available;
};

// The kept place in the file's bytes, one JSON object with "x", "y", "width", "height" and
// "screen"; or nothing, with why in *why. Numbers are whole, within a million of 0, sizes from 1.
std::optional<KeptPlace> parse_kept_place(const QByteArray &bytes, QString *why);

// Nothing when the file is missing, or with a line naming it and why in *problem when it is bad.
std::optional<KeptPlace> read_kept_place(const QString &path, QString *problem);

// Saves the file in one step; throws std::runtime_error naming the path and the reason.
void write_kept_place(const QString &path, const KeptPlace &place);

// The kept frame's corner when the frame (at least window_size large) lies inside the available
// area of its screen, or of any when that one is gone; nothing lets the window manager place it.
std::optional<QPoint> restored_position(
    const KeptPlace &kept, QSize window_size, const std::vector<ScreenArea> &screens);

// A window's frame (X11), a layer surface's margins, or nothing: Qt has 0,0 for a Wayland toplevel.
enum class PlaceReport { Frame, LayerMargins, Nothing };

struct ShownWindow
{
    PlaceReport report = PlaceReport::Frame;
    QRect content; // the window without the window manager's frame
    QRect frame; // with it
    QMargins layer_margins;
    QRect screen; // the geometry of its screen
    QString screen_name;
};

// The place to keep, or nothing where the platform cannot say, so that the kept one stays.
std::optional<KeptPlace> place_to_keep(const ShownWindow &window);

// Once the window put back at kept_corner is framed, where its content goes for the frame's corner
// to be there; nothing when it is there, was moved since, or is not placed by its frame.
std::optional<QPoint> content_move_after_map(const ShownWindow &window, QPoint kept_corner);

// A layer surface's margins putting its corner at top_left, the window kept on the screen.
QMargins layer_margins(QPoint top_left, QRect screen, QSize window);
