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

// The window-system order for Qt on Linux: X11 first (under a Wayland desktop the window runs
// through XWayland, where staying on top and raising work wherever the desktop honours them),
// native Wayland as the fallback. Nothing when the user chose a platform (a non-empty
// QT_QPA_PLATFORM), when no X display is named, or on another system.
std::optional<QByteArray> chosen_platform(
    const QProcessEnvironment &environment, HostSystem system);

// What decides whether the main window can be a layer surface.
struct LayerShellFacts
{
    HostSystem system = BUILT_FOR;
    int qt_version = 0; // QT_VERSION's encoding: 0x060800 for 6.8.0
    bool built_with_layer_shell = false;
    // Asked only when the answer matters, since it connects to the compositor.
    std::function<bool()> compositor_offers_layer_shell;
};

struct PlatformChoice
{
    std::optional<QByteArray> platform; // for QT_QPA_PLATFORM; nothing leaves Qt's choice
    bool layer_shell = false; // the main window is to be a layer surface
    QString reason; // why, in a few words for the platform line
    friend bool operator==(const PlatformChoice &, const PlatformChoice &) = default;
};

// The layer shell, native Wayland first, when the user's choice is unset or starts with Wayland,
// a Wayland display is named, the library is built in, Qt is 6.6 or newer (its Wayland plugin
// then lets one window be a layer surface) and the compositor offers it; not in a KDE Plasma
// session (XDG_CURRENT_DESKTOP), whose compositor keeps X11 windows above when asked. Otherwise
// chosen_platform.
PlatformChoice choose_platform_for(
    const QProcessEnvironment &environment, const LayerShellFacts &facts);

// Sets QT_QPA_PLATFORM by the choice and remembers layer_shell_chosen. Before the application
// object is constructed, which is when Qt reads the variable.
void choose_platform();
bool layer_shell_chosen();

// Probes that connect and disconnect; an empty one cannot tell, and counts as reachable.
struct DisplayProbes
{
    std::function<bool()> x_connects; // the X display named by DISPLAY
    std::function<bool()> wayland_connects; // a Wayland compositor answers
};

// Why no window can be opened, in one line (Qt would abort with a message that blames the
// installation); nothing when one can, or when Qt is to decide. On Linux: no display named and
// no platform chosen; or the order starts with xcb and none of its entries connects. Probes run
// only when their answer decides.
std::optional<QString> unreachable_display(
    const QProcessEnvironment &environment, HostSystem system, const DisplayProbes &probes);

// Says unreachable_display's line on standard error and returns true when it holds for this
// process: the program is to end with status 1. After choose_platform.
bool say_if_no_display();

// After the application object is built: the platform line in the category jolking.platform,
// and cannot_stay_on_top's line on standard error.
void tell_platform();

// The line for standard error on a plain native Wayland window, which cannot ask to stay on top.
std::optional<QString> cannot_stay_on_top(
    const QString &platform_name, bool layer_surface, const QProcessEnvironment &environment);
