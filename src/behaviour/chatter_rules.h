#pragma once

#include <QLocale>
#include <QString>
#include <QTime>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

// The range the chatter draws its pause from: the intervals in either order, a negative one as 0.
struct PauseRange
{
    qint64 low = 0;
    qint64 high = 0;
    friend bool operator==(const PauseRange &, const PauseRange &) = default;
};
PauseRange pause_range(qint64 min_interval, qint64 max_interval);

// Waits on `wake` for `seconds` (a century at most) or until `woken`; returns whether woken.
bool wait_or_wake(std::unique_lock<std::mutex> &lock, std::condition_variable &wake, double seconds,
    const std::function<bool()> &woken);

// "The current time is 03:07 PM": the 12-hour clock, two digits each, the locale's AM or PM.
QString time_announcement(QTime time, const QLocale &locale);

// A sleep tick: the frame to show (none: it stays) and the next index; a hold at 2 restarts.
struct SleepTick
{
    std::optional<int> frame;
    int next_index = 0;
    friend bool operator==(const SleepTick &, const SleepTick &) = default;
};
inline constexpr int SLEEP_FRAME_COUNT = 5;
SleepTick sleep_tick(int index, bool hold);

inline constexpr int SLEEP_TICK_MIN_MS = 500;
inline constexpr int SLEEP_TICK_MAX_MS = 1400;
