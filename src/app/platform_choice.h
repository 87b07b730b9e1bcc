#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>

#include <functional>
#include <optional>

enum class HostSystem { Linux, MacOS, Other };

// The system this program was built for.
constexpr HostSystem BUILT_FOR =
#if defined(Q_OS_LINUX)
    HostSystem::Linux;
#elif defined(Q_OS_MACOS)
    HostSystem::MacOS;
#else
    HostSystem::Other;
#endif

// The window-system order Qt is to try, when this program chooses one: X11 first (so that under
// a Wayland desktop the window runs through XWayland, where staying on top and raising work
// wherever the desktop honours them), native Wayland as the fallback. Nothing when the user has
// chosen a platform (a non-empty QT_QPA_PLATFORM, which Qt itself reads), when no X display is
// named, or on any system but Linux.
std::optional<QByteArray> chosen_platform(
    const QProcessEnvironment &environment, HostSystem system);

// What decides whether the main window can be a layer surface (on top of ordinary windows, on
// wlroots compositors and others that offer the layer shell).
struct LayerShellFacts
{
    HostSystem system = BUILT_FOR;
    int qt_version = 0; // QT_VERSION's encoding: 0x060800 for 6.8.0
    bool built_with_layer_shell = false; // the layer-shell library was found at build time
    // Whether the session's Wayland compositor offers the layer shell. Asked only when the
    // answer matters, since it connects to the compositor.
    std::function<bool()> compositor_offers_layer_shell;
};

// The oldest Qt whose Wayland plugin lets the layer-shell library give one window a layer
// surface while the others stay ordinary windows.
constexpr int LAYER_SHELL_MIN_QT = 0x060600;

struct PlatformChoice
{
    std::optional<QByteArray> platform; // for QT_QPA_PLATFORM; nothing leaves Qt's choice
    bool layer_shell = false; // the main window is to be a layer surface
    QString reason; // why, in a few words for the platform line
    friend bool operator==(const PlatformChoice &, const PlatformChoice &) = default;
};

// chosen_platform, and before it the layer shell: with the user's choice unset, a Wayland
// display named, the layer-shell library built in, Qt new enough and the compositor offering
// the layer shell, native Wayland first and the main window on the layer shell; not in a KDE
// Plasma session (XDG_CURRENT_DESKTOP), whose compositor keeps X11 windows above when asked. A user
// who chose native Wayland (QT_QPA_PLATFORM's first entry) gets the layer shell too where it is
// offered; any other choice (xcb above all) turns it off.
PlatformChoice choose_platform_for(
    const QProcessEnvironment &environment, const LayerShellFacts &facts);

// Sets QT_QPA_PLATFORM for this process when the choice gives an order, and remembers whether
// the main window is to be a layer surface (layer_shell_chosen). Must run before the
// application object is constructed, which is when Qt reads the variable.
void choose_platform();
// What choose_platform decided about the layer shell; false before it runs.
bool layer_shell_chosen();

// Whether the window systems Qt may try can be reached; each probe connects and disconnects.
// An empty probe cannot tell, and counts as reachable.
struct DisplayProbes
{
    std::function<bool()> x_connects; // the X display named by DISPLAY accepts a connection
    std::function<bool()> wayland_connects; // a Wayland compositor answers
};

// Why no window can be opened, in one line; nothing when one can, or when Qt is to decide. On
// Linux: no display named and no platform chosen; or the platform order (QT_QPA_PLATFORM, as
// choose_platform left it) starts with xcb and none of its entries connects: an X display that
// is named but not there, or that refuses the connection (no authority). Qt would abort with a
// message that blames the installation. Probes are run only when their answer decides.
std::optional<QString> unreachable_display(
    const QProcessEnvironment &environment, HostSystem system, const DisplayProbes &probes);

// Says so in one line on standard error when unreachable_display holds for this process, and
// then returns true: the program is to end with status 1. After choose_platform.
bool say_if_no_display();

// After the application object is built: the platform line in the category jolking.platform
// (QT_LOGGING_RULES="jolking.platform=true"), and a line on standard error when the main window
// cannot stay above other windows there.
void tell_platform();

// The line for standard error when the main window cannot stay above others on this platform:
// a plain native Wayland window, where no request to stay on top exists.
std::optional<QString> cannot_stay_on_top(
    const QString &platform_name, bool layer_surface, const QProcessEnvironment &environment);
