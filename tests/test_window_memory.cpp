// Where the main window was put: the file that keeps it, the rule that puts it back, and the
// application keeping and restoring it.
#include "app/window_memory.h"
#include "support/running_app.h"

#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <sys/stat.h>

using Screens = std::vector<ScreenArea>;
// The test tables hold their cells as QVariant, so types used in addColumn and QFETCH are declared
// to the meta-type system. The macro has to stand at global scope, outside the namespace below.
Q_DECLARE_METATYPE(KeptPlace)
Q_DECLARE_METATYPE(Screens)
Q_DECLARE_METATYPE(ShownWindow)
Q_DECLARE_METATYPE(std::optional<QPoint>)
Q_DECLARE_METATYPE(std::optional<KeptPlace>)

namespace {

const QRect FULL_HD(0, 0, 1920, 1080);
// Starts at x = 1920, just past the first screen's last column 1919, so the two touch without
// overlapping.
const QRect RIGHT_OF_FULL_HD(1920, 0, 1280, 1024);

void write_bytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A failed check returns from this helper alone; the calling test goes on, marked as failed.
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray read_all(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Works from the inside out: first the functions that decide from plain values, then the file on
// disk, then a whole application with its window. The tests share no state; those that touch the
// disk use a temporary folder of their own.
class TestWindowMemory : public QObject
{
    Q_OBJECT

private slots:
    // The rows fix one rule: the window at its kept corner, with its present size, must lie wholly
    // within one screen's area. If the named screen is present, it must be that one; if the name
    // is empty or not found, another screen will do.
    void restores_data()
    {
        QTest::addColumn<KeptPlace>("kept");
        QTest::addColumn<QSize>("window");
        QTest::addColumn<Screens>("screens");
        QTest::addColumn<bool>("restored");

        const QSize window(262, 250);
        const Screens one { { "DP-1", FULL_HD } };
        const Screens two { { "DP-1", FULL_HD }, { "HDMI-1", RIGHT_OF_FULL_HD } };
        QTest::newRow("one screen")
            << KeptPlace { { 100, 80, 262, 250 }, "DP-1" } << window << one << true;
        // The last place that fits: 1658 + 262 = 1920 and 830 + 250 = 1080. One pixel further
        // right, in the next row, gives 1921 and is refused.
        QTest::newRow("one screen, in the far corner")
            << KeptPlace { { 1658, 830, 262, 250 }, "DP-1" } << window << one << true;
        QTest::newRow("one screen, a pixel past its right edge")
            << KeptPlace { { 1659, 830, 262, 250 }, "DP-1" } << window << one << false;
        QTest::newRow("one screen, above its top")
            << KeptPlace { { 100, -1, 262, 250 }, "DP-1" } << window << one << false;
        QTest::newRow("two screens, on the second")
            << KeptPlace { { 2500, 700, 262, 250 }, "HDMI-1" } << window << two << true;
        // Spans x from 1800 to 2062, so each screen holds a part and neither holds the whole,
        // although no part of it is out of sight.
        QTest::newRow("two screens, across the seam")
            << KeptPlace { { 1800, 100, 262, 250 }, "DP-1" } << window << two << false;
        QTest::newRow("the second screen gone")
            << KeptPlace { { 2500, 700, 262, 250 }, "HDMI-1" } << window << one << false;
        QTest::newRow("the screen smaller now")
            << KeptPlace { { 1500, 700, 262, 250 }, "DP-1" } << window
            << Screens { { "DP-1", { 0, 0, 1280, 1024 } } } << false;
        QTest::newRow("the screen smaller now, the window still on it")
            << KeptPlace { { 500, 500, 262, 250 }, "DP-1" } << window
            << Screens { { "DP-1", { 0, 0, 1280, 1024 } } } << true;
        // The area ends at 1040 and the window would reach 800 + 250 = 1050. The screen's own size
        // is unchanged; the smaller area alone refuses it.
        QTest::newRow("a panel at the bottom covers it")
            << KeptPlace { { 100, 800, 262, 250 }, "DP-1" } << window
            << Screens { { "DP-1", { 0, 0, 1920, 1040 } } } << false;
        QTest::newRow("a panel at the left covers it")
            << KeptPlace { { 20, 100, 262, 250 }, "DP-1" } << window
            << Screens { { "DP-1", { 48, 0, 1872, 1080 } } } << false;
        // HDMI-1 is present but begins at x = 1920, so DP-1 holding the place does not help.
        // Compare the next row, where the name is not found and DP-1 is accepted.
        QTest::newRow("its screen is there, the place is on another")
            << KeptPlace { { 100, 80, 262, 250 }, "HDMI-1" } << window << two << false;
        QTest::newRow("its screen renamed, the place still on a screen")
            << KeptPlace { { 100, 80, 262, 250 }, "eDP-1" } << window << one << true;
        QTest::newRow("kept without a screen name")
            << KeptPlace { { 2500, 700, 262, 250 }, "" } << window << two << true;
        // The size that counts is the window's, not the kept frame's: the frame would end at 1800,
        // the window ends at 1700 + 262 = 1962.
        QTest::newRow("the window larger than its kept frame")
            << KeptPlace { { 1700, 900, 100, 100 }, "DP-1" } << window << one << false;
        QTest::newRow("no screen at all")
            << KeptPlace { { 100, 80, 262, 250 }, "DP-1" } << window << Screens {} << false;
    }
    void restores()
    {
        QFETCH(KeptPlace, kept);
        QFETCH(QSize, window);
        QFETCH(Screens, screens);
        QFETCH(bool, restored);
        const auto position = restored_position(kept, window, screens);
        QCOMPARE(position.has_value(), restored);
        // The answer is the kept corner unchanged or nothing; a place that does not fit is not
        // shifted until it does.
        if (position)
            QCOMPARE(*position, kept.frame.topLeft());
    }

    // Where the shown window is, as each platform reports it: what is kept, and whether the
    // window put back at (300, 200) is moved again once it shows.
    void follows_the_platform_data()
    {
        QTest::addColumn<ShownWindow>("window");
        QTest::addColumn<std::optional<QPoint>>("move_content_to");
        QTest::addColumn<std::optional<KeptPlace>>("kept");

        const QSize size(250, 219);
        // Builds the frame from the content outwards: with the title bar's margins, content of 250
        // by 219 gets a frame of 252 by 240, whose corner lies 1 to the left and 20 above.
        const auto framed = [&](QPoint content, QMargins frame) {
            const QRect inside(content, size);
            return ShownWindow { PlaceReport::Frame, inside, inside.marginsAdded(frame), {},
                FULL_HD, "DP-1" };
        };
        const QMargins title_bar(1, 20, 1, 1);
        // The content sits where the frame should be, so it has to move by the left and top
        // margins: 300 + 1 and 200 + 20. The place to keep is worked out from the window as given,
        // before that move, hence (299, 180).
        QTest::newRow("the frame known only once mapped: moved by its extents")
            << framed({ 300, 200 }, title_bar) << std::optional(QPoint(301, 220))
            << std::optional(KeptPlace { { 299, 180, 252, 240 }, "DP-1" });
        QTest::newRow("the frame known before mapping: already there")
            << framed({ 301, 220 }, title_bar) << std::optional<QPoint>()
            << std::optional(KeptPlace { { 300, 200, 252, 240 }, "DP-1" });
        QTest::newRow("no frame") << framed({ 300, 200 }, {}) << std::optional<QPoint>()
                                  << std::optional(KeptPlace { { { 300, 200 }, size }, "DP-1" });
        // The content is no longer at (300, 200), where it was put, so a correction would drag
        // back a window that has since been moved.
        QTest::newRow("moved away before the frame was known")
            << framed({ 500, 400 }, title_bar) << std::optional<QPoint>()
            << std::optional(KeptPlace { { 499, 380, 252, 240 }, "DP-1" });
        // The rectangles say (0, 0) and are not used. The left and top margins count from the
        // screen's corner, so the kept x is 1920 + 300 = 2220.
        QTest::newRow("a layer surface: its margins on its screen")
            << ShownWindow { PlaceReport::LayerMargins, { { 0, 0 }, size }, { { 0, 0 }, size },
                   { 300, 200, 0, 0 }, RIGHT_OF_FULL_HD, "HDMI-1" }
            << std::optional<QPoint>()
            << std::optional(KeptPlace { { { 2220, 200 }, size }, "HDMI-1" });
        // Nothing is kept here, or the meaningless (0, 0) would be stored as if the window had
        // been put there.
        QTest::newRow("a Wayland toplevel: nothing known") << ShownWindow {
            PlaceReport::Nothing, { { 0, 0 }, size }, { { 0, 0 }, size }, {}, FULL_HD, "DP-1"
        } << std::optional<QPoint>() << std::optional<KeptPlace>();
    }
    void follows_the_platform()
    {
        QFETCH(ShownWindow, window);
        QFETCH(std::optional<QPoint>, move_content_to);
        QFETCH(std::optional<KeptPlace>, kept);
        // The second argument is the corner the window was put back at, the same in all rows.
        QCOMPARE(content_move_after_map(window, { 300, 200 }), move_content_to);
        QCOMPARE(place_to_keep(window), kept);
    }

    void reads_the_file_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("why"); // empty: the place below is read
        // A negative x is valid, since a screen may lie to the left of the one at the origin.
        const QByteArray good
            = R"({"x": -1200, "y": 40, "width": 262, "height": 250, "screen": "DP-1"})";
        QTest::newRow("good") << good << QString();
        // Members are found by name, and one that is not known is passed over rather than refused.
        QTest::newRow("members in another order, and one more") << QByteArray(
            R"({"screen": "DP-1", "height": 250, "width": 262, "y": 40,
                "x": -1200, "later": [1]})") << QString();
        QTest::newRow("empty") << QByteArray() << "it is not JSON";
        QTest::newRow("cut short") << good.left(30) << "it is not JSON";
        QTest::newRow("an array") << QByteArray("[1, 2]") << "it does not hold a JSON object";
        // An empty screen name is not what is wrong here: "screen" may be empty but, as the next
        // row shows, not absent.
        QTest::newRow("y missing")
            << QByteArray(R"({"x": 1, "width": 2, "height": 3, "screen": ""})")
            << "\"y\" is missing";
        QTest::newRow("screen missing")
            << QByteArray(R"({"x": 1, "y": 1, "width": 2, "height": 3})")
            << "\"screen\" is missing";
        QTest::newRow("x a string")
            << QByteArray(R"({"x": "1", "y": 1, "width": 2, "height": 3, "screen": ""})")
            << "\"x\" is not a whole number from -1000000 to 1000000";
        // A fraction is refused, not rounded, just as the string "1" above is not converted.
        QTest::newRow("x not whole")
            << QByteArray(R"({"x": 1.5, "y": 1, "width": 2, "height": 3, "screen": ""})")
            << "\"x\" is not a whole number from -1000000 to 1000000";
        QTest::newRow("y far off")
            << QByteArray(R"({"x": 1, "y": -1e7, "width": 2, "height": 3, "screen": ""})")
            << "\"y\" is not a whole number from -1000000 to 1000000";
        // Sizes start at 1, while positions may be zero or negative.
        QTest::newRow("no width") << QByteArray(
            R"({"x": 1, "y": 1, "width": 0, "height": 3, "screen": ""})")
                                  << "\"width\" is not a whole number from 1 to 1000000";
        // Converting a double beyond the range of int is undefined in C++, so the limit has to be
        // checked on the double, before any conversion.
        QTest::newRow("height past int")
            << QByteArray(R"({"x": 1, "y": 1, "width": 2, "height": 1e300, "screen": ""})")
            << "\"height\" is not a whole number from 1 to 1000000";
        QTest::newRow("screen a number")
            << QByteArray(R"({"x": 1, "y": 1, "width": 2, "height": 3, "screen": 4})")
            << "\"screen\" is not a string";
    }
    void reads_the_file()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, why);
        // Starting from a text shows that a successful read clears the reason; an untouched one
        // would fail the "good" row.
        QString reason = QStringLiteral("(unchanged)");
        const auto place = parse_kept_place(bytes, &reason);
        QCOMPARE(reason, why);
        QCOMPARE(place.has_value(), why.isEmpty());
        if (place)
            QCOMPARE(*place, (KeptPlace { { -1200, 40, 262, 250 }, "DP-1" }));
    }

    void writes_what_it_reads()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("state/jolking-dorvel/window.json");
        // The quotes need escaping in JSON and the é takes more than one byte in UTF-8, so a name
        // written without care would not come back the same.
        const KeptPlace place { { 1930, -20, 300, 260 }, "HDMI-1 \"left\" é" };
        write_kept_place(path, place); // the folders are made
        QString problem;
        QCOMPARE(read_kept_place(path, &problem), std::optional(place));
        QCOMPARE(problem, QString());
    }

    void refuses_a_damaged_or_strange_file()
    {
        QTemporaryDir dir;
        QString problem = QStringLiteral("(unchanged)");
        // A missing file is no problem: no place comes back and the message is cleared, which sets
        // it apart from a damaged file.
        QCOMPARE(read_kept_place(dir.filePath("missing.json"), &problem), std::nullopt);
        QCOMPARE(problem, QString());

        const QString damaged = dir.filePath("damaged.json");
        write_bytes(damaged, "{\"x\": 1,");
        QCOMPARE(read_kept_place(damaged, &problem), std::nullopt);
        QCOMPARE(problem,
            QStringLiteral("Cannot use the kept window position %1: it is not JSON").arg(damaged));

        // Refused at once, not waited on.
        const QString fifo = dir.filePath("fifo.json");
        // Opening a FIFO for reading normally blocks until something opens it for writing. Nothing
        // does here, so a plain open would hang the test.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QCOMPARE(read_kept_place(fifo, &problem), std::nullopt);
        QVERIFY2(problem.endsWith("it is not a regular file"), qPrintable(problem));
        // The place itself is valid, so the exception is about the path. Reading, by contrast,
        // reports through `problem` and does not throw.
        QVERIFY_THROWS_EXCEPTION(
            std::runtime_error, write_kept_place(fifo, { { 0, 0, 1, 1 }, "" }));
    }

    // The application puts its window back, and keeps its new place once it rests after a
    // move.
    void the_application_keeps_its_place()
    {
        QTemporaryDir state;
        const QString file = state.filePath("window.json");
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        // Counted from the corner of the available area, so that panels at the top or left of the
        // test machine's screen do not make the place unfit. The empty name written below leaves
        // the screen open.
        const QPoint kept = available.topLeft() + QPoint(30, 40);
        write_kept_place(file, { { kept, QSize(262, 250) }, "" });
        RunningApp app(std::nullopt, [&](Services &services) {
            services.window_place_file = file;
            services.start_tasks = false;
        });
        // Checked before show(): the window is put back while still hidden.
        QCOMPARE(inside(*app).root->pos(), kept);
        inside(*app).root->show();
        QVERIFY(QTest::qWaitForWindowExposed(inside(*app).root));
        const QPoint moved = kept + QPoint(5, 7);
        inside(*app).root->move(moved);
        const auto kept_corner = [&] {
            QString problem;
            // A file that is missing or unusable yields a default corner, so the comparison can
            // fail or be tried again instead of reading an empty optional.
            return read_kept_place(file, &problem).value_or(KeptPlace {}).frame.topLeft();
        };
        QCOMPARE(kept_corner(), kept); // not at once
        // Runs the event loop while it tries again, which lets the delayed write happen; the check
        // above ran no events after the move.
        QTRY_COMPARE(kept_corner(), moved);
        // As when the program ends: written only when the place changed since.
        QVERIFY(QFile::remove(file));
        // The file was just removed, so a needless write would show by bringing it back. The place
        // is the one last written, and the file stays away.
        app->keep_window_place();
        QVERIFY(!QFile::exists(file));
        inside(*app).root->move(kept);
        // Called directly, with no events run since the move, so the check below sees this write
        // and not the delayed one.
        app->keep_window_place();
        QCOMPARE(kept_corner(), kept);
    }

    void the_application_reports_a_damaged_file()
    {
        QTemporaryDir state;
        const QString file = state.filePath("window.json");
        // Has "x" and "y" but no size, so "width" is the first member found missing and the one
        // named in the log.
        write_bytes(file, "{\"x\": 100, \"y\": 100}");
        RunningApp app(std::nullopt, [&](Services &services) {
            services.window_place_file = file;
            services.places.error_log = state.filePath("error.log");
            services.start_tasks = false;
        });
        // Qt sets this attribute once a widget has been given a position, so its absence shows
        // that the half-read (100, 100) was not applied.
        QVERIFY(!inside(*app).root->testAttribute(Qt::WA_Moved)); // placed as on a first start
        const QList<QByteArray> lines = read_all(state.filePath("error.log")).split('\n');
        // Splitting text that ends in a newline leaves an empty last item, so one logged line
        // counts as two.
        QCOMPARE(lines.size(), 2); // one line and its end
        QVERIFY2(lines[0].endsWith("Cannot use the kept window position " + QFile::encodeName(file)
                     + ": \"width\" is missing"),
            lines[0].constData());
    }
};

// The last tests show a real window, so this main creates an application object with GUI support;
// a guiless one would not do.
QTEST_MAIN(TestWindowMemory)
#include "test_window_memory.moc"
