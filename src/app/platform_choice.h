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
};

// The layer shell, native Wayland first, when the user's choice is unset or starts with Wayland,
// a Wayland display is named, the library is built in, Qt is 6.6 or newer (whose Wayland plugin
// lets one window be a layer surface) and the compositor offers it, but not in a KDE Plasma
// session. Otherwise on Linux X11 first, since through XWayland staying on top and raising work
// wherever the desktop honours them, with native Wayland as the fallback; nothing (Qt's choice)
// when the user chose a platform (a non-empty QT_QPA_PLATFORM), no X display is named, or
// elsewhere.
PlatformChoice choose_platform_for(
    const QProcessEnvironment &environment, const LayerShellFacts &facts);

// Sets QT_QPA_PLATFORM by the choice, before the application object is built (when Qt reads it).
void choose_platform();
bool layer_shell_chosen();

// Why no window can be opened, in one line, where Qt would abort blaming the installation;
// nothing when one can or Qt is to decide. On Linux: no display named and no platform chosen, or
// the order starts with xcb and none of its entries connects. A probe connects and disconnects,
// runs only when its answer decides, and counts as reachable when empty (the build cannot ask).
std::optional<QString> unreachable_display(const QProcessEnvironment &environment,
    HostSystem system, const std::function<bool()> &x_connects,
    const std::function<bool()> &wayland_connects);

// Says unreachable_display's line on standard error and returns whether it holds for this
// process, which is then to end with status 1. After choose_platform.
bool say_if_no_display();

// After the application object is built: the platform line in the category jolking.platform,
// and cannot_stay_on_top's line on standard error.
void tell_platform();

// The line for standard error on a plain native Wayland window, which cannot ask to stay on top.
std::optional<QString> cannot_stay_on_top(
    const QString &platform_name, bool layer_surface, const QProcessEnvironment &environment);
