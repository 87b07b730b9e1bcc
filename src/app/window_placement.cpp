#include "app/window_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>
#include <QWidget>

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

QMargins frame_margins(const QWidget *window)
{
    const QRect inner = window->geometry();
    const QRect outer = window->frameGeometry();
    return { inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
        outer.bottom() - inner.bottom() };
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

QWidget *new_child_window(QWidget *parent, const QString &title, QSize size)
{
    // A dialog-type window is marked transient for its parent (on X11 a plain window is not),
    // and window managers keep a transient above its parent, also when the parent stays on top
    // and raises itself to speak.
    auto *window = new QWidget(parent, Qt::Dialog);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(title);
    window->setObjectName(title);
    window->resize(size);
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    QObject::connect(escape, &QShortcut::activated, window, &QWidget::close);
    return window;
}

QWidget *raise_open_window(QWidget *parent, const QString &title)
{
    // A closed window lingers hidden until its deletion runs: it does not count as open.
    for (QWidget *window : parent->findChildren<QWidget *>(title, Qt::FindDirectChildrenOnly)) {
        if (window->isWindow() && window->isVisible()) {
            window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
            window->raise();
            window->activateWindow();
            return window;
        }
    }
    return nullptr;
}

void place_beside_parent(QWidget *window)
{
    const QWidget *main = window->parentWidget();
    const QScreen *screen = main != nullptr && main->screen() != nullptr
        ? main->screen()
        : QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    PlacementInput input;
    input.screen = screen->geometry();
    input.available = screen->availableGeometry();
    input.window = window->size();
    if (main != nullptr && main->isVisible() && !main->isMinimized()) {
        input.main_frame = main->frameGeometry();
        // The new window has no frame until it shows; the window manager gives it one like
        // its parent's.
        input.frame = frame_margins(main);
    }
    window->move(window_position(input));
}
