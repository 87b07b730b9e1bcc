/*
 * Works out the chatter's pause bounds, waits them out, words the time and steps the sleep frames.
 * Nothing is remembered between calls: the lock, the condition and the frame index come from the
 * caller.
 */
#include "behaviour/chatter_rules.h"

#include <algorithm>
#include <chrono>

PauseRange pause_range(qint64 min_interval, qint64 max_interval)
{
    const qint64 a = std::max<qint64>(min_interval, 0);
    const qint64 b = std::max<qint64>(max_interval, 0);
    return { std::min(a, b), std::max(a, b) };
}

bool wait_or_wake(std::unique_lock<std::mutex> &lock, std::condition_variable &wake, double seconds,
    const std::function<bool()> &woken)
{
    using Clock = std::chrono::steady_clock;
    // A day at a time: a huge pause must not overflow the clock's representation.
    constexpr double day = 86400.0;
    while (seconds > 0 && !woken()) {
        const double now = std::min(seconds, day);
        const auto started = Clock::now();
        const auto until
            = started + std::chrono::ceil<Clock::duration>(std::chrono::duration<double>(now));
        if (wake.wait_until(lock, until, woken))
            return true;
        // The time really spent is subtracted: after the first day of a 90000 s pause, about 3600
        // s remain.
        seconds -= std::chrono::duration<double>(Clock::now() - started).count();
    }
    return woken();
}

QString time_announcement(QTime time, const QLocale &locale)
{
    // Hours 0 and 12 both read as 12, so 00:05 becomes 12:05 with the AM text.
    const int hour = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
    return QStringLiteral("The current time is %1:%2 %3")
        .arg(hour, 2, 10, QLatin1Char('0'))
        .arg(time.minute(), 2, 10, QLatin1Char('0'))
        .arg(time.hour() < 12 ? locale.amText() : locale.pmText());
}

SleepTick sleep_tick(int index, bool hold)
{
    // A held tick shows no new frame and restarts at 0; otherwise index 4 wraps to 0.
    if (index == 2 && hold)
        return { std::nullopt, 0 };
    return { index, (index + 1) % SLEEP_FRAME_COUNT };
}
