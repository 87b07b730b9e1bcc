/*
 * Decides which window system Qt tries first, writes that into QT_QPA_PLATFORM, and later explains
 * the outcome. choose_platform must run before the application object exists; it keeps its
 * decision and the starting environment in two variables here, which layer_shell_chosen and
 * tell_platform read afterwards. The deciding functions take the environment and the connection
 * probes as arguments, so they can run without a display. choose_platform and say_if_no_display
 * pass in the real probes, which open a short connection and close it again.
 */
#include "app/platform_choice.h"

#ifdef Q_OS_LINUX
#include <xcb/xcb.h>
#endif

#include <QGuiApplication>
#include <QLoggingCategory>

#include <cstring>
#include <iostream>

#ifdef DORVEL_WAYLAND_CLIENT
#include <wayland-client.h>
#endif

namespace {

// The threshold is warnings, so tell_platform's info line stays hidden until a logging rule
// enables this category.
Q_LOGGING_CATEGORY(platform_log, "jolking.platform", QtWarningMsg)

PlatformChoice chosen { std::nullopt, false, QStringLiteral("left to Qt") };
// The environment the program was started with, before choose_platform set QT_QPA_PLATFORM.
QProcessEnvironment started_with;

// A platform's name in an order's entry, without its options ("wayland:option").
QByteArray platform_name(const QByteArray &entry)
{
    // split gives at least one part even for an empty entry, so constFirst has something to
    // return.
    return entry.split(':').constFirst().trimmed();
}

bool is_wayland(const QByteArray &entry)
{
    // A prefix is enough, so "wayland-egl" counts as Wayland too.
    return platform_name(entry).startsWith("wayland");
}

// Whether WAYLAND_DISPLAY's compositor offers a global of this interface; false without one.
bool wayland_compositor_offers([[maybe_unused]] const char *interface)
{
#ifdef DORVEL_WAYLAND_CLIENT
    wl_display *display = wl_display_connect(nullptr);
    if (display == nullptr)
        return false;
    std::pair<const char *, bool> search { interface, false };
    // libwayland keeps the pointer to this table, not a copy, so it must outlive the registry. The
    // search pair may sit on the stack because the connection is closed before this function
    // returns.
    static const wl_registry_listener listener = {
        [](void *data, wl_registry *, uint32_t, const char *offered, uint32_t) {
            auto *search = static_cast<std::pair<const char *, bool> *>(data);
            search->second = search->second || std::strcmp(offered, search->first) == 0;
        },
        [](void *, wl_registry *, uint32_t) {},
    };
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &listener, &search);
    // Globals arrive as events, and the round trip runs the listener for them before it returns;
    // without it search.second would still be false. A negative result means the connection
    // failed.
    const bool answered = wl_display_roundtrip(display) >= 0;
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return answered && search.second;
#else
    return false;
#endif
}

} // namespace

// Decides without changing the environment. With DISPLAY=:0, WAYLAND_DISPLAY=wayland-0, no user
// order and a compositor without the layer shell, the result is "xcb;wayland" and layer_shell
// false; if the layer shell is usable, it is "wayland;xcb" and true.
PlatformChoice choose_platform_for(
    const QProcessEnvironment &environment, const LayerShellFacts &facts)
{
    // Qt treats an empty value as no choice at all, so this does too.
    const QByteArray user = environment.value(QStringLiteral("QT_QPA_PLATFORM")).toUtf8();
    const QString display = environment.value(QStringLiteral("DISPLAY"));
    const bool on_linux = facts.system == HostSystem::Linux;
    // Only the first entry of the user's order counts: "wayland;xcb" allows the layer shell,
    // "xcb;wayland" does not.
    const bool possible = on_linux && facts.built_with_layer_shell
        && facts.qt_version >= QT_VERSION_CHECK(6, 6, 0)
        && !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty()
        && (user.isEmpty() || is_wayland(user.split(';').constFirst()))
        // KWin offers it for Plasma's panels, but keeps X11 windows above when they ask.
        && !environment.value(QStringLiteral("XDG_CURRENT_DESKTOP"))
                .split(u':')
                .contains(QStringLiteral("KDE"), Qt::CaseInsensitive);
    const QString users_choice
        = QStringLiteral("the user's choice, QT_QPA_PLATFORM=%1").arg(QString::fromUtf8(user));
    // The order of the tests matters: the compositor is contacted only once the cheap conditions
    // hold, and an empty function is never called, which would throw.
    if (possible && facts.compositor_offers_layer_shell && facts.compositor_offers_layer_shell()) {
        const QString layer = QStringLiteral("the compositor offers the layer shell");
        // The user's order already starts with Wayland, so the variable is left alone and only the
        // layer surface is added.
        if (!user.isEmpty())
            return { std::nullopt, true, users_choice + QStringLiteral("; ") + layer };
        // X11 stays the fallback should the Wayland connection fail after all.
        return { display.isEmpty() ? QByteArrayLiteral("wayland")
                                   : QByteArrayLiteral("wayland;xcb"),
            true, layer };
    }
    if (on_linux && user.isEmpty() && !display.isEmpty())
        return { QByteArrayLiteral("xcb;wayland"), false,
            QStringLiteral("X11 first, where staying on top works: DISPLAY=%1").arg(display) };
    if (!user.isEmpty())
        return { std::nullopt, false, users_choice };
    return { std::nullopt, false,
        on_linux ? QStringLiteral("Qt's own choice, no X display named")
                 : QStringLiteral("the system's own") };
}

