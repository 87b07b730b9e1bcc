/*
 * Stores the main window's place as JSON and works out where the window goes when it is shown
 * again. Reading checks each value before a KeptPlace is made, and restored_position then tests
 * that place against the screens present now. The remaining functions convert between what the
 * window system reports and the position to keep or ask for. Only the reading and writing
 * functions touch a file.
 */
#include "app/window_memory.h"

#include "base/regular_file.h"
#include "base/save_file.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace {

// Far more than any desktop spans; a number past it means the file is damaged.
constexpr double FAR = 1'000'000;
// A kept place file is a few dozen bytes.
constexpr qint64 MAX_FILE_SIZE = 64 * 1024;

} // namespace

// Writes the reason to why on refusal and clears it on success, so why must not be null.
std::optional<KeptPlace> parse_kept_place(const QByteArray &bytes, QString *why)
{
    const auto refuse = [why](const QString &reason) -> std::optional<KeptPlace> {
        *why = reason;
        return std::nullopt;
    };
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return refuse(QStringLiteral("it is not JSON"));
    if (!document.isObject())
        return refuse(QStringLiteral("it does not hold a JSON object"));
    const QJsonObject object = document.object();
    int numbers[4] {};
    const char *names[4] { "x", "y", "width", "height" };
    for (int i = 0; i < 4; ++i) {
        const QString name = QString::fromLatin1(names[i]);
        const QJsonValue value = object.value(name);
        if (value.isUndefined())
            return refuse(QStringLiteral("\"%1\" is missing").arg(name));
        const double number = value.toDouble();
        // Positions may be negative, as on a screen left of the main one; sizes start at 1.
        const double low = i < 2 ? -FAR : 1;
        if (!value.isDouble() || std::floor(number) != number || number < low || number > FAR)
            return refuse(QStringLiteral("\"%1\" is not a whole number from %2 to %3")
                              .arg(name)
                              .arg(qint64(low))
                              .arg(qint64(FAR)));
        numbers[i] = int(number);
    }
    const QJsonValue screen = object.value(QStringLiteral("screen"));
    if (screen.isUndefined())
        return refuse(QStringLiteral("\"screen\" is missing"));
    if (!screen.isString())
        return refuse(QStringLiteral("\"screen\" is not a string"));
    why->clear();
    return KeptPlace { QRect(numbers[0], numbers[1], numbers[2], numbers[3]), screen.toString() };
}

std::optional<KeptPlace> read_kept_place(const QString &path, QString *problem)
{
    const FileBytes file = read_regular_file(path, MAX_FILE_SIZE);
    QString why = file.error;
    std::optional<KeptPlace> place;
    // A file that is missing without an error gives neither a place nor a problem.
    if (file.bytes.size() > MAX_FILE_SIZE)
        why = QStringLiteral("it is larger than %1 KB").arg(MAX_FILE_SIZE / 1024);
    else if (why.isEmpty() && !file.missing)
        place = parse_kept_place(file.bytes, &why);
    *problem = why.isEmpty()
        ? QString()
        : QStringLiteral("Cannot use the kept window position %1: %2").arg(path, why);
    return place;
}

void write_kept_place(const QString &path, const KeptPlace &place)
{
    const QJsonObject object { { QStringLiteral("x"), place.frame.x() },
        { QStringLiteral("y"), place.frame.y() }, { QStringLiteral("width"), place.frame.width() },
        { QStringLiteral("height"), place.frame.height() },
        { QStringLiteral("screen"), place.screen } };
    save_file_atomically(
        path, QJsonDocument(object).toJson(), QStringLiteral("the window position"));
}

std::optional<QPoint> restored_position(
    const KeptPlace &kept, QSize window_size, const std::vector<ScreenArea> &screens)
{
    // Takes the larger of each dimension: 300x200 kept and a 400x150 window give 400x200.
    const QRect frame(kept.frame.topLeft(), kept.frame.size().expandedTo(window_size));
    const auto same_name = [&](const ScreenArea &screen) { return screen.name == kept.screen; };
    const bool screen_there
        = !kept.screen.isEmpty() && std::any_of(screens.begin(), screens.end(), same_name);
    // If the kept screen is present, only it is tried; otherwise any screen will do. The whole
    // frame must fit: at x 1800 and 300 wide, it overruns a screen 1920 wide and is refused.
    for (const ScreenArea &screen : screens)
        if ((!screen_there || same_name(screen)) && screen.available.contains(frame))
            return frame.topLeft();
    return std::nullopt;
}

std::optional<KeptPlace> place_to_keep(const ShownWindow &window)
{
    if (window.report == PlaceReport::Nothing)
        return std::nullopt;
    QRect frame = window.frame;
    // Margins count from the screen's corner: a screen at (1920, 0) with margins 40 and 30 gives
    // (1960, 30).
    if (window.report == PlaceReport::LayerMargins)
        frame.moveTopLeft(window.screen.topLeft()
            + QPoint(window.layer_margins.left(), window.layer_margins.top()));
    return KeptPlace { frame, window.screen_name };
}

// Handles a window whose content, not its frame, landed on the kept corner. With the corner and
// content at (100, 100) and the frame at (96, 70), the answer is (104, 130): content moved there
// brings the frame to (100, 100).
std::optional<QPoint> content_move_after_map(const ShownWindow &window, QPoint kept_corner)
{
    if (window.report != PlaceReport::Frame || window.frame.topLeft() == kept_corner
        || window.content.topLeft() != kept_corner)
        return std::nullopt;
    return kept_corner + (window.content.topLeft() - window.frame.topLeft());
}

QMargins layer_margins(QPoint top_left, QRect screen, QSize window)
{
    // The outer max comes last so that a window wider than the screen gets 0, not a negative
    // margin. For a screen 1920 wide and a window 300 wide, an offset of 1780 becomes 1620.
    const int left
        = std::max(0, std::min(top_left.x() - screen.x(), screen.width() - window.width()));
    const int top
        = std::max(0, std::min(top_left.y() - screen.y(), screen.height() - window.height()));
    return { left, top, 0, 0 };
}
