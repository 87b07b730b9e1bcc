#include "windows/window_placement.h"

#include <algorithm>
#include <array>
#include <optional>

namespace {
int floor_half(int value)
{
    return value >= 0 ? value / 2 : -((1 - value) / 2);
}

// start clamped into [low, high]; nothing when even low is past high (no room at all).
std::optional<int> clamped(int start, int low, int high)
{
    if (high < low)
        return std::nullopt;
    return std::clamp(start, low, high);
}

// The sides of the main window, in the order they are tried.
enum class Side { right, left, below, above };
constexpr std::array SIDES { Side::right, Side::left, Side::below, Side::above };

// The top-left corner of a frame of size outer placed on one side of main, wholly inside area.
std::optional<QPoint> beside(Side side, QRect main, QSize outer, QRect area)
{
    const int lowest_x = area.left();
    const int highest_x = area.right() + 1 - outer.width();
    const int lowest_y = area.top();
    const int highest_y = area.bottom() + 1 - outer.height();
    int x = 0;
    int y = 0;
    if (side == Side::right || side == Side::left) { // the x is fixed, the y slides
        x = side == Side::right ? main.right() + 1 : main.left() - outer.width();
        if (x < lowest_x || x > highest_x)
            return std::nullopt;
        const std::optional<int> top = clamped(main.top(), lowest_y, highest_y);
        if (!top)
            return std::nullopt;
        y = *top;
    } else { // the y is fixed, the x slides
        y = side == Side::below ? main.bottom() + 1 : main.top() - outer.height();
        if (y < lowest_y || y > highest_y)
            return std::nullopt;
        const std::optional<int> left = clamped(main.left(), lowest_x, highest_x);
        if (!left)
            return std::nullopt;
        x = *left;
    }
    return QPoint(x, y);
}

} // namespace

QPoint centred_position(QSize screen, QSize window)
{
    return { floor_half(screen.width()) - floor_half(window.width()),
        floor_half(screen.height()) - floor_half(window.height()) };
}

QPoint window_position(const PlacementInput &input)
{
    const QPoint centred
        = input.screen.topLeft() + centred_position(input.screen.size(), input.window);
    const QSize outer = input.window.grownBy(input.frame);
    if (input.main_frame.isNull() || !QRect(centred, outer).intersects(input.main_frame))
        return centred;
    for (const Side side : SIDES) {
        if (const auto corner = beside(side, input.main_frame, outer, input.available))
            return *corner;
    }
    return centred;
}
