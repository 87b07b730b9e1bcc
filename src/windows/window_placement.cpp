#include "windows/window_placement.h"

#include <algorithm>
#include <array>
#include <optional>

namespace {

// The sides of the main window, in the order they are tried.
enum class Side { right, left, below, above };
constexpr std::array SIDES { Side::right, Side::left, Side::below, Side::above };

// The top-left corner of a frame of size outer placed on one side of main, wholly inside area.
std::optional<QPoint> beside(Side side, QRect main, QSize outer, QRect area)
{
    const int low_x = area.left();
    const int high_x = area.right() + 1 - outer.width();
    const int low_y = area.top();
    const int high_y = area.bottom() + 1 - outer.height();
    if (high_x < low_x || high_y < low_y)
        return std::nullopt; // no room at all
    if (side == Side::right || side == Side::left) { // the x is fixed, the y slides
        const int x = side == Side::right ? main.right() + 1 : main.left() - outer.width();
        if (x < low_x || x > high_x)
            return std::nullopt;
        return QPoint(x, std::clamp(main.top(), low_y, high_y));
    }
    const int y = side == Side::below ? main.bottom() + 1 : main.top() - outer.height();
    if (y < low_y || y > high_y)
        return std::nullopt;
    return QPoint(std::clamp(main.left(), low_x, high_x), y);
}

} // namespace

QPoint centred_position(QSize screen, QSize window)
{
    // A shift halves rounding down, below zero too.
    return { (screen.width() >> 1) - (window.width() >> 1),
        (screen.height() >> 1) - (window.height() >> 1) };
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

int row_after_reread(const QStringList &before, int row, const QStringList &after)
{
    if (row < 0 || row >= before.size())
        return -1;
    // Dropping every old entry always agrees: then the row is gone.
    for (qsizetype dropped = 0; dropped <= row; ++dropped) {
        if (before.size() - dropped <= after.size()
            && std::equal(before.cbegin() + dropped, before.cend(), after.cbegin()))
            return row - int(dropped);
    }
    return -1;
}
