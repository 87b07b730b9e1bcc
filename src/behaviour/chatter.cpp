#include "app/jolking_dorvel.h"
#include "behaviour/chatter_rules.h"

PhraseSource JolkingDorvel::load_phrases() const
{
    return PhraseSource(
        services.places.phrases_file,
        [this](const QString &problem) { report_file_problem(problem); },
        services.places.shipped_phrases);
}

void JolkingDorvel::random_chatter()
{
    for (;;)
        chatter_round();
}

void JolkingDorvel::chatter_round()
{
    qint64 pause = 0;
    for (;;) {
        // Noted before the intervals are read, so that a change made meanwhile is not missed.
        const quint64 wakes = [this] {
            std::lock_guard lock(chatter_lock);
            return chatter_wakes;
        }();
        const PauseRange range = pause_range(min_interval, max_interval);
        pause = services.random_int(range.low, range.high);
        if (phrases.isEmpty())
            pause = std::max<qint64>(pause, 1); // nothing to say: keep a rhythm, never spin
        if (pause <= 0)
            break;
        std::unique_lock lock(chatter_lock);
        // Woken, the pause is drawn again from the new intervals, counted from now.
        if (!services.wait(
                lock, chatter_wake, double(pause), [&] { return chatter_wakes != wakes; }))
            break;
    }
    if (pause <= 0) {
        // With no pause, wait for the gate rather than pick again and again while it is shut.
        std::unique_lock lock(speak_lock);
        gate_changed.wait(lock, [this] { return !speaking && !muted && !quiet; });
    }
    if (quiet)
        return; // the user is busy: this tick is skipped, the next comes as usual
    show_lumse_now();
}

void JolkingDorvel::wake_chatter()
{
    {
        std::lock_guard lock(chatter_lock);
        ++chatter_wakes;
    }
    chatter_wake.notify_all();
}

void JolkingDorvel::show_lumse_now()
{
    if (const std::optional<QString> phrase = phrases.pick(services.random_int))
        say(*phrase);
}

void JolkingDorvel::announce_current_time()
{
    say(time_announcement(services.now().time(), QLocale()));
}
