/*
 * Switches the character between awake and asleep and runs the sleeping animation. A toggle flips
 * the muted flag, then brings the menu, the picture and the tray into line with it. While muted,
 * each animation step shows a frame if it has one, stores the next index and restarts the timer
 * with a new random delay; waking stops the timer and hides the picture.
 */
#include "app/jolking_dorvel.h"
#include "base/resource_files.h"
#include "behaviour/chatter_rules.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTimer>

namespace {
const QString SLEEP_LABEL = QStringLiteral("Go to sleep Dorvel!");
const QString WAKE_LABEL = QStringLiteral("Wake up Dorvel!");
const QStringList QUIET_WHILE_ASLEEP
    = { QStringLiteral("Jolk Now"), QStringLiteral("Speak Text"), QStringLiteral("Announce Time") };
} // namespace

void JolkingDorvel::toggle_mute()
{
    {
        // Under the lock so that a chatter waiting for the gate hears of the change.
        std::lock_guard lock(speak_lock);
        muted = !muted;
        gate_changed.notify_all();
    }
    // The sleep/wake entry is found by position, so it must stay the last action in this menu.
    if (special_menu != nullptr && !special_menu->actions().isEmpty())
        special_menu->actions().constLast()->setText(muted ? WAKE_LABEL : SLEEP_LABEL);
    for (const QString &label : QUIET_WHILE_ASLEEP)
        set_special_item_state(label, !muted);
    update_sleep_image();
    update_tray();
}

void JolkingDorvel::set_special_item_state(const QString &label, bool enabled)
{
    if (special_menu == nullptr)
        return;
    // Matches on the exact visible text and stops at the first hit; an unknown label changes
    // nothing.
    for (QAction *action : special_menu->actions()) {
        if (action->text() == label) {
            action->setEnabled(enabled);
            return;
        }
    }
}

void JolkingDorvel::update_sleep_image()
{
    if (muted) {
        // An animation already under way keeps its place instead of restarting from index 0.
        if (!sleep_animating) {
            sleep_index = 0;
            animate_sleep();
        }
        return;
    }
    // Waking cancels the tick already scheduled, so that one chain of ticks runs at a time.
    sleep_timer->stop();
    sleeping_label->hide();
    sleep_animating = false;
}

void JolkingDorvel::animate_sleep()
{
    if (!muted) {
        update_sleep_image();
        return;
    }
    // The short-circuit draws a random number only at index 2.
    const bool hold = sleep_index == 2 && services.random_real() < 0.5;
    const SleepTick tick = sleep_tick(sleep_index, hold);
    if (tick.frame) {
        const QPixmap &frame = sleep_frames[std::size_t(*tick.frame)];
        sleeping_label->setPixmap(frame);
        sleeping_label->setGeometry(layer_geometry(frame.deviceIndependentSize()));
        sleeping_label->show();
    }
    sleep_index = tick.next_index;
    sleep_animating = true;
    sleep_timer->start(int(services.random_int(SLEEP_TICK_MIN_MS, SLEEP_TICK_MAX_MS)));
}
