#include "app/layer_shell.h"

#include "app/window_memory.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#ifdef DORVEL_LAYER_SHELL
#include <LayerShellQt/Window>
#endif

QPoint default_layer_place(QRect screen, QSize window)
{
    return { screen.x() + screen.width() - window.width() - 32,
        screen.y() + (screen.height() - window.height()) / 2 };
}

#ifdef DORVEL_LAYER_SHELL

namespace {

const char *const LAYER_SURFACE = "dorvel_layer_surface";

LayerShellQt::Window *layer_of(QWidget *window)
{
    if (window == nullptr || !window->property(LAYER_SURFACE).toBool()
        || window->windowHandle() == nullptr)
        return nullptr;
    return LayerShellQt::Window::get(window->windowHandle());
}

// Before it first shows, a widget has Qt's default size, not its layout's.
QSize size_to_show(const QWidget *window)
{
    const QSize hint = window->sizeHint();
    return window->isVisible() || !hint.isValid() ? window->size() : hint;
}

// labwc and sway focus an on-demand top-layer surface as it maps: it asks after its first frame.
class KeyboardOnDemandAfterMap : public QObject
{
public:
    KeyboardOnDemandAfterMap(QWidget *window, LayerShellQt::Window *layer)
        : QObject(window)
        , window(window)
        , layer(layer)
    {
        layer->setKeyboardInteractivity(LayerShellQt::Window::KeyboardInteractivityNone);
        window->windowHandle()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && window->windowHandle()->isExposed()) {
            watched->removeEventFilter(this);
            // Queued, so the request goes with the frame after this exposure's.
            QTimer::singleShot(0, this, [this] {
                layer->setKeyboardInteractivity(
                    LayerShellQt::Window::KeyboardInteractivityOnDemand);
                window->update();
                deleteLater();
            });
        }
        return false;
    }

private:
    QWidget *window;
    LayerShellQt::Window *layer;
};

} // namespace

#endif

bool make_layer_surface([[maybe_unused]] QWidget *window)
{
#ifdef DORVEL_LAYER_SHELL
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return false;
    // The flag first: setting it later would have Qt make the native window again.
    window->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    window->winId(); // the native window, which the layer-shell library needs before showing
    auto *layer = LayerShellQt::Window::get(window->windowHandle());
    if (layer == nullptr)
        return false;
    layer->setLayer(LayerShellQt::Window::LayerTop);
    layer->setScope(QStringLiteral("jolking-dorvel"));
    layer->setExclusiveZone(0);
    new KeyboardOnDemandAfterMap(window, layer);
    layer->setAnchors(LayerShellQt::Window::Anchors(
        LayerShellQt::Window::AnchorTop | LayerShellQt::Window::AnchorLeft));
    // The screen is the window's own (QWindow::setScreen), not the compositor's pick.
    layer->setScreenConfiguration(LayerShellQt::Window::ScreenFromQWindow);
    // A screen unplugged must not close the window (which ends the program): Qt maps it again.
    layer->setCloseOnDismissed(false);
    window->setProperty(LAYER_SURFACE, true);
    if (QScreen *screen = window->screen())
        place_layer_surface(
            window, default_layer_place(screen->geometry(), size_to_show(window)), screen);
    return true;
#else
    return false;
#endif
}

void place_layer_surface([[maybe_unused]] QWidget *window, [[maybe_unused]] QPoint top_left,
    [[maybe_unused]] QScreen *screen)
{
#ifdef DORVEL_LAYER_SHELL
    LayerShellQt::Window *layer = layer_of(window);
    if (layer == nullptr || screen == nullptr)
        return;
    if (window->windowHandle()->screen() != screen)
        window->windowHandle()->setScreen(screen);
    layer->setMargins(layer_margins(top_left, screen->geometry(), size_to_show(window)));
#endif
}

std::optional<QMargins> layer_surface_margins([[maybe_unused]] QWidget *window)
{
#ifdef DORVEL_LAYER_SHELL
    if (LayerShellQt::Window *layer = layer_of(window))
        return layer->margins();
#endif
    return std::nullopt;
}
