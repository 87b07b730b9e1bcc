/*
 * Keeps up to two descriptions per window, keyed by its handle: pending gathers changes as they
 * are reported, and current holds what counts. done() moves a window from the first to the second.
 * fullscreen_active() looks at current alone.
 */
#include "quiet/toplevel_tracker.h"

#include <algorithm>

namespace {

// KWin's state bits (org_kde_plasma_window_management's state enum).
constexpr std::uint32_t PLASMA_ACTIVE = 1u << 0;
constexpr std::uint32_t PLASMA_FULLSCREEN = 1u << 3;

} // namespace

ToplevelTracker::ToplevelTracker(std::function<bool(const QString &)> is_own_, List list_)
    : is_own(std::move(is_own_))
    , list(list_)
{ }

ToplevelTracker::Window &ToplevelTracker::changing(Handle window)
{
    // On KWin's list a window already described takes each change at once.
    if (list == List::plasma && current.contains(window))
        return current[window];
    // A new pending entry starts as a copy of the current one, so a change of app_id alone keeps
    // the earlier state when done() replaces the whole entry.
    const auto known = current.find(window);
    return pending.try_emplace(window, known == current.end() ? Window {} : known->second)
        .first->second;
}

void ToplevelTracker::app_id(Handle window, const QString &id)
{
    changing(window).app_id = id;
}

void ToplevelTracker::state(Handle window, const std::uint32_t *states, std::size_t count)
{
    Window &entry = changing(window);
    // A value not in the array turns its flag off, so a count of 0 clears both.
    entry.activated = std::find(states, states + count, ACTIVATED) != states + count;
    entry.fullscreen = std::find(states, states + count, FULLSCREEN) != states + count;
}

void ToplevelTracker::plasma_state(Handle window, std::uint32_t flags)
{
    Window &entry = changing(window);
    entry.activated = (flags & PLASMA_ACTIVE) != 0;
    entry.fullscreen = (flags & PLASMA_FULLSCREEN) != 0;
}

void ToplevelTracker::done(Handle window)
{
    const auto entry = pending.find(window);
    // Nothing was gathered since the last done, so what counts stays as it is.
    if (entry == pending.end())
        return;
    current[window] = std::move(entry->second);
    pending.erase(entry);
}

void ToplevelTracker::closed(Handle window)
{
    // A half-described window goes too, or a later done() would bring it back.
    pending.erase(window);
    current.erase(window);
}

void ToplevelTracker::forget_all()
{
    pending.clear();
    current.clear();
}

bool ToplevelTracker::fullscreen_active() const
{
    return std::any_of(current.begin(), current.end(), [this](const auto &entry) {
        const Window &window = entry.second;
        return window.activated && window.fullscreen && !is_own(window.app_id);
    });
}
