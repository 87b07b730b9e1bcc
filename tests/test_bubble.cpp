/*
 * Checks how a speech text is broken into lines, placed in a 250 by 200 area and cut with an
 * ellipsis when it does not fit. One table-driven test calls the layout function directly and
 * measures its result with the same font. The other starts speech in a running application and
 * expects the label to match a layout computed from that label's own font and its parent's size.
 * Both rest on the layout being repeatable for equal font, text and area.
 */
#include "speech/bubble_layout.h"
#include "support/running_app.h"

#include <QFontMetrics>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>

namespace {

const QSize AREA(250, 200);
const QString ELLIPSIS = QStringLiteral("\u2026");
const QString THREE_LINES
    = QStringLiteral("My favourite colour is whatever colour your wallpaper is.");

QFont bubble_font()
{
    return QFont(QStringLiteral("Arial"), 11);
}

// Wrapping may turn a space into a line break, so texts are compared with all whitespace removed.
QString without_space(QString text)
{
    return text.remove(QRegularExpression(QStringLiteral("\\s")));
}

} // namespace

class TestBubble : public QObject
{
    Q_OBJECT

private slots:
    void fits_the_area_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("at_home");
        QTest::addColumn<bool>("elided");

        QTest::newRow("one line") << "Hello there user!" << 1 << true << false;
        QTest::newRow("two lines still fit below the character")
            << "Have you had a glass of water lately?" << 2 << true << false;
        QTest::newRow("three lines move up") << THREE_LINES << 3 << false << false;
        QTest::newRow("a line break is kept") << "one\ntwo" << 2 << true << false;
        // With no space to break at, the 60 letters can only reach four lines by being split
        // inside the word.
        QTest::newRow("a word wider than the bubble is broken")
            << QString(60, u'w') << 4 << false << false;
        QTest::newRow("taller than the area")
            << QString("All work and no play makes a dull companion. ").repeated(12) << 10 << false
            << true;
        // Each of these characters takes two UTF-16 units, so a cut at an arbitrary index could
        // leave half a pair.
        QTest::newRow("cut among characters outside the basic plane")
            << QString("\U0001F642").repeated(100'000) << 10 << false << true;
        QTest::newRow("a huge text lays out only what shows")
            << QString("la ").repeated(500'000) << 10 << false << true;
    }

    void fits_the_area()
    {
        QFETCH(QString, text);
        QFETCH(int, lines);
        QFETCH(bool, at_home);
        QFETCH(bool, elided);
        const BubbleLayout layout = layout_bubble(bubble_font(), text, AREA);
        const QStringList shown = layout.shown.split(u'\n');
        QCOMPARE(shown.size(), lines);
        QVERIFY(QRect(QPoint(0, 0), AREA).contains(layout.geometry));
        // A bubble away from home is pinned by its lower edge instead. QRect::bottom() is top +
        // height - 1, hence 199 for an area 200 high.
        if (at_home)
            QCOMPARE(layout.geometry.topLeft(), BUBBLE_HOME);
        else
            QCOMPARE(layout.geometry.bottom(), AREA.height() - 1);
        const QFontMetrics metrics(bubble_font());
        for (const QString &line : shown)
            QVERIFY2(metrics.horizontalAdvance(line) <= BUBBLE_WRAP_WIDTH, qPrintable(line));
        // Tall enough for every line it shows: none is cut through.
        QVERIFY(layout.geometry.height() >= shown.size() * metrics.height() + BUBBLE_FRAME_HEIGHT);

        // No character is cut in half, nothing is dropped or reordered before the "…", and
        // only an elided text has one.
        QCOMPARE(QString::fromUtf8(layout.shown.toUtf8()), layout.shown);
        QCOMPARE(layout.elided, elided);
        QCOMPARE(layout.shown.endsWith(ELLIPSIS), elided);
        QString kept = without_space(layout.shown);
        // The ellipsis is not part of the source, so it comes off before what is left is compared
        // as a prefix.
        if (elided) {
            kept.chop(ELLIPSIS.size());
            QVERIFY(without_space(text).startsWith(kept));
            // The line it stopped at was the last that fits: one more would not.
            QVERIFY(layout.geometry.height() + metrics.lineSpacing() > AREA.height());
        } else {
            QCOMPARE(kept, without_space(text));
        }
    }

    void the_window_shows_the_laid_out_bubble()
    {
        RunningApp app;
        const QString text
            = QString("Every word should be readable, all the way down. ").repeated(8);
        app->start_mouth_chain(text);
        QLabel *bubble = app->bubble;
        QWidget *content = bubble->parentWidget();
        // Using the live font and size keeps the comparison valid whatever the window's dimensions
        // are.
        const BubbleLayout layout = layout_bubble(bubble->font(), text, content->size());
        QCOMPARE(bubble->text(), layout.shown);
        QVERIFY(bubble->text().endsWith(ELLIPSIS));
        QCOMPARE(bubble->geometry(), layout.geometry);
        QVERIFY(content->rect().contains(bubble->geometry()));
        // Screen readers hear the whole text, not just the lines that fit.
        QCOMPARE(bubble->accessibleName(), text);
        // Moved up over the character, it still lies beneath the sleeping layer.
        const QObjectList layers = content->children();
        // Qt stacks sibling widgets in the order of children(), so a lower index is painted first.
        QVERIFY(layers.indexOf(bubble) < layers.indexOf(app->sleeping_label));
    }
};

QTEST_MAIN(TestBubble)
#include "test_bubble.moc"
