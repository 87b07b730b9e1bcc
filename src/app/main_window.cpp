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
#include <QtGui/qguiapplication_platform.h>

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

constexpr int END_SIGNALS[] { SIGTERM, SIGINT, SIGHUP };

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
    if (::getpid() != owner || asked.exchange(true)) {
        end_now(signal);
    } else {
        const char byte = char(signal);
        if (::write(signal_pipe[1], &byte, 1) != 1)
            end_now(signal);
    }
    errno = saved;
}

#if QT_CONFIG(xcb)

// The X display's connection, or none when this is not X11 (other platforms may offer the
// interface too, as offscreen does, without a connection).
xcb_connection_t *x11_connection()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (QGuiApplication::platformName() != QLatin1String("xcb") || x11 == nullptr)
        return nullptr;
    return x11->connection();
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

bool holds(const std::vector<uint32_t> &values, uint32_t value)
{
    return std::find(values.begin(), values.end(), value) != values.end();
}

// Follows the window's own properties on X11. A window that maps with a user time of 0 is
// refused the focus, as asked; KWin then marks it as asking for attention (Plasma's task bar
// highlights it until it is clicked), and so does marco when the active window overlaps it.
// Whenever the window's state shows the mark while it is shown without activation, the window
// manager is asked to take it off (action 0, from an ordinary application: source 1); a refused
// request to activate it (a second start) keeps it.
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
        setObjectName(QStringLiteral("dorvel_x11_watch"));
        qApp->installNativeEventFilter(this);
    }
    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        const auto *event = static_cast<const xcb_property_notify_event_t *>(message);
        if (type != "xcb_generic_event_t" || (event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY
            || window->windowHandle() == nullptr || event->window != x_id(window))
            return false;
        if (event->atom == state && window->testAttribute(Qt::WA_ShowWithoutActivating)
            && holds(x_values(c, event->window, state, XCB_ATOM_ATOM), attention))
            x_ask_window_manager(c, root_of(c), event->window, state, { 0, attention, 0, 1, 0 });
        else if (event->atom == extents && frame_changed)
            QTimer::singleShot(0, this, frame_changed);
        return false;
    }
    std::function<void()> frame_changed;

private:
    QWidget *window;
    xcb_connection_t *c;
    xcb_atom_t state, attention, extents;
};

// The window's watch, made the first time it is asked for; none when this is not X11.
X11Watch *x11_watch(QWidget *window)
{
    xcb_connection_t *c = x11_connection();
    if (c == nullptr)
        return nullptr;
    auto *watch = window->findChild<QObject *>(
        QStringLiteral("dorvel_x11_watch"), Qt::FindDirectChildrenOnly);
    return watch != nullptr ? static_cast<X11Watch *>(watch) : new X11Watch(window, c);
}

#endif

// On X11, calls changed (queued) each time the window manager sets the extents of its frame
// around window, which may be after the window first paints. Nothing elsewhere.
void on_frame_extents(
    [[maybe_unused]] QWidget *window, [[maybe_unused]] std::function<void()> changed)
{
#if QT_CONFIG(xcb)
    if (X11Watch *watch = x11_watch(window))
        watch->frame_changed = std::move(changed);
#endif
}

// The window manager's frame around window as it says on X11 (_NET_FRAME_EXTENTS, set before it
// maps the window, where Qt may still have none); nothing elsewhere or where it does not say.
std::optional<QMargins> window_manager_frame([[maybe_unused]] QWidget *window)
{
#if QT_CONFIG(xcb)
    if (xcb_connection_t *c = x11_connection(); c != nullptr && window->windowHandle() != nullptr) {
        const std::vector<uint32_t> extents
            = x_values(c, x_id(window), x_atom(c, "_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL);
        if (extents.size() == 4) // left, right, top, bottom
            return QMargins(int(extents[0]), int(extents[2]), int(extents[1]), int(extents[3]));
    }
#endif
    return std::nullopt;
}

// When the process is asked to end by SIGTERM, SIGINT or SIGHUP, runs last_words on the UI
// thread (through context's event loop), then ends the process by that same signal, as it would
// have ended without. A second such signal, or one arriving in a forked child before it runs its
// program, ends the process at once. Call once, on the UI thread.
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
    for (const int signal : END_SIGNALS) {
        // A signal the program was started ignoring (nohup's SIGHUP) stays ignored.
        struct sigaction before = {};
        if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler != SIG_IGN)
            ::sigaction(signal, &action, nullptr);
    }
}

// How long the window must rest after a move before its place is written: a drag writes once.
constexpr int MOVE_SETTLE_MS = 1000;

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
    place_settle = new QTimer(root);
    place_settle->setSingleShot(true);
    place_settle->setInterval(MOVE_SETTLE_MS);
    QObject::connect(place_settle, &QTimer::timeout, this,
        [this] { guarded("window position", [this] { keep_window_place(); }); });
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

// Its first map asks for no focus (a user time of 0). On X11, XWayland included, the front of its
// layer is asked for as a pager asks (_NET_RESTACK_WINDOW), which window managers apply as a
// change of stacking alone; elsewhere (Wayland, macOS) a plain raise, which does not activate.
void JolkingDorvel::bring_forward_without_focus()
{
    root->setAttribute(Qt::WA_ShowWithoutActivating);
    root->show();
#if QT_CONFIG(xcb)
    if (xcb_connection_t *c = x11_connection()) {
        x11_watch(root);
        // Read each time, since another window manager may take over: one round trip a phrase.
        // Where the manager does not offer a change of stacking alone (xfwm4), nothing is asked:
        // a raise there activates the window or does nothing, and its on-top state already keeps
        // it above every ordinary window.
        const xcb_window_t x_root = root_of(c);
        const xcb_atom_t restack = x_atom(c, "_NET_RESTACK_WINDOW");
        // From a pager (source 2): a change of stacking, not of the focus; no sibling: the front
        // of its layer.
        if (restack != XCB_ATOM_NONE
            && holds(x_values(c, x_root, x_atom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM), restack))
            x_ask_window_manager(
                c, x_root, x_id(root), restack, { 2, XCB_WINDOW_NONE, XCB_STACK_MODE_ABOVE, 0, 0 });
        return;
    }
#endif
    root->raise();
}
