// The tray icon on a real X display (tests/with_desktop.sh), with the X tray trayer started
// only after the icon is made, then ended and started again: as a panel that comes up late at
// login, or restarts. Runs on the xcb platform, since the tray is X11's.
#include "support/running_app.h"

#include <QApplication>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>

namespace {

// Whether one of the program's windows sits inside another program's window: with no window
// manager running, a window of its own is a child of the root until a tray takes it in.
bool icon_embedded()
{
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    bool embedded = false;
    for (const QWidget *widget : QApplication::topLevelWidgets()) {
        if (!widget->testAttribute(Qt::WA_WState_Created))
            continue;
        auto *tree
            = xcb_query_tree_reply(c, xcb_query_tree(c, xcb_window_t(widget->winId())), nullptr);
        if (tree != nullptr) {
            embedded = embedded || tree->parent != root;
            std::free(tree);
        }
    }
    xcb_disconnect(c);
    return embedded;
}

// trayer, the X tray, running until ended.
class Tray
{
public:
    Tray() { start(); }
    ~Tray() { end(); }
    bool start()
    {
        process.start("trayer", { "--edge", "top", "--height", "32", "--SetDockType", "false" });
        return process.waitForStarted();
    }
    void end()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished();
        }
    }

private:
    QProcess process;
};

} // namespace

class TestTrayX11 : public QObject
{
    Q_OBJECT

private slots:
    void a_tray_that_comes_later_gets_the_icon_each_time()
    {
        QCOMPARE(QGuiApplication::platformName(), "xcb");
        RunningApp app;
        QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
        app->setup_tray();
        QVERIFY2(inside(*app).tray != nullptr, "no icon made while there was no tray");
        QVERIFY(!icon_embedded());

        std::optional<Tray> tray(std::in_place);
        QTRY_VERIFY_WITH_TIMEOUT(icon_embedded(), 10000);
        tray.reset(); // the panel goes away...
        QTRY_VERIFY_WITH_TIMEOUT(!icon_embedded(), 10000);
        tray.emplace(); // ...and comes back
        QTRY_VERIFY_WITH_TIMEOUT(icon_embedded(), 10000);
    }
};

QTEST_MAIN(TestTrayX11)
#include "test_tray_x11.moc"
