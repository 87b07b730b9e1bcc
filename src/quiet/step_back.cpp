#include "app/jolking_dorvel.h"

#include <QLabel>
#include <QMainWindow>
#include <QWindow>

void JolkingDorvel::keep_on_top(bool words_on_show)
{
    const bool on = stays_on_top(quiet_sources, words_on_show);
    Qt::WindowFlags flags = root->windowFlags();
    if (flags.testFlag(Qt::WindowStaysOnTopHint) == on)
        return;
    flags.setFlag(Qt::WindowStaysOnTopHint, on);
    // Through the native window, which on X11 asks the window manager: QWidget::setWindowFlag
    // would unmap it and map it anew. A layer surface keeps its top layer, which its
    // compositors draw under a fullscreen window anyway.
    root->overrideWindowFlags(flags);
    if (QWindow *window = root->windowHandle())
        window->setFlag(Qt::WindowStaysOnTopHint, on);
}

void JolkingDorvel::set_quiet_source(bool QuietSources::*source, bool on)
{
    quiet_sources.*source = on;
    const bool now = quiet_verdict(quiet_sources).quiet;
    update_tray();
    keep_on_top(!bubble->isHidden());
    if (now == quiet)
        return;
    {
        // Under the lock so that a chatter waiting for the gate hears of the change.
        std::lock_guard lock(speak_lock);
        quiet = now;
        gate_changed.notify_all();
    }
    // The pause under way is drawn again from now, as after a save.
    wake_chatter();
    if (on_quiet_changed)
        on_quiet_changed();
}
