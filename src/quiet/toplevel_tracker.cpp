/*
 * Keeps two maps: app_id and state edit a window's pending copy, done moves that copy into
 * current, and fullscreen_active looks at current alone. The copy begins as the current entry, so
 * a state event alone keeps the known app_id.
 */
#include "quiet/toplevel_tracker.h"

#include <algorithm>

ToplevelTracker::ToplevelTracker(std::function<bool(const QString &)> is_own_)
    : is_own(std::move(is_own_))
{ }

void ToplevelTracker::app_id(Handle window, const QString &id)
{
    // A change starts from what the window was at its last done.
    auto [entry, added] = pending.try_emplace(window, current[window]);
    entry->second.app_id = id;
}

void ToplevelTracker::state(Handle window, const std::uint32_t *states, std::size_t count)
{
    auto [entry, added] = pending.try_emplace(window, current[window]);
    const std::uint32_t *end = states + count;
    // States absent from the array become false: {2} after {2, 3} ends fullscreen.
    entry->second.activated = std::find(states, end, ACTIVATED) != end;
    entry->second.fullscreen = std::find(states, end, FULLSCREEN) != end;
}

void ToplevelTracker::done(Handle window)
{
    const auto entry = pending.find(window);
    // A done with nothing pending changes nothing.
    if (entry == pending.end())
        return;
    current[window] = std::move(entry->second);
    pending.erase(entry);
}

void ToplevelTracker::closed(Handle window)
{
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
        // is_own is asked last, only about an activated fullscreen window.
        return window.activated && window.fullscreen && !is_own(window.app_id);
    });
}
