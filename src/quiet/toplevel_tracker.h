#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <map>

// What a Wayland compositor says of its windows (toplevels) through wlroots' foreign-toplevel
// protocol, reduced to the one question the chatter asks: is the activated window another
// program's, fullscreen? A pure state machine: the adapter feeds it the protocol's events as
// they arrive, and a test feeds it a recorded sequence.
//
// The protocol sends a window's app_id and state in any order and then done; only done makes
// them count, so a window is never judged half-described.
class ToplevelTracker
{
public:
    using Handle = std::uintptr_t; // the window's handle object, as a number
    // States as the protocol numbers them.
    static constexpr std::uint32_t MAXIMIZED = 0;
    static constexpr std::uint32_t MINIMIZED = 1;
    static constexpr std::uint32_t ACTIVATED = 2;
    static constexpr std::uint32_t FULLSCREEN = 3;

    // is_own: whether a window of this app_id is one of this program's.
    explicit ToplevelTracker(std::function<bool(const QString &app_id)> is_own);

    void app_id(Handle window, const QString &id);
    // The window's whole state: the protocol's array of 32-bit values, here already read.
    void state(Handle window, const std::uint32_t *states, std::size_t count);
    void done(Handle window);
    void closed(Handle window);
    // The compositor is gone or stopped telling: no window is known.
    void forget_all();

    bool fullscreen_active() const;

private:
    struct Window
    {
        QString app_id;
        bool activated = false;
        bool fullscreen = false;
    };
    std::function<bool(const QString &)> is_own;
    std::map<Handle, Window> pending;
    std::map<Handle, Window> current;
};
