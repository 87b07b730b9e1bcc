#include "app/platform_choice.h"

#include <iostream>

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

void choose_platform()
{
    if (const auto order = chosen_platform(QProcessEnvironment::systemEnvironment(), BUILT_FOR))
        qputenv("QT_QPA_PLATFORM", *order);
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