void choose_platform()
{
    LayerShellFacts facts { BUILT_FOR, QT_VERSION, false,
        [] { return wayland_compositor_offers("zwlr_layer_shell_v1"); } };
#ifdef DORVEL_LAYER_SHELL
    facts.built_with_layer_shell = true;
#endif
    // The snapshot must come before qputenv. Otherwise cannot_stay_on_top would take the order
    // written here for the user's own and advise unsetting it.
    started_with = QProcessEnvironment::systemEnvironment();
    chosen = choose_platform_for(started_with, facts);
    if (chosen.platform)
        qputenv("QT_QPA_PLATFORM", *chosen.platform);
}

// False until choose_platform has run.
bool layer_shell_chosen()
{
    return chosen.layer_shell;
}

// Gives a line only if every entry of the order was probed and failed. For "xcb;wayland" with both
// probes failing, the line names the X display and adds the Wayland clause; for "xcb;offscreen"
// there is no line, since offscreen is not probed.
std::optional<QString> unreachable_display(const QProcessEnvironment &environment,
    HostSystem system, const std::function<bool()> &x_connects,
    const std::function<bool()> &wayland_connects)
{
    if (system != HostSystem::Linux)
        return std::nullopt;
    const QString display = environment.value(QStringLiteral("DISPLAY"));
    const QByteArray order = environment.value(QStringLiteral("QT_QPA_PLATFORM")).toUtf8();
    // Without an order nothing is probed: a display named by either variable is enough to leave
    // the matter to Qt.
    if (order.isEmpty()) {
        if (!display.isEmpty() || !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty())
            return std::nullopt;
        return QStringLiteral("Jolking Dorvel needs a graphical session: neither DISPLAY nor "
                              "WAYLAND_DISPLAY names a display.");
    }
    const QList<QByteArray> entries = order.split(';');
    if (platform_name(entries.constFirst()) != "xcb")
        return std::nullopt;
    bool wayland_tried = false;
    for (const QByteArray &entry : entries) {
        const bool x11 = platform_name(entry) == "xcb";
        if (!x11 && !is_wayland(entry))
            return std::nullopt; // another platform (offscreen, vnc, …): Qt finds out
        wayland_tried = wayland_tried || !x11;
        const std::function<bool()> &probe = x11 ? x_connects : wayland_connects;
        // An empty probe counts as a connection, so a build that cannot test Wayland makes no
        // claim about "xcb;wayland". The first entry that connects ends the search.
        if (!probe || probe())
            return std::nullopt;
    }
    QString line = display.isEmpty()
        ? QStringLiteral("Jolking Dorvel cannot open an X display: DISPLAY names none")
        : QStringLiteral("Jolking Dorvel cannot open the X display %1: no X server answers "
                         "there, or it refused the connection")
              .arg(display);
    if (wayland_tried)
        line += QStringLiteral(", and no Wayland compositor answers");
    return line + u'.';
}

// Reads the environment as it is now, so after choose_platform it sees the order written there.
bool say_if_no_display()
{
    std::function<bool()> x_connects, wayland_connects;
#ifdef Q_OS_LINUX
    x_connects = [] {
        // A failed connection is freed the same way.
        xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
        // xcb_connect does not return null on failure; the error has to be asked of the
        // connection.
        const bool connected = xcb_connection_has_error(connection) == 0;
        xcb_disconnect(connection);
        return connected;
    };
#endif
#ifdef DORVEL_WAYLAND_CLIENT
    // Every compositor offers its surfaces.
    wayland_connects = [] { return wayland_compositor_offers("wl_compositor"); };
#endif
    const std::optional<QString> line = unreachable_display(
        QProcessEnvironment::systemEnvironment(), BUILT_FOR, x_connects, wayland_connects);
    if (line)
        std::cerr << line->toStdString() << std::endl;
    return line.has_value();
}

std::optional<QString> cannot_stay_on_top(
    const QString &platform_name, bool layer_surface, const QProcessEnvironment &environment)
{
    if (!platform_name.startsWith(QLatin1String("wayland")) || layer_surface)
        return std::nullopt;
    QStringList steps;
    if (!environment.value(QStringLiteral("QT_QPA_PLATFORM")).isEmpty())
        steps << QStringLiteral("unset QT_QPA_PLATFORM");
    // At least one step is always listed: with no user order, one of these two branches adds it.
    // With QT_QPA_PLATFORM set and DISPLAY empty, the advice reads "unset QT_QPA_PLATFORM and set
    // DISPLAY to …".
    if (environment.value(QStringLiteral("DISPLAY")).isEmpty())
        steps << QStringLiteral("set DISPLAY to the desktop's XWayland display");
    else if (steps.isEmpty()) // X11 came first but did not connect
        steps << QStringLiteral("make DISPLAY name an X display that answers");
    return QStringLiteral("Jolking Dorvel cannot stay above other windows here: a native "
                          "Wayland window cannot ask for that. To stay on top, run it through "
                          "XWayland (%1), or on a desktop that offers the layer shell.")
        .arg(steps.join(QStringLiteral(" and ")));
}

void tell_platform()
{
    const QString name = QGuiApplication::platformName();
    const QByteArray order = qgetenv("QT_QPA_PLATFORM");
    QString line = QStringLiteral("Platform %1: %2").arg(name, chosen.reason);
    if (!order.isEmpty()) {
        // Qt names "wayland-egl" and the like "wayland".
        const bool first = platform_name(order.split(';').constFirst()).startsWith(name.toUtf8());
        // With the order "xcb;wayland" and Qt running on "wayland", the first entry does not
        // match, so the line says that it did not connect.
        line += QStringLiteral(" (order %1%2)")
                    .arg(QString::fromUtf8(order),
                        first ? QString() : QStringLiteral(", the first did not connect"));
    }
    qCInfo(platform_log).noquote() << line;
    if (const auto warning = cannot_stay_on_top(name, chosen.layer_shell, started_with))
        std::cerr << warning->toStdString() << std::endl;
}
