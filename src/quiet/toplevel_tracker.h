#pragma once

#include <QString>

#include <algorithm>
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
    // KWin's state bits (org_kde_plasma_window_management's state enum).
    static constexpr std::uint32_t PLASMA_ACTIVE = 1u << 0;
    static constexpr std::uint32_t PLASMA_FULLSCREEN = 1u << 3;

    // is_own: whether a window of this app_id is one of this program's.
    explicit ToplevelTracker(
        std::function<bool(const QString &app_id)> is_own, List list = List::wlroots)
        : is_own(std::move(is_own))
        , list(list)
    { }

    void app_id(Handle window, const QString &id) { changing(window).app_id = id; }
    // The window's whole state: wlroots' array of 32-bit values, here already read.
    void state(Handle window, const std::uint32_t *states, std::size_t count)
    {
        Window &entry = changing(window);
        entry.activated = std::find(states, states + count, ACTIVATED) != states + count;
        entry.fullscreen = std::find(states, states + count, FULLSCREEN) != states + count;
    }
    // The window's whole state: KWin's bit field.
    void plasma_state(Handle window, std::uint32_t flags)
    {
        Window &entry = changing(window);
        entry.activated = (flags & PLASMA_ACTIVE) != 0;
        entry.fullscreen = (flags & PLASMA_FULLSCREEN) != 0;
    }
    void done(Handle window)
    {
        if (const auto entry = pending.find(window); entry != pending.end()) {
            current[window] = std::move(entry->second);
            pending.erase(entry);
        }
    }
    void closed(Handle window)
    {
        pending.erase(window);
        current.erase(window);
    }
    // The compositor is gone or stopped telling: no window is known.
    void forget_all()
    {
        pending.clear();
        current.clear();
    }

    bool fullscreen_active() const
    {
        return std::any_of(current.begin(), current.end(), [this](const auto &entry) {
            const Window &window = entry.second;
            return window.activated && window.fullscreen && !is_own(window.app_id);
        });
    }

private:
    struct Window
    {
        QString app_id;
        bool activated = false;
        bool fullscreen = false;
    };
    // The window's description as it will be at the next done, from what it was at the last;
    // on KWin's list a window already described takes each change at once.
    Window &changing(Handle window)
    {
        if (list == List::plasma && current.contains(window))
            return current[window];
        const auto known = current.find(window);
        return pending.try_emplace(window, known == current.end() ? Window {} : known->second)
            .first->second;
    }

    std::function<bool(const QString &)> is_own;
    List list;
    std::map<Handle, Window> pending;
    std::map<Handle, Window> current;
};
