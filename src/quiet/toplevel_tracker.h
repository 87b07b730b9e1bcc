#pragma once

#include <QString>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>

// A Wayland compositor's window list (wlroots' foreign-toplevel protocol or KWin's), reduced
// to one question: is the activated window another program's, fullscreen? wlroots' list
// describes a window in any order and then sends done, which alone makes it count; KWin's ends
// a window's first description with initial_state (fed here as done), after which each change
// counts at once.
class ToplevelTracker
{
public:
    using Handle = const void *; // the window's handle object
    enum class List { wlroots, plasma };
    // wlroots' states, and KWin's state bits.
    static constexpr std::uint32_t MAXIMIZED = 0, MINIMIZED = 1, ACTIVATED = 2, FULLSCREEN = 3;
    static constexpr std::uint32_t PLASMA_ACTIVE = 1u << 0, PLASMA_FULLSCREEN = 1u << 3;

    explicit ToplevelTracker(
        std::function<bool(const QString &app_id)> is_own, List list = List::wlroots)
        : list(list)
        , is_own(std::move(is_own))
    { }

    void app_id(Handle window, const QString &id) { changing(window).app_id = id; }
    // The window's whole state: wlroots' array, or KWin's bit field.
    void state(Handle window, const std::uint32_t *states, std::size_t count)
    {
        Window &entry = changing(window);
        entry.activated = std::find(states, states + count, ACTIVATED) != states + count;
        entry.fullscreen = std::find(states, states + count, FULLSCREEN) != states + count;
    }
    void plasma_state(Handle window, std::uint32_t flags)
    {
        Window &entry = changing(window);
        entry.activated = (flags & PLASMA_ACTIVE) != 0;
        entry.fullscreen = (flags & PLASMA_FULLSCREEN) != 0;
    }
    List list; // may change before the first event
    void done(Handle window) { windows[window].now = windows[window].next; }
    void closed(Handle window) { windows.erase(window); }
    void forget_all() { windows.clear(); }

    bool fullscreen_active() const
    {
        return std::any_of(windows.begin(), windows.end(), [this](const auto &entry) {
            const std::optional<Window> &now = entry.second.now;
            return now && now->activated && now->fullscreen && !is_own(now->app_id);
        });
    }

private:
    struct Window
    {
        QString app_id;
        bool activated = false;
        bool fullscreen = false;
    };
    // What the next done makes count, and what counts since the last (none before the first).
    struct Described
    {
        Window next;
        std::optional<Window> now;
    };
    // On KWin's list a window already described takes each change at once.
    Window &changing(Handle window)
    {
        Described &described = windows[window];
        return list == List::plasma && described.now ? *described.now : described.next;
    }

    std::function<bool(const QString &)> is_own;
    std::map<Handle, Described> windows;
};
