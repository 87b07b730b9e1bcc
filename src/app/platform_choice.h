#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>

#include <functional>
#include <optional>

enum class HostSystem { Linux, MacOS, Other };

constexpr HostSystem BUILT_FOR =
#if defined(Q_OS_LINUX)
    HostSystem::Linux;
#elif defined(Q_OS_MACOS)
    HostSystem::MacOS;
#else
    HostSystem::Other;
#endif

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

// The layer shell on native Wayland where the user chose no platform or Wayland first, Qt (6.6 on),
// the library and compositor offer it, and the session is not Plasma's; else on Linux, with no user
// choice and an X display named, X11 first (staying on top works) then Wayland; else Qt's choice.
PlatformChoice choose_platform_for(
    const QProcessEnvironment &environment, const LayerShellFacts &facts);

// Sets QT_QPA_PLATFORM by the choice, before the application object is built (when Qt reads it).
void choose_platform();
bool layer_shell_chosen();

// On Linux, why no window can open (Qt would abort blaming the installation): no display nor
// platform named, or an order from xcb none of whose entries connects (an empty probe does).
std::optional<QString> unreachable_display(const QProcessEnvironment &environment,
    HostSystem system, const std::function<bool()> &x_connects,
    const std::function<bool()> &wayland_connects);

// Says unreachable_display's line for this process on standard error, and whether it holds.
bool say_if_no_display();

// Once the application exists: the platform line (jolking.platform), cannot_stay_on_top's line.
void tell_platform();

// The line for standard error on a plain native Wayland window, which cannot ask to stay on top.
std::optional<QString> cannot_stay_on_top(
    const QString &platform_name, bool layer_surface, const QProcessEnvironment &environment);
