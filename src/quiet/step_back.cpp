#include "app/jolking_dorvel.h"
#include "base/failure.h"

#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <QWindow>

namespace {

// Calls back whenever the bubble is shown or hidden: the words on show.
class WordsWatch : public QObject
{
public:
    WordsWatch(QWidget *bubble, std::function<void()> changed)
        : QObject(bubble)
        , changed(std::move(changed))
    {
        bubble->installEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show || event->type() == QEvent::Hide)
            guarded("stepping back", changed);
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> changed;
};

} // namespace

void JolkingDorvel::follow_words_on_show()
{
    new WordsWatch(bubble, [this] { keep_on_top(!bubble->isHidden()); });
}

void JolkingDorvel::keep_on_top(bool words_on_show)
{
    const bool on = stays_on_top(quiet_sources, words_on_show);
    Qt::WindowFlags flags = root->windowFlags();
    if (flags.testFlag(Qt::WindowStaysOnTopHint) == on)
        return;
    flags.setFlag(Qt::WindowStaysOnTopHint, on);
    // Through the native window once there is one: QWidget::setWindowFlag would make it anew,
    // unmapped and mapped again. On X11 Qt then changes _NET_WM_STATE_ABOVE of the mapped
    // window. A layer surface has no such state and keeps its top layer, which the compositors
    // that offer it draw under a fullscreen window anyway.
    root->overrideWindowFlags(flags);
    if (QWindow *window = root->windowHandle())
        window->setFlag(Qt::WindowStaysOnTopHint, on);
}
