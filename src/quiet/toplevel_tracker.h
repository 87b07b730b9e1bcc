#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <map>

// What a Wayland compositor says of its windows (toplevels), through wlroots' foreign-toplevel
// protocol or KWin's window list, reduced to the one question the chatter asks: is the
// activated window another program's, fullscreen? A pure state machine: the adapter feeds it
// the protocol's events as they arrive, and a test feeds it a recorded sequence.
//
// wlroots' list sends a window's app_id and state in any order and then done; only done makes
// them count, so a window is never judged half-described. KWin's sends a window's first
// description and then initial_state (fed here as done); after that each change comes alone
// and counts at once.
class ToplevelTracker
{
public:
    using Handle = const void *; // the window's handle object
    enum class List { wlroots, plasma };
    // States as wlroots' protocol numbers them.
    static constexpr std::uint32_t MAXIMIZED = 0;
    static constexpr std::uint32_t MINIMIZED = 1;
    static constexpr std::uint32_t ACTIVATED = 2;
    static constexpr std::uint32_t FULLSCREEN = 3;

    // is_own: whether a window of this app_id is one of this program's.
    explicit ToplevelTracker(
        std::function<bool(const QString &app_id)> is_own, List list = List::wlroots);

    void app_id(Handle window, const QString &id);
    // The window's whole state: wlroots' array of 32-bit values, here already read.
    void state(Handle window, const std::uint32_t *states, std::size_t count);
    // The window's whole state: KWin's bit field.
    void plasma_state(Handle window, std::uint32_t flags);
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
    // The window's description as it will be at the next done, from what it was at the last.
    Window &changing(Handle window);

    std::function<bool(const QString &)> is_own;
    List list;
    std::map<Handle, Window> pending;
    std::map<Handle, Window> current;
};
