/*
 * Works out the chatter's pauses, the spoken time and the sleep frames, keeping no state between
 * calls.
 */
#include "behaviour/chatter_rules.h"

#include <algorithm>
#include <chrono>

PauseRange pause_range(qint64 min_interval, qint64 max_interval)
{
    // Clamped before they are ordered: -5 and 3 give 0 to 3.
    const qint64 a = std::max<qint64>(min_interval, 0);
    const qint64 b = std::max<qint64>(max_interval, 0);
    return { std::min(a, b), std::max(a, b) };
}

bool wait_or_wake(std::unique_lock<std::mutex> &lock, std::condition_variable &wake, double seconds,
    const std::function<bool()> &woken)
{
    // A longer pause would overflow the clock's 64-bit nanoseconds.
    constexpr double century = 100 * 365.25 * 86400;
    // Rounded up to whole nanoseconds below, so a tiny positive pause does not become none.
    const std::chrono::duration<double> pause(std::clamp(seconds, 0.0, century));
    return wake.wait_for(lock, std::chrono::ceil<std::chrono::nanoseconds>(pause), woken);
}

QString time_announcement(QTime time, const QLocale &locale)
{
    // Hours 0 and 12 both read as 12; 15 becomes 3, padded to 03.
    const int hour = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
    return QStringLiteral("The current time is %1:%2 %3")
        .arg(hour, 2, 10, QLatin1Char('0'))
        .arg(time.minute(), 2, 10, QLatin1Char('0'))
        .arg(time.hour() < 12 ? locale.amText() : locale.pmText());
}

SleepTick sleep_tick(int index, bool hold)
{
    // Held at 2, the frame shown stays and the next tick starts from 0; otherwise 4 wraps round to
    // 0.
    if (index == 2 && hold)
        return { std::nullopt, 0 };
    return { index, (index + 1) % SLEEP_FRAME_COUNT };
}
