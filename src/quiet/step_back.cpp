#include "app/jolking_dorvel.h"
#include "base/failure.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QWindow>

namespace {

// Calls back whenever the widget it filters is shown or hidden.
struct ShowWatch : QObject
{
    std::function<void()> changed;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Show || event->type() == QEvent::Hide)
            guarded("stepping back", changed);
        return false;
    }
};

} // namespace

void JolkingDorvel::follow_words_on_show()
{
    auto *watch = new ShowWatch;
    watch->setParent(bubble);
    watch->changed = [this] { keep_on_top(!bubble->isHidden()); };
    bubble->installEventFilter(watch);
}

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

bool JolkingDorvel::is_own_window(quint32 window) const
{
    // Only on X11 are our windows' ids X windows; elsewhere none of them can be the active one.
    return QGuiApplication::platformName() == QLatin1String("xcb")
        && QWidget::find(WId(window)) != nullptr;
}
