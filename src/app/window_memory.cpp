#include "app/window_memory.h"

#include "base/regular_file.h"
#include "base/save_file.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Far more than any desktop spans; a number past it means the file is damaged.
constexpr double FAR = 1'000'000;
// A kept place file is a few dozen bytes.
constexpr qint64 MAX_FILE_SIZE = 64 * 1024;

} // namespace

QByteArray format_kept_place(const KeptPlace &place)
{
    const QJsonObject object { { QStringLiteral("x"), place.frame.x() },
        { QStringLiteral("y"), place.frame.y() }, { QStringLiteral("width"), place.frame.width() },
        { QStringLiteral("height"), place.frame.height() },
        { QStringLiteral("screen"), place.screen } };
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

std::optional<KeptPlace> parse_kept_place(const QByteArray &bytes, QString *why)
{
    const auto refuse = [why](const QString &reason) -> std::optional<KeptPlace> {
        if (why)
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
        const double number = value.toDouble(std::nan(""));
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
    if (why)
        why->clear();
    return KeptPlace { QRect(numbers[0], numbers[1], numbers[2], numbers[3]), screen.toString() };
}

std::optional<KeptPlace> read_kept_place(const QString &path, QString *problem)
{
    problem->clear();
    QString why;
    std::optional<KeptPlace> place;
    OpenedFile opened = open_regular_file(path, O_RDONLY);
    if (opened.missing)
        return std::nullopt;
    if (opened.fd < 0) {
        why = opened.error;
    } else {
        if (opened.status.st_size > MAX_FILE_SIZE) {
            why = QStringLiteral("it is larger than %1 KB").arg(MAX_FILE_SIZE / 1024);
        } else {
            QByteArray bytes(qsizetype(opened.status.st_size) + 1, Qt::Uninitialized);
            const qint64 got = read_fully(opened.fd, bytes.data(), bytes.size());
            if (got < 0)
                why = QStringLiteral("cannot read it");
            else if (got > opened.status.st_size)
                why = QStringLiteral("it changed while it was read");
            else
                place = parse_kept_place(bytes.left(got), &why);
        }
        ::close(opened.fd);
    }
    if (!why.isEmpty())
        *problem = QStringLiteral("Cannot use the kept window position %1: %2").arg(path, why);
    return place;
}

void write_kept_place(const QString &path, const KeptPlace &place)
{
    save_file_atomically(path, format_kept_place(place), QStringLiteral("the window position"));
}

std::optional<QPoint> restored_position(
    const KeptPlace &kept, QSize window_size, const std::vector<ScreenArea> &screens)
{
    const QRect frame(kept.frame.topLeft(), kept.frame.size().expandedTo(window_size));
    const auto same_name = [&](const ScreenArea &screen) { return screen.name == kept.screen; };
    const bool screen_there
        = !kept.screen.isEmpty() && std::any_of(screens.begin(), screens.end(), same_name);
    for (const ScreenArea &screen : screens)
        if ((!screen_there || same_name(screen)) && screen.available.contains(frame))
            return frame.topLeft();
    return std::nullopt;
}

std::optional<KeptPlace> place_to_keep(const ShownWindow &window)
{
    switch (window.report) {
    case PlaceReport::Frame:
        return KeptPlace { window.frame, window.screen_name };
    case PlaceReport::LayerMargins:
        return KeptPlace { { window.screen.topLeft()
                                   + QPoint(
                                       window.layer_margins.left(), window.layer_margins.top()),
                               window.frame.size() },
            window.screen_name };
    case PlaceReport::Nothing:
        break;
    }
    return std::nullopt;
}

std::optional<QPoint> content_move_after_map(const ShownWindow &window, QPoint kept_corner)
{
    if (window.report != PlaceReport::Frame || window.frame.topLeft() == kept_corner
        || window.content.topLeft() != kept_corner)
        return std::nullopt;
    return kept_corner + (window.content.topLeft() - window.frame.topLeft());
}

QMargins layer_margins(QPoint top_left, QRect screen, QSize window)
{
    const int left
        = std::max(0, std::min(top_left.x() - screen.x(), screen.width() - window.width()));
    const int top
        = std::max(0, std::min(top_left.y() - screen.y(), screen.height() - window.height()));
    return { left, top, 0, 0 };
}
