#include "app/platform_choice.h"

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
