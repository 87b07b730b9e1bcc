#include "app/end_signals.h"
#include "app/front_without_focus.h"
#include "app/jolking_dorvel.h"
#include "app/layer_shell.h"
#include "app/window_memory.h"
#include "base/failure.h"

#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <iostream>

namespace {

// How long the window must rest after a move before its place is written: a drag writes once.
constexpr int MOVE_SETTLE_MS = 1000;

// Calls moved whenever the watched window moves.
class MoveWatch : public QObject
{
public:
    MoveWatch(QWidget *window, std::function<void()> moved)
        : QObject(window)
        , moved(std::move(moved))
    {
        window->installEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Move)
            moved();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> moved;
};

std::vector<ScreenArea> connected_screens()
{
    std::vector<ScreenArea> screens;
    for (const QScreen *screen : QGuiApplication::screens())
        screens.push_back({ screen->name(), screen->availableGeometry() });
    return screens;
}

ShownWindow shown_window(QWidget *root)
{
    const QScreen *screen = root->screen();
    ShownWindow shown { PlaceReport::Frame, root->geometry(), root->windowHandle()->frameGeometry(),
        {}, screen->geometry(), screen->name() };
    if (const auto frame = window_manager_frame(root))
        shown.frame = shown.content.marginsAdded(*frame);
    if (const auto margins = layer_surface_margins(root)) {
        shown.report = PlaceReport::LayerMargins;
        shown.layer_margins = *margins;
    } else if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        shown.report = PlaceReport::Nothing;
    }
    return shown;
}

} // namespace

void JolkingDorvel::restore_window_place()
{
    if (services.window_place_file.isEmpty())
        return;
    QString problem;
    if (const auto kept = read_kept_place(services.window_place_file, &problem)) {
        if (const auto position = restored_position(*kept, root->sizeHint(), connected_screens())) {
            root->move(*position);
            // A layer surface is placed by its margins alone; any other window is left as moved.
            place_layer_surface(root, *position, QGuiApplication::screenAt(*position));
            // Once the window manager has framed it, its frame goes to the kept corner.
            on_frame_extents(root, [this, corner = *position] {
                guarded("window position", [&] {
                    if (const auto to = content_move_after_map(shown_window(root), corner))
                        root->windowHandle()->setPosition(*to);
                });
            });
        }
    }
    if (!problem.isEmpty())
        report_file_problem(problem);
}

void JolkingDorvel::keep_window_place()
{
    // Only a window that has been on the screen has a place of its own.
    if (services.window_place_file.isEmpty() || root->windowHandle() == nullptr
        || root->screen() == nullptr)
        return;
    const std::optional<KeptPlace> place = place_to_keep(shown_window(root));
    if (!place || (kept_place && *kept_place == *place))
        return;
    try {
        write_kept_place(services.window_place_file, *place);
        kept_place = place;
    } catch (const std::exception &error) {
        std::cerr << error.what() << std::endl;
    }
}

void JolkingDorvel::follow_window_place()
{
    if (services.window_place_file.isEmpty())
        return;
    auto *settle = new QTimer(root);
    settle->setSingleShot(true);
    settle->setInterval(MOVE_SETTLE_MS);
    QObject::connect(settle, &QTimer::timeout, this,
        [this] { guarded("window position", [this] { keep_window_place(); }); });
    new MoveWatch(root, [settle] { settle->start(); });
    // However the program ends short of a crash: Quit, closing the window, or a signal.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, this,
        [this] { guarded("window position", [this] { keep_window_place(); }); });
    on_end_signals(this, [this] { keep_window_place(); });
}

void JolkingDorvel::bring_forward()
{
    root->setWindowState(root->windowState() & ~Qt::WindowMinimized);
    root->setAttribute(Qt::WA_ShowWithoutActivating, false); // set while it speaks
    root->show();
    root->raise();
    root->activateWindow();
}

void JolkingDorvel::bring_forward_without_focus()
{
    show_in_front_without_focus(root);
}
