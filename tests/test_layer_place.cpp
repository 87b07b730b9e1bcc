// Where the main window goes on the layer shell when nothing is kept: on the screen, at its
// right edge, and out of the corners where a panel's menus open.
#include "app/layer_shell.h"

#include <QTest>

namespace {
const QSize MAIN(250, 230);
// A panel 32 pixels high along the top or bottom edge, its tray at the right end, opening a
// menu of six entries (about 200 pixels high, 260 wide) from the panel's edge.
constexpr int PANEL_AND_MENU = 32 + 200;
constexpr int MENU_WIDTH = 260;
} // namespace

class TestLayerPlace : public QObject
{
    Q_OBJECT

private slots:
    void default_place_data()
    {
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QPoint>("corner");
        QTest::newRow("1280 x 720") << QRect(0, 0, 1280, 720) << QPoint(998, 245);
        QTest::newRow("1280 x 800") << QRect(0, 0, 1280, 800) << QPoint(998, 285);
        QTest::newRow("1920 x 1080") << QRect(0, 0, 1920, 1080) << QPoint(1638, 425);
        QTest::newRow("a second screen, right of the first, lower")
            << QRect(1280, 200, 1366, 768) << QPoint(2364, 469);
    }

    void default_place()
    {
        QFETCH(QRect, screen);
        QFETCH(QPoint, corner);
        QCOMPARE(default_layer_place(screen, MAIN), corner);
        const QRect window(corner, MAIN);
        QVERIFY(screen.contains(window));
        // The corners where the tray's menu of a bottom or a top panel opens.
        const QRect bottom_right(screen.right() - MENU_WIDTH + 1,
            screen.bottom() - PANEL_AND_MENU + 1, MENU_WIDTH, PANEL_AND_MENU);
        const QRect top_right(
            screen.right() - MENU_WIDTH + 1, screen.top(), MENU_WIDTH, PANEL_AND_MENU);
        QVERIFY(!window.intersects(bottom_right));
        QVERIFY(!window.intersects(top_right));
    }
};

QTEST_GUILESS_MAIN(TestLayerPlace)
#include "test_layer_place.moc"
