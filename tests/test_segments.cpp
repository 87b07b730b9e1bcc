/*
 * Runs two text functions over tables of cases: split_segments, which cuts text at three stops in
 * a row, and tail_pause_seconds, which gives a length in seconds for one piece. Qt Test pairs each
 * test slot with the slot of the same name ending in _data and runs it once per row. QFETCH finds
 * the columns by name, so names and types must match on both sides.
 */
#include "speech/text_bound.h"

#include <QTest>

class TestSegments : public QObject
{
    Q_OBJECT

private slots:
    void splits_at_ellipses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("segments");

        QTest::newRow("no ellipsis") << "Hello there" << QStringList { "Hello there" };
        QTest::newRow("one pause") << "Hello... world" << QStringList { "Hello", " world" };
        QTest::newRow("leading ellipsis") << "...Hi" << QStringList { "", "Hi" };
        QTest::newRow("trailing ellipsis") << "Hi..." << QStringList { "Hi", "" };
        QTest::newRow("ellipsis alone") << "..." << QStringList { "", "" };
        QTest::newRow("four stops leave one to the next piece")
            << "Hi....there" << QStringList { "Hi", ".there" };
        QTest::newRow("four stops at the end") << "Hi...." << QStringList { "Hi", "." };
        // Stops are taken from the left, three at a time: the first three of five make the cut,
        // and the other two begin the next piece.
        QTest::newRow("five stops") << "a.....b" << QStringList { "a", "..b" };
        QTest::newRow("six stops leave an empty piece")
            << "a......b" << QStringList { "a", "", "b" };
        QTest::newRow("two stops are no pause") << "a..b" << QStringList { "a..b" };
        QTest::newRow("ellipsis character is no pause")
            << QStringLiteral("a\u2026b") << QStringList { QStringLiteral("a\u2026b") };
        QTest::newRow("empty text") << "" << QStringList { "" };
    }

    void splits_at_ellipses()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, segments);
        QCOMPARE(split_segments(text), segments);
    }

    void tail_pause_data()
    {
        QTest::addColumn<QString>("segment");
        QTest::addColumn<double>("seconds");

        QTest::newRow("one word") << "Hello" << 0.8;
        QTest::newRow("thirteen words") << QString("w ").repeated(13).trimmed() << 0.8;
        QTest::newRow("twenty words") << QString("w ").repeated(20).trimmed() << 1.2;
        // A hundred letters without a space are one word, so they get the same 0.8 as "Hello", not
        // the 1.2 of twenty words.
        QTest::newRow("words, not characters") << QString(100, u'x') << 0.8;
        QTest::newRow("no-break spaces separate words")
            << QString(QStringLiteral("w\u00a0")).repeated(20).trimmed() << 1.2;
    }

    void tail_pause()
    {
        QFETCH(QString, segment);
        QFETCH(double, seconds);
        QCOMPARE(tail_pause_seconds(segment), seconds);
    }
};

QTEST_GUILESS_MAIN(TestSegments)
#include "test_segments.moc"
