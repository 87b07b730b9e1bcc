/*
 * Checks what the app builds before anything is said: the fixed window, its stacked picture
 * layers, the bubble's look, the window icon and the loading of images. Tests of a healthy start
 * use RunningApp; those that damage the files make a ResourceFolder, change it and then build the
 * app on it. Required images stop construction with an exception that names the file, while icons,
 * sharper double-size drawings and data files may be missing without harm. Many picture checks
 * compare cache keys or give files plain colours, so that a picture taken from the wrong place
 * shows.
 */
#include "app/resources.h"
#include "support/running_app.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <memory>

#include <sys/stat.h>

namespace {

// The message construction fails with, or an empty text when it succeeds.
QString construction_failure(const ResourceFolder &folder)
{
    // Provides the services the app is built from, so construction meets the real folder but no
    // real tools.
    auto world = FakeWorld::create();
    try {
        // Built and destroyed inside the try block; reaching the return means that the constructor
        // threw nothing.
        JolkingDorvel app(world->services(folder.path()));
        return {};
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void builds_a_hidden_fixed_window()
    {
        RunningApp app;
        QMainWindow *root = inside(*app).root;
        QCOMPARE(root->windowTitle(), QString("Jolking Dorvel"));
        QVERIFY(root->isHidden());
        QCOMPARE(root->centralWidget()->size(), QSize(250, 200));
        root->show();
        // The content keeps 250 x 200 below the menu bar, and the window cannot be resized.
        QCOMPARE(root->centralWidget()->size(), QSize(250, 200));
        QCOMPARE(root->minimumSize(), root->maximumSize());
        // QRect::bottom() is the last row inside the rectangle, so one more is the first row below
        // the menu bar: no gap and no overlap.
        QCOMPARE(root->centralWidget()->geometry().top(), root->menuBar()->geometry().bottom() + 1);
        // With equal minimum and maximum sizes the request is clamped, and the content must come
        // out unchanged.
        root->resize(600, 500);
        QCOMPARE(root->centralWidget()->size(), QSize(250, 200));
    }

    void stacks_the_layers_in_creation_order()
    {
        RunningApp app;
        // Qt lists children in the order they were created and draws later siblings over earlier
        // ones, so this list is the stacking order from back to front: face, mouth, bubble,
        // sleeping picture.
        QList<QLabel *> layers = inside(*app).root->centralWidget()->findChildren<QLabel *>(
            Qt::FindDirectChildrenOnly);
        QCOMPARE(layers,
            (QList<QLabel *> { inside(*app).base_label, inside(*app).mouth_label,
                inside(*app).bubble, inside(*app).sleeping_label }));
        for (QLabel *layer : { inside(*app).base_label, inside(*app).mouth_label })
            QCOMPARE(layer->pos(), QPoint(X_VALUE, Y_VALUE));
        QCOMPARE(inside(*app).base_label->pixmap().cacheKey(), inside(*app).base_image.cacheKey());
        QCOMPARE(inside(*app).mouth_label->pixmap().cacheKey(),
            inside(*app).mouth_images["mm"].cacheKey());
        QVERIFY(inside(*app).bubble->isHidden());
        QVERIFY(inside(*app).sleeping_label->isHidden());
        QCOMPARE(inside(*app).sleep_frames.size(), std::size_t(5));
        // A file named twice is one pixmap; different files are different pixmaps.
        QCOMPARE(inside(*app).mouth_images["th"].cacheKey(), inside(*app).base_image.cacheKey());
        QCOMPARE(inside(*app).mouth_images["pause"].cacheKey(),
            inside(*app).mouth_images["mm"].cacheKey());
        // The five frames run there and back: 0 equals 4 and 1 equals 3, with frame 2 as the
        // turning point.
        QCOMPARE(inside(*app).sleep_frames[0].cacheKey(), inside(*app).sleep_frames[4].cacheKey());
        QCOMPARE(inside(*app).sleep_frames[1].cacheKey(), inside(*app).sleep_frames[3].cacheKey());
        QVERIFY(inside(*app).mouth_images["uh"].cacheKey()
            != inside(*app).mouth_images["oo"].cacheKey());
        QVERIFY(inside(*app).sleep_frames[0].cacheKey() != inside(*app).sleep_frames[1].cacheKey());
    }

    void draws_the_bubble_yellow_with_a_black_border()
    {
        RunningApp app;
        const QString text = "A few words to wrap in the bubble, more than fit on one line";
        app->start_mouth_chain(text);
        QLabel *bubble = inside(*app).bubble;
        // Screen readers hear what the bubble says.
        QCOMPARE(bubble->accessibleName(), text);
        QCOMPARE(bubble->font().family(), QString("Arial"));
        QCOMPARE(bubble->font().pointSize(), 11);
        // The limit is 200 for the wrapped text plus 11 on either side, 222 in all; the text is
        // long enough to need wrapping.
        QVERIFY(bubble->width() <= 200 + 2 * 11);
        QVERIFY(bubble->parentWidget()->rect().contains(bubble->geometry()));
        // Draws the bubble into an image. The corner pixel lies on the border and (3, 3) lies
        // inside it, before the words begin.
        const QImage look = bubble->grab().toImage();
        QCOMPARE(look.pixelColor(0, 0), QColor(Qt::black));
        QCOMPARE(look.pixelColor(3, 3), QColor(Qt::yellow));
    }

    void a_missing_image_stops_start_up_data()
    {
        QTest::addColumn<QStringList>("missing");
        QTest::addColumn<QString>("reported");
        for (const QString &file : IMAGE_FILES)
            QTest::newRow(qPrintable(file)) << QStringList { file } << file;
        // Two files are missing and the list names them in the opposite order to loading, so the
        // reported one shows which the app looked for first.
        QTest::newRow("first in load order: base before mouths")
            << QStringList { "Dorvels/ah.png", "Dorvels/0.png" } << "Dorvels/0.png";
        QTest::newRow("mouths in table order")
            << QStringList { "Dorvels/ah.png", "Dorvels/uh.png" } << "Dorvels/uh.png";
        QTest::newRow("mouths before sleep frames")
            << QStringList { "Dorvels/Sleeping_1.png", "Dorvels/ee.png" } << "Dorvels/ee.png";
    }

    void a_missing_image_stops_start_up()
    {
        QFETCH(QStringList, missing);
        QFETCH(QString, reported);
        ResourceFolder folder;
        for (const QString &file : missing)
            folder.remove(file);
        // Only the first missing file is named, with its full path.
        QCOMPARE(construction_failure(folder), "Missing file: " + folder.file(reported));
    }

    void an_undecodable_image_stops_start_up()
    {
        ResourceFolder folder;
        folder.write("Dorvels/oo.png", "not a picture");
        // The file exists but cannot be decoded, so the message starts with its path instead of
        // "Missing file: " and goes on with a reason.
        const QString failure = construction_failure(folder);
        QVERIFY2(failure.startsWith(folder.file("Dorvels/oo.png") + ": "), qPrintable(failure));
    }

    // Every mouth row and sleep frame shows the picture of its own file.
    void each_image_is_its_own_file()
    {
        ResourceFolder folder;
        // Each file a colour of its own, so that a picture taken from the wrong file shows.
        int hue = 0;
        for (const QString &file : IMAGE_FILES) {
            QImage image(12, 8, QImage::Format_ARGB32);
            // Hues go 30, 60, 90 and so on. They stay distinct and below the limit of 360 for up
            // to eleven files; a longer list needs a smaller step.
            image.fill(QColor::fromHsv(hue += 30, 255, 200));
            QVERIFY(image.save(folder.file(file), "PNG"));
        }
        auto world = FakeWorld::create();
        const JolkingDorvel app(world->services(folder.path()));
        // Both sides are brought to one format first, so that the comparison is about pixels and
        // not about how each image happens to be stored.
        const auto same = [&](const QPixmap &shown, const char *file) {
            return shown.toImage().convertToFormat(QImage::Format_ARGB32)
                == decode_image(folder.file(file)).convertToFormat(QImage::Format_ARGB32);
        };
        QVERIFY(same(inside(app).base_image, BASE_IMAGE_FILE));
        // value() gives an empty pixmap for an unknown key, so a row that was not loaded fails the
        // comparison.
        for (const auto &[key, file] : MOUTH_FILES)
            QVERIFY2(same(inside(app).mouth_images.value(key), file), key);
        for (std::size_t frame = 0; frame < SLEEP_FRAME_FILES.size(); ++frame)
            QVERIFY2(same(inside(app).sleep_frames[frame], SLEEP_FRAME_FILES[frame]),
                SLEEP_FRAME_FILES[frame]);
    }

    void images_become_eight_bit_rgba_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<bool>("has_alpha");
        QTest::newRow("grey") << int(QImage::Format_Grayscale8) << false;
        QTest::newRow("no alpha") << int(QImage::Format_RGB888) << false;
        QTest::newRow("16 bits a channel") << int(QImage::Format_RGBA64) << true;
        QTest::newRow("already RGBA") << int(QImage::Format_ARGB32) << true;
    }

    void images_become_eight_bit_rgba()
    {
        QFETCH(int, format);
        QFETCH(bool, has_alpha);
        QTemporaryDir dir;
        QImage source(30, 20, QImage::Format_ARGB32);
        source.fill(QColor(10, 200, 30));
        // Done while the image still has an alpha channel. Converting afterwards drops it for grey
        // and RGB888, which is why (0, 0) comes back opaque with 255 there and with 0 in the other
        // two formats.
        source.setPixelColor(0, 0, Qt::transparent);
        source = source.convertToFormat(QImage::Format(format));
        QVERIFY(source.save(dir.filePath("x.png"), "PNG"));
        const QImage shown = JolkingDorvel::load_image(dir.filePath("x.png")).toImage();
        QCOMPARE(shown.size(), QSize(30, 20));
        QCOMPARE(shown.depth(), 32);
        // Compared with the source after its conversion, so the grey row expects the grey shade
        // and not the original green.
        QCOMPARE(shown.pixelColor(5, 5).toRgb(), source.pixelColor(5, 5).toRgb());
        QCOMPARE(shown.pixelColor(0, 0).alpha(), has_alpha ? 0 : 255);
    }

    void window_icon_data()
    {
        QTest::addColumn<QList<int>>("files");
        QTest::addColumn<int>("broken");
        QTest::addColumn<QList<int>>("sizes");
        // The 512 file is written but not expected back: the icon offers sizes up to 256.
        QTest::newRow("every size the art has") << QList<int> { 16, 32, 48, 64, 128, 256, 512 } << 0
                                                << QList<int> { 16, 32, 48, 64, 128, 256 };
        // The files are given as 48, 16 and expected as 16, 48, so the order of sizes does not
        // follow the order of writing.
        QTest::newRow("some sizes") << QList<int> { 48, 16 } << 0 << QList<int> { 16, 48 };
        QTest::newRow("a file that is no picture")
            << QList<int> { 16, 32 } << 32 << QList<int> { 16 };
        QTest::newRow("no icon files") << QList<int> {} << 0 << QList<int> {};
    }

    void window_icon()
    {
        QFETCH(QList<int>, files);
        QFETCH(int, broken);
        QFETCH(QList<int>, sizes);
        ResourceFolder folder;
        // The size picks the hue, wrapped at 360, so 512 becomes 152 and the seven sizes keep
        // seven different colours.
        const auto colour = [](int size) { return QColor::fromHsv(size % 360, 255, 200); };
        for (int size : files) {
            const QString path = window_icon_path(folder.path(), size);
            // Saving an image does not create folders, so the icon's folder has to exist first.
            QVERIFY(QDir().mkpath(QFileInfo(path).path()));
            QImage image(size, size, QImage::Format_ARGB32);
            image.fill(colour(size));
            QVERIFY(image.save(path, "PNG"));
        }
        // Replaces the good file written above for that size, leaving the other sizes intact.
        if (broken != 0)
            folder.write(window_icon_path({}, broken), "not a picture");

        const QIcon icon = load_window_icon(folder.path());
        QList<QSize> expected;
        for (int size : sizes)
            expected.append(QSize(size, size));
        QCOMPARE(icon.availableSizes(), expected);
        // Each size is drawn from its own file.
        for (int size : sizes)
            QCOMPARE(icon.pixmap(size).toImage().pixel(size / 2, size / 2), colour(size).rgb());
        // No icon, or a bad one, never stops start-up; every window gets the icon there is.
        auto world = FakeWorld::create();
        JolkingDorvel app(world->services(folder.path()));
        if (!sizes.isEmpty()) {
            // The icon comes once the main window has painted, out of the way of its map.
            inside(app).root->show();
            // Polled for, because the icon is set after the first paint and not while the window
            // is being shown.
            QTRY_COMPARE(QApplication::windowIcon().availableSizes(), expected);
            // Opens a further window, so the loop covers more than the main one.
            app.show_about();
            for (QWidget *window : QApplication::topLevelWidgets())
                QCOMPARE(window->windowIcon().availableSizes(), expected);
        }
    }

    void double_size_drawing_by_ratio_data()
    {
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<QString>("double_file"); // what lies at x@2x.png
        QTest::addColumn<bool>("sharp");
        QTest::newRow("ratio 1: the file itself") << 1.0 << "good" << false;
        QTest::newRow("ratio 2: the double") << 2.0 << "good" << true;
        // A ratio between 1 and 2 takes the double as well; the image is still marked with ratio
        // 2.0 and is scaled down when drawn.
        QTest::newRow("ratio 1.5: the double") << 1.5 << "good" << true;
        QTest::newRow("ratio 2, no double") << 2.0 << "none" << false;
        QTest::newRow("ratio 2, double not a picture") << 2.0 << "garbage" << false;
        QTest::newRow("ratio 2, double cut short") << 2.0 << "cut short" << false;
        QTest::newRow("ratio 2, double of the wrong size") << 2.0 << "wrong size" << false;
    }

    void double_size_drawing_by_ratio()
    {
        QFETCH(qreal, ratio);
        QFETCH(QString, double_file);
        QFETCH(bool, sharp);
        QTemporaryDir dir;
        const QString path = dir.filePath("x.png");
        QCOMPARE(double_size_path(path), dir.filePath("x@2x.png"));
        QImage plain(30, 20, QImage::Format_ARGB32);
        plain.fill(Qt::red);
        QVERIFY(plain.save(path, "PNG"));
        // Twice 30 x 20 is 60 x 40. The wrong size, 45 x 30, is a valid picture of the same shape,
        // so only a check of its size can turn it away.
        QImage twice(double_file == "wrong size" ? QSize(45, 30) : QSize(60, 40),
            QImage::Format_RGB888); // stored without alpha: converted like any other
        twice.fill(Qt::blue);
        QVERIFY(twice.save(dir.filePath("x@2x.png"), "PNG"));
        if (double_file == "none")
            QVERIFY(QFile::remove(dir.filePath("x@2x.png")));
        if (double_file == "garbage" || double_file == "cut short") {
            QFile file(dir.filePath("x@2x.png"));
            QVERIFY(file.open(QIODevice::ReadWrite));
            // Read before the file is emptied below; afterwards there would be nothing left to cut
            // short.
            const QByteArray head = file.read(60); // signature and header, no picture data
            file.resize(0);
            file.write(double_file == "garbage" ? QByteArray("not a picture") : head);
        }
        // Falling back is silent.
        QTest::failOnWarning(QRegularExpression(".*"));

        // Blue means the double was used and red the plain file. 60 x 40 at ratio 2.0 and 30 x 20
        // at ratio 1.0 both take up 30 x 20 on screen, so the layout does not depend on which was
        // found.
        const QImage shown = sharpest_image(JolkingDorvel::load_image(path).toImage(), path, ratio);
        QCOMPARE(shown.pixelColor(0, 0), QColor(sharp ? Qt::blue : Qt::red));
        QCOMPARE(shown.devicePixelRatio(), sharp ? 2.0 : 1.0);
        QCOMPARE(shown.deviceIndependentSize(), QSizeF(30, 20)); // the same place either way
        QCOMPARE(shown.depth(), 32);
    }

    void missing_data_files_do_not_stop_start_up()
    {
        ResourceFolder folder; // no phrase file, no settings file
        QCOMPARE(construction_failure(folder), QString());
    }

    void finds_its_resources_beside_the_program()
    {
        // The expected side is made canonical because the function returns a path with symbolic
        // links resolved; a plain comparison would fail in a linked build folder.
        QCOMPARE(find_base_dir(), QDir(QCoreApplication::applicationDirPath()).canonicalPath());
    }
};

QTEST_MAIN(TestStartup)
#include "test_startup.moc"
