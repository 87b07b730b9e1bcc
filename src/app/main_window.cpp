#include "app/jolking_dorvel.h"
#include "app/layer_shell.h"
#include "app/window_memory.h"
#include "base/failure.h"

#include <QApplication>
#include <QMainWindow>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <iostream>

#include <fcntl.h>
#include <unistd.h>

#if QT_CONFIG(xcb)
#include "base/x11_helpers.h"

#include <QAbstractNativeEventFilter>

#include <algorithm>
#endif

namespace {

// The handler's only work is one byte down this pipe: the event loop does the rest.
int signal_pipe[2] { -1, -1 };
pid_t owner = 0;
std::atomic<bool> asked { false };

void end_now(int signal)
{
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void on_signal(int signal)
{
    const int saved = errno;
    const char byte = char(signal);
    // A second signal, or one in a forked child before it runs its program, ends it at once.
    if (::getpid() != owner || asked.exchange(true) || ::write(signal_pipe[1], &byte, 1) != 1)
        end_now(signal);
    errno = saved;
}

// On SIGTERM, SIGINT or SIGHUP runs last_words in context's event loop, then ends by that signal.
void on_end_signals(QObject *context, std::function<void()> last_words)
{
    if (::pipe(signal_pipe) != 0)
        return; // the signals end the program at once
    for (const int fd : signal_pipe) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(fd, F_SETFL, O_NONBLOCK);
    }
    owner = ::getpid();
    auto *readable = new QSocketNotifier(signal_pipe[0], QSocketNotifier::Read, context);
    QObject::connect(
        readable, &QSocketNotifier::activated, context, [last_words = std::move(last_words)] {
            char byte = 0;
            if (::read(signal_pipe[0], &byte, 1) != 1)
                return;
            guarded("ending", last_words);
            end_now(int(byte));
        });
    struct sigaction action = {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : { SIGTERM, SIGINT, SIGHUP }) {
        // A signal the program was started ignoring (nohup's SIGHUP) stays ignored.
        struct sigaction before = {};
        if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler != SIG_IGN)
            ::sigaction(signal, &action, nullptr);
    }
}

#if QT_CONFIG(xcb)

// The X display's connection; none off X11 (offscreen offers the interface without one).
xcb_connection_t *x11_connection()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return QGuiApplication::platformName() == QLatin1String("xcb") && x11 != nullptr
        ? x11->connection()
        : nullptr;
}

// Asked each time: Qt makes another X window when the window's flags change before it shows.
xcb_window_t x_id(QWidget *window)
{
    return xcb_window_t(window->windowHandle()->winId());
}

xcb_window_t root_of(xcb_connection_t *c)
{
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

// KWin and marco mark a window that maps refused the focus as asking for attention: while it is
// shown without activation it is asked off (action 0, source 1); a refused activation keeps it.
class X11Watch : public QObject, public QAbstractNativeEventFilter
{
public:
    X11Watch(QWidget *window, xcb_connection_t *c)
        : QObject(window)
        , window(window)
        , c(c)
        , state(x_atom(c, "_NET_WM_STATE"))
        , attention(x_atom(c, "_NET_WM_STATE_DEMANDS_ATTENTION"))
        , extents(x_atom(c, "_NET_FRAME_EXTENTS"))
    {
        qApp->installNativeEventFilter(this);
    }
    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        const auto *event = static_cast<const xcb_property_notify_event_t *>(message);
        if (type != "xcb_generic_event_t" || (event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY
            || window->windowHandle() == nullptr || event->window != x_id(window))
            return false;
        if (event->atom == state && window->testAttribute(Qt::WA_ShowWithoutActivating)
            && std::ranges::count(x_values(c, event->window, state, XCB_ATOM_ATOM), attention))
            x_ask_window_manager(c, root_of(c), event->window, state, { 0, attention, 0, 1, 0 });
        else if (event->atom == extents && frame_changed)
            QTimer::singleShot(0, this, frame_changed);
        return false;
    }
    // Called, queued, whenever the manager sets its frame's extents, maybe after the first paint.
    std::function<void()> frame_changed;

private:
    QWidget *window;
    xcb_connection_t *c;
    xcb_atom_t state, attention, extents;
};

#endif

ShownWindow shown_window(QWidget *root)
{
    const QScreen *screen = root->screen();
    ShownWindow shown { PlaceReport::Frame, root->geometry(), root->windowHandle()->frameGeometry(),
        {}, screen->geometry(), screen->name() };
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
#if QT_CONFIG(xcb)
    xcb_connection_t *c = x11_connection();
    X11Watch *watch = c != nullptr ? new X11Watch(root, c) : nullptr;
#endif
    if (services.window_place_file.isEmpty())
        return;
    QString problem;
    const auto kept = read_kept_place(services.window_place_file, &problem);
    if (!problem.isEmpty())
        report_file_problem(problem);
    std::vector<ScreenArea> screens;
    for (const QScreen *screen : QGuiApplication::screens())
        screens.push_back({ screen->name(), screen->availableGeometry() });
    const auto position = kept ? restored_position(*kept, root->sizeHint(), screens) : std::nullopt;
    if (!position)
        return;
    root->move(*position);
    place_layer_surface(root, *position, QGuiApplication::screenAt(*position));
#if QT_CONFIG(xcb)
    if (watch != nullptr)
        watch->frame_changed = [this, corner = *position] {
            guarded("window position", [&] {
                if (const auto to = content_move_after_map(shown_window(root), corner))
                    root->windowHandle()->setPosition(*to);
            });
        };
#endif
}

void JolkingDorvel::keep_window_place()
{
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
    const auto keep = [this] { guarded("window position", [this] { keep_window_place(); }); };
    place_settle = new QTimer(root);
    place_settle->setSingleShot(true);
    place_settle->setInterval(1000); // the rest after a move before its place is written
    QObject::connect(place_settle, &QTimer::timeout, this, keep);
    // However the program ends short of a crash: Quit, closing the window, or a signal.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, this, keep);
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

// On X11 asks for the front as a pager does (_NET_RESTACK_WINDOW, source 2), which does not
// activate; where no manager offers that (xfwm4) a raise would, so the on-top state must do.
void JolkingDorvel::bring_forward_without_focus()
{
    root->setAttribute(Qt::WA_ShowWithoutActivating);
    root->show();
#if QT_CONFIG(xcb)
    if (xcb_connection_t *c = x11_connection()) {
        // Read each time: another manager may take over.
        const xcb_window_t x_root = root_of(c);
        const xcb_atom_t restack = x_atom(c, "_NET_RESTACK_WINDOW");
        if (restack != XCB_ATOM_NONE
            && std::ranges::count(
                x_values(c, x_root, x_atom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM), restack))
            x_ask_window_manager(
                c, x_root, x_id(root), restack, { 2, XCB_WINDOW_NONE, XCB_STACK_MODE_ABOVE, 0, 0 });
        return;
    }
#endif
    root->raise();
}
