#include "speech/caption.h"
#include "support/running_app.h"

#include <QFontMetrics>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>

namespace {

const QSize AREA(250, 200); // the main window's content area
const QString THREE_LINES
    = QStringLiteral("My favourite colour is whatever colour your wallpaper is.");
const QString EIGHT_LINES
    = QString("Every word should be readable, all the way down. ").repeated(4);

QFont bubble_font()
{
    return QFont(QStringLiteral("Arial"), 11);
}

QString without_space(QString text)
{
    return text.remove(QRegularExpression(QStringLiteral("\\s")));
}

// Where each line starts in the text, found by looking for the lines in it one after another.
QList<qsizetype> line_starts(const QString &text, const QStringList &lines)
{
    QList<qsizetype> starts;
    qsizetype from = 0;
    for (const QString &line : lines) {
        const qsizetype at = text.indexOf(line, from);
        starts.append(at);
        from = at + line.size();
    }
    return starts;
}

qsizetype line_of(const QList<qsizetype> &starts, qsizetype letter)
{
    return std::upper_bound(starts.begin(), starts.end(), letter) - starts.begin() - 1;
}

} // namespace

class TestCaption : public QObject
{
    Q_OBJECT

private slots:
    void follows_the_mouth_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("rows");

        QTest::newRow("one line") << "Hello there user!" << 1 << 1;
        QTest::newRow("two lines fill the band")
            << "Have you had a glass of water lately?" << 2 << 2;
        QTest::newRow("a line break is kept") << "one\ntwo" << 2 << 2;
        QTest::newRow("three lines scroll") << THREE_LINES << 3 << 2;
        QTest::newRow("eight lines scroll") << EIGHT_LINES << 8 << 2;
        QTest::newRow("a word wider than the bubble is broken anywhere")
            << QString(60, u'w') << 4 << 2;
        // How wide these are depends on the fonts installed: several lines, however many.
        QTest::newRow("characters outside the basic plane")
            << QString("\U0001F642 ").repeated(60) << -1 << 2;
        QTest::newRow("an empty text") << "" << 1 << 1;
    }

    void follows_the_mouth()
    {
        QFETCH(QString, text);
        QFETCH(int, lines);
        QFETCH(int, rows);
        const LipsyncPlan plan = plan_lipsync(text);
        const Caption caption = make_caption(bubble_font(), text, plan, AREA);
        if (lines < 0) {
            QVERIFY(caption.lines.size() > rows);
            lines = int(caption.lines.size());
        }
        QCOMPARE(caption.lines.size(), lines);
        QCOMPARE(caption.rows, rows);
        QCOMPARE(caption.first_line.size(), plan.phonemes.size());

        // Every character is on some line, in order, and every line fits the bubble.
        QCOMPARE(without_space(caption.lines.join(QString())), without_space(text));
        const QFontMetrics metrics(bubble_font());
        for (const QString &line : caption.lines)
            QVERIFY2(metrics.horizontalAdvance(line) <= BUBBLE_WRAP_WIDTH, qPrintable(line));

        // In the band below the face, whatever the text, and tall enough for what it shows.
        QCOMPARE(caption.geometry.topLeft(), BUBBLE_HOME);
        QVERIFY(QRect(QPoint(0, 0), AREA).contains(caption.geometry));
        QVERIFY(caption.geometry.height() >= rows * metrics.height() + BUBBLE_FRAME_HEIGHT);

        // The first step shows the first lines and the end shows the last ones; in between
        // the line being mouthed always shows, and the caption never scrolls back.
        const QList<qsizetype> starts = line_starts(text, caption.lines);
        QCOMPARE(
            caption.shown_from(caption.first_shown(0)), caption.lines.mid(0, rows).join(u'\n'));
        QCOMPARE(caption.shown_from(caption.first_shown(plan.phonemes.size())),
            caption.lines.mid(lines - rows).join(u'\n'));
        qsizetype previous = 0;
        for (std::size_t step = 0; step < plan.phonemes.size(); ++step) {
            const qsizetype first = caption.first_line[step];
            const qsizetype mouthed = line_of(starts, plan.letters[step]);
            QVERIFY2(first <= mouthed && mouthed < first + rows, qPrintable(QString::number(step)));
            QVERIFY(first >= previous);
            QCOMPARE(caption.shown_from(caption.first_shown(step)).count(u'\n'), rows - 1);
            previous = first;
        }
        // Half-way through a long text, the bubble is half-way down it.
        if (lines >= 6) {
            const qsizetype middle = caption.first_line[plan.phonemes.size() / 2];
            QVERIFY(middle > 0 && middle < lines - rows);
        }
    }

    void a_long_text_stays_in_the_band()
    {
        // The longest text a segment may hold, at the window's size and smaller ones.
        const QString text = QString("la ").repeated(500);
        const LipsyncPlan plan = plan_lipsync(text);
        for (const QSize area : { AREA, QSize(250, 180), QSize(250, 150) }) {
            const Caption caption = make_caption(bubble_font(), text, plan, area);
            QCOMPARE(caption.geometry.topLeft(), BUBBLE_HOME);
            // Another line would not fit below the face; with no room at all, one still shows.
            const QFontMetrics metrics(bubble_font());
            QVERIFY(caption.rows == 1 || caption.geometry.bottom() < area.height());
            QVERIFY(caption.geometry.height() + metrics.lineSpacing() > area.height() - 150);
        }
    }

    void short_texts_keep_their_look_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("same_breaks");

        QTest::newRow("one line") << "Hello there user!" << true;
        QTest::newRow("a line break") << "one\nbreak" << true;
        QTest::newRow("two lines") << "Do you want to hear a joke about the weather?" << true;
        // A wrapping label broke this one again inside the box measured for it, at "you / not":
        // the caption keeps the lines the box was measured for.
        QTest::newRow("two lines a wrapping label broke again")
            << "Time for a stretch, do you not think so?" << false;
    }

    void short_texts_keep_their_look()
    {
        QFETCH(QString, text);
        QFETCH(bool, same_breaks);
        RunningApp app;
        app->start_mouth_chain(text);
        QLabel *bubble = inside(*app).bubble;
        // The bubble as it was made before it scrolled: the whole text in a label that wraps it,
        // sized to the text wrapped at 200 pixels and to its frame, at home.
        QLabel reference;
        reference.setWordWrap(true);
        reference.setIndent(0);
        reference.setTextFormat(Qt::PlainText);
        reference.setFont(bubble->font());
        reference.setStyleSheet(bubble->styleSheet());
        reference.setText(text);
        const QRect wrapped = reference.fontMetrics().boundingRect(
            QRect(0, 0, 200, 1 << 20), Qt::TextWordWrap, text);
        reference.resize(wrapped.width() + 2 * (10 + 1), wrapped.height() + 2 * (5 + 1));
        QCOMPARE(bubble->geometry(), QRect(QPoint(0, 150), reference.size()));
        const auto look = [](QWidget *widget) {
            return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
        };
        if (same_breaks)
            QCOMPARE(look(bubble), look(&reference));
    }

    void the_bubble_scrolls_with_the_mouth()
    {
        RunningApp app;
        const auto chain = app->start_mouth_chain(EIGHT_LINES);
        QLabel *bubble = inside(*app).bubble;
        const Caption &caption = chain->caption;
        QCOMPARE(bubble->text(), caption.shown_from(caption.first_shown(0)));
        QCOMPARE(bubble->geometry(), caption.geometry);
        QVERIFY(bubble->parentWidget()->rect().contains(bubble->geometry()));
        // Screen readers hear the whole text, not just the lines on show.
        QCOMPARE(bubble->accessibleName(), EIGHT_LINES);
        // The timers of the chain run the steps too; here they are stepped by hand, in order.
        const std::size_t steps = chain->plan.phonemes.size();
        for (const std::size_t step : { steps / 3, steps / 2, steps - 1, steps }) {
            app->animate_step(chain, step);
            QCOMPARE(bubble->text(), caption.shown_from(caption.first_shown(step)));
            QCOMPARE(bubble->geometry(), caption.geometry);
        }
        QVERIFY(bubble->text().endsWith(u"all the way down."));
        // It lies beneath the sleeping layer, which covers it.
        const QObjectList layers = bubble->parentWidget()->children();
        QVERIFY(layers.indexOf(bubble) < layers.indexOf(inside(*app).sleeping_label));
    }
};

QTEST_MAIN(TestCaption)
#include "test_caption.moc"
