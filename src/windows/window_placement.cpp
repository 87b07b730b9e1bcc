#include "windows/window_placement.h"

#include <algorithm>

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
    const QRect main = input.main_frame;
    if (main.isNull() || !QRect(centred, outer).intersects(main))
        return centred;
    // Where the frame's top-left corner may be for the frame to be wholly inside the area.
    const QRect room(input.available.topLeft(), input.available.size() - outer + QSize(1, 1));
    if (room.isEmpty())
        return centred;
    const int x = std::clamp(main.left(), room.left(), room.right());
    const int y = std::clamp(main.top(), room.top(), room.bottom());
    for (const QPoint corner :
        { QPoint(main.right() + 1, y), QPoint(main.left() - outer.width(), y),
            QPoint(x, main.bottom() + 1), QPoint(x, main.top() - outer.height()) }) {
        if (room.contains(corner))
            return corner;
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
