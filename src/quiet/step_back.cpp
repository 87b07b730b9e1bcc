#include "app/jolking_dorvel.h"
#include "base/failure.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QWindow>

#if QT_CONFIG(xcb)
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#endif

namespace {

#if QT_CONFIG(xcb)

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> answer(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr),
        &std::free);
    return answer ? answer->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// A window manager takes a mapped window's new _NET_WM_STATE only as a request sent to the
// root window; Qt writes the property itself, which counts only before the window is mapped.
void ask_for_above(QWidget *window, bool on)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (QGuiApplication::platformName() != QLatin1String("xcb") || x11 == nullptr
        || x11->connection() == nullptr || !window->isVisible())
        return;
    xcb_connection_t *c = x11->connection();
    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = xcb_window_t(window->winId());
    message.type = atom(c, "_NET_WM_STATE");
    message.data.data32[0] = on ? 1 : 0; // _NET_WM_STATE_ADD or _NET_WM_STATE_REMOVE
    message.data.data32[1] = atom(c, "_NET_WM_STATE_ABOVE");
    message.data.data32[3] = 1; // from an application
    xcb_send_event(c, 0, xcb_setup_roots_iterator(xcb_get_setup(c)).data->root,
        XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char *>(&message));
    xcb_flush(c);
}

#else

void ask_for_above(QWidget *, bool) { }

#endif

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
    // unmapped and mapped again. A layer surface has no such state and keeps its top layer,
    // which the compositors that offer it draw under a fullscreen window anyway.
    root->overrideWindowFlags(flags);
    if (QWindow *window = root->windowHandle())
        window->setFlag(Qt::WindowStaysOnTopHint, on);
    ask_for_above(root, on);
}
