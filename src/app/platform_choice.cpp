#include "app/platform_choice.h"

#include "app/wayland_probe.h"
#include <iostream>

namespace {

bool layer_shell_chosen_here = false;

// KWin offers the layer shell too, for Plasma's own panels; but it keeps X11 windows above
// others when they ask, so Plasma sessions keep today's choice, as GNOME's do.
bool plasma_session(const QProcessEnvironment &environment)
{
    const QStringList names
        = environment.value(QStringLiteral("XDG_CURRENT_DESKTOP")).split(u':', Qt::SkipEmptyParts);
    return names.contains(QStringLiteral("KDE"), Qt::CaseInsensitive);
}

bool wayland_first(const QByteArray &platforms)
{
    const QByteArray first = platforms.split(';').constFirst().trimmed();
    return first == "wayland" || first == "wayland-egl";
}

} // namespace

std::optional<QByteArray> chosen_platform(const QProcessEnvironment &environment, HostSystem system)
{
    if (system != HostSystem::Linux)
        return std::nullopt;
    // Qt treats an empty value as no choice at all, so this does too.
    if (!environment.value(QStringLiteral("QT_QPA_PLATFORM")).isEmpty())
        return std::nullopt;
    if (environment.value(QStringLiteral("DISPLAY")).isEmpty())
        return std::nullopt;
    return QByteArrayLiteral("xcb;wayland");
}

PlatformChoice choose_platform_for(
    const QProcessEnvironment &environment, const LayerShellFacts &facts)
{
    const QByteArray user = environment.value(QStringLiteral("QT_QPA_PLATFORM")).toUtf8();
    const bool possible = facts.system == HostSystem::Linux && facts.built_with_layer_shell
        && facts.qt_version >= LAYER_SHELL_MIN_QT
        && !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty()
        && (user.isEmpty() || wayland_first(user)) && !plasma_session(environment);
    // The compositor is asked last, and only when its answer decides.
    if (possible && facts.compositor_offers_layer_shell && facts.compositor_offers_layer_shell()) {
        if (!user.isEmpty())
            return { std::nullopt, true };
        // X11 stays the fallback should the Wayland connection fail after all.
        const bool has_x = !environment.value(QStringLiteral("DISPLAY")).isEmpty();
        return { has_x ? QByteArrayLiteral("wayland;xcb") : QByteArrayLiteral("wayland"), true };
    }
    return { chosen_platform(environment, facts.system), false };
}

void choose_platform()
{
    LayerShellFacts facts;
    facts.qt_version = QT_VERSION;
#ifdef DORVEL_LAYER_SHELL
    facts.built_with_layer_shell = true;
#endif
    facts.compositor_offers_layer_shell
        = [] { return wayland_compositor_offers("zwlr_layer_shell_v1"); };
    const PlatformChoice choice
        = choose_platform_for(QProcessEnvironment::systemEnvironment(), facts);
    if (choice.platform)
        qputenv("QT_QPA_PLATFORM", *choice.platform);
    layer_shell_chosen_here = choice.layer_shell;
}

bool layer_shell_chosen()
{
    return layer_shell_chosen_here;
}

bool lacks_graphical_session(const QProcessEnvironment &environment, HostSystem system)
{
    // Empty values count as unset, as they do for Qt.
    return system == HostSystem::Linux
        && environment.value(QStringLiteral("QT_QPA_PLATFORM")).isEmpty()
        && environment.value(QStringLiteral("DISPLAY")).isEmpty()
        && environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty();
}

bool say_if_no_graphical_session()
{
    if (!lacks_graphical_session(QProcessEnvironment::systemEnvironment(), BUILT_FOR))
        return false;
    std::cerr << "Jolking Dorvel needs a graphical session: neither DISPLAY nor WAYLAND_DISPLAY "
                 "names a display."
              << std::endl;
    return true;
}
