#pragma once

#include <QByteArray>
#include <QProcessEnvironment>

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

// Sets QT_QPA_PLATFORM for this process when chosen_platform gives an order. Must run before the
// application object is constructed, which is when Qt reads the variable.
void choose_platform();

// Whether the program has no window system to open: on Linux, when neither DISPLAY nor
// WAYLAND_DISPLAY names a display and the user has chosen no platform (QT_QPA_PLATFORM). Qt
// would then abort with a message that blames the installation.
bool lacks_graphical_session(const QProcessEnvironment &environment, HostSystem system);

// Says so in one line on standard error when lacks_graphical_session holds for this process, and
// then returns true: the program is to end with status 1.
bool say_if_no_graphical_session();
