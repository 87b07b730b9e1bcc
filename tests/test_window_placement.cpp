// Where Settings, History, Speak Text and About open: by the centring rule, or beside the main
// window when the centre would cover it.
#include "windows/window_placement.h"

#include <QTest>

namespace {
// openbox's frame in the checks: a title bar above, thin borders elsewhere.
const QMargins FRAME(2, 20, 2, 2);
// The sizes leave out the frame. FRAME adds 4 to the width and 22 to the height, so Settings takes
// up 304 x 222 on the screen, History 404 x 322 and Speak Text 304 x 162.
const QSize SETTINGS(300, 200);
const QSize HISTORY(400, 300);
const QSize SPEAK_TEXT(300, 140);
// The main window with its frame: 250 x 225 inside.
QRect main_at(int x, int y)
{
    return { x, y, 254, 247 };
}
} // namespace

class TestWindowPlacement : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs placement() once for each row added here; the names given to QFETCH there must
    // match these columns.
    void placement_data()
    {
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QRect>("main_frame");
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QMargins>("frame");
        // The corner is that of the window's frame, not of its contents: placement() builds the
        // framed rectangle from it.
        QTest::addColumn<QPoint>("corner");
        const QRect wide(0, 0, 1280, 800);
        const QRect xga(0, 0, 1024, 768);
        const QRect small(0, 0, 800, 600);

        // Centring ignores the frame: (1280 - 300) / 2 = 490 and (800 - 200) / 2 = 300.
        QTest::newRow("main window clear of the centre: centred")
            << wide << wide << main_at(0, 0) << SETTINGS << FRAME << QPoint(490, 300);
        // A null rectangle intersects nothing, so a hidden main window is never in the way.
        QTest::newRow("main window not shown: centred")
            << wide << wide << QRect() << HISTORY << FRAME << QPoint(440, 250);
        QTest::newRow("main window at the centre: Settings to its right, tops aligned")
            << wide << wide << main_at(513, 276) << SETTINGS << FRAME << QPoint(767, 276);
        QTest::newRow("main window at the centre: History to its right")
            << wide << wide << main_at(513, 276) << HISTORY << FRAME << QPoint(767, 276);
        // On the right History would end at 600 + 254 + 404 = 1258, past 1024; on the left it
        // starts at 600 - 404 = 196.
        QTest::newRow("no room on the right: to the left")
            << xga << xga << main_at(600, 300) << HISTORY << FRAME << QPoint(196, 300);
        // The right would need 527 + 404 = 931 of 800 pixels and the left would start at -131.
        // Below, 247 + 322 = 569 fits in 600.
        QTest::newRow("no room on either side: below, lefts aligned")
            << small << small << main_at(273, 0) << HISTORY << FRAME << QPoint(273, 247);
        QTest::newRow("no room on the sides or below: above")
            << small << small << main_at(273, 353) << HISTORY << FRAME << QPoint(273, 31);
        // Below would end at 423 + 322 = 745 and above would start at 176 - 322 = -146, so
        // covering the main window is accepted.
        QTest::newRow("no room on any side: centred")
            << small << small << main_at(273, 176) << HISTORY << FRAME << QPoint(200, 150);
        // Speak Text centred spans 330 to 491 with its frame, 330 to 469 without.
        QTest::newRow("only the frame overlaps: beside")
            << wide << wide << main_at(490, 480) << SPEAK_TEXT << FRAME << QPoint(744, 480);
        QTest::newRow("no frame, no overlap: centred")
            << wide << wide << main_at(490, 480) << SPEAK_TEXT << QMargins() << QPoint(490, 330);
        QTest::newRow("touching edges do not overlap: centred")
            << wide << wide << main_at(236, 300) << SPEAK_TEXT << FRAME << QPoint(490, 330);
        // Aligned tops would end the frame at 540 + 322 = 862; 800 - 322 = 478 is the lowest top
        // that fits.
        QTest::newRow("main window low: the window moves up to end on the screen")
            << wide << QRect(0, 30, 1280, 770) << main_at(513, 540) << HISTORY << FRAME
            << QPoint(767, 478);
        QTest::newRow("main window partly above the screen: the window's top stays on it")
            << wide << wide << QRect(513, -50, 254, 400) << HISTORY << FRAME << QPoint(767, 0);
        QTest::newRow("a top panel: the window starts below it")
            << wide << QRect(0, 30, 1280, 770) << QRect(513, 10, 254, 400) << HISTORY << FRAME
            << QPoint(767, 30);
        QTest::newRow("the right side fits the frame exactly")
            << wide << wide << main_at(622, 276) << HISTORY << FRAME << QPoint(876, 276);
        // 623 + 254 + 404 = 1281, one more than the width of 1280; the row before ends at exactly
        // 1280.
        QTest::newRow("the right side is one pixel short: to the left")
            << wide << wide << main_at(623, 276) << HISTORY << FRAME << QPoint(219, 276);
        // Framed, it is 722 high, so no place beside the main window can hold it, although the
        // width would fit on the right.
        QTest::newRow("window taller than the screen: centred")
            << small << small << main_at(0, 0) << QSize(300, 700) << FRAME << QPoint(250, -50);
        const QRect second(1280, 0, 1024, 768);
        // The screen's own origin is added to the centred corner: 1280 + (1024 - 300) / 2 = 1642.
        QTest::newRow("a second screen: centred on it")
            << second << second << main_at(1280, 0) << SETTINGS << FRAME << QPoint(1642, 284);
        QTest::newRow("a second screen: beside the main window on it")
            << second << second << main_at(1665, 260) << SETTINGS << FRAME << QPoint(1919, 260);
    }

    void placement()
    {
        QFETCH(QRect, screen);
        QFETCH(QRect, available);
        QFETCH(QRect, main_frame);
        QFETCH(QSize, window);
        QFETCH(QMargins, frame);
        QFETCH(QPoint, corner);
        const QPoint placed = window_position({ screen, available, main_frame, window, frame });
        QCOMPARE(placed, corner);
        // Wherever it goes beside the main window, it is clear of it and wholly on the screen.
        if (placed != screen.topLeft() + centred_position(screen.size(), window)) {
            // Centred results skip these checks, because the fallback may cover the main window or
            // reach past the screen, as the row with corner (250, -50) does.
            const QRect outer(placed, window.grownBy(frame));
            QVERIFY(!outer.intersects(main_frame));
            QVERIFY(available.contains(outer));
        }
    }
};

// Rectangles, sizes and margins need no GUI application, so this runs without a display.
QTEST_GUILESS_MAIN(TestWindowPlacement)
#include "test_window_placement.moc"
