#include "app/early_images.h"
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
    auto world = FakeWorld::create();
    try {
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
        QMainWindow *root = app->root;
        QCOMPARE(root->windowTitle(), QString("Jolking Dorvel"));
        QVERIFY(root->isHidden());
        QCOMPARE(root->centralWidget()->size(), QSize(250, 200));
        root->show();
        // The content keeps 250 x 200 below the menu bar, and the window cannot be resized.
        QCOMPARE(root->centralWidget()->size(), QSize(250, 200));
        QCOMPARE(root->minimumSize(), root->maximumSize());
        QCOMPARE(root->centralWidget()->geometry().top(), root->menuBar()->geometry().bottom() + 1);
        root->resize(600, 500);
        QCOMPARE(root->centralWidget()->size(), QSize(250, 200));
    }

    void stacks_the_layers_in_creation_order()
    {
        RunningApp app;
        QList<QLabel *> layers
            = app->root->centralWidget()->findChildren<QLabel *>(Qt::FindDirectChildrenOnly);
        QCOMPARE(layers,
            (QList<QLabel *> {
                app->base_label, app->mouth_label, app->bubble, app->sleeping_label }));
        for (QLabel *layer : { app->base_label, app->mouth_label })
            QCOMPARE(layer->pos(), QPoint(X_VALUE, Y_VALUE));
        QCOMPARE(app->base_label->pixmap().cacheKey(), app->base_image.cacheKey());
        QCOMPARE(app->mouth_label->pixmap().cacheKey(), app->mouth_images["mm"].cacheKey());
        QVERIFY(app->bubble->isHidden());
        QVERIFY(app->sleeping_label->isHidden());
        QCOMPARE(app->sleep_frames.size(), std::size_t(5));
        // Each row and frame is an image of its own, even where the files are the same.
        QVERIFY(app->mouth_images["th"].cacheKey() != app->base_image.cacheKey());
        QVERIFY(app->sleep_frames[0].cacheKey() != app->sleep_frames[4].cacheKey());
        QCOMPARE(app->sleep_frames[0].toImage(), app->sleep_frames[4].toImage());
    }

    void draws_the_bubble_yellow_with_a_black_border()
    {
        RunningApp app;
        const QString text = "A few words to wrap in the bubble, more than fit on one line";
        app->start_mouth_chain(text);
        QLabel *bubble = app->bubble;
        // Screen readers hear what the bubble says.
        QCOMPARE(bubble->accessibleName(), text);
        QCOMPARE(bubble->font().family(), QString("Arial"));
        QCOMPARE(bubble->font().pointSize(), 11);
        QVERIFY(bubble->width() <= 200 + 2 * 11);
        QVERIFY(bubble->parentWidget()->rect().contains(bubble->geometry()));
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
        QCOMPARE(construction_failure(folder), "Missing file: " + folder.file(reported));
    }

    void an_undecodable_image_stops_start_up()
    {
        ResourceFolder folder;
        folder.write("Dorvels/oo.png", "not a picture");
        const QString failure = construction_failure(folder);
        QVERIFY2(failure.startsWith(folder.file("Dorvels/oo.png") + ": "), qPrintable(failure));
    }

    void the_early_reader_decodes_as_the_usual_one_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<bool>("taken"); // whether the early reader takes the file at all
        QTest::newRow("RGBA") << int(QImage::Format_ARGB32) << true;
        QTest::newRow("no alpha") << int(QImage::Format_RGB32) << true;
        QTest::newRow("palette with transparency") << int(QImage::Format_Indexed8) << true;
        QTest::newRow("grey") << int(QImage::Format_Grayscale8) << true;
        QTest::newRow("16 bits a channel: the usual reader's")
            << int(QImage::Format_RGBA64) << false;
    }

    void the_early_reader_decodes_as_the_usual_one()
    {
        QFETCH(int, format);
        QFETCH(bool, taken);
        QTemporaryDir dir;
        QImage source(37, 23, QImage::Format_ARGB32);
        for (int y = 0; y < source.height(); ++y) {
            for (int x = 0; x < source.width(); ++x)
                source.setPixel(x, y, qRgba(x * 7, y * 11, (x * y) % 256, (x + 3 * y) % 256));
        }
        const QString path = dir.filePath("image.png");
        QVERIFY(source.convertToFormat(QImage::Format(format)).save(path, "PNG"));
        const std::optional<QImage> early = decode_png_alone(path);
        QCOMPARE(early.has_value(), taken);
        if (taken) {
            const QImage usual = decode_image(path);
            QCOMPARE(early->format(), usual.format());
            QCOMPARE(*early, usual);
        }
    }

    void the_early_reader_leaves_faults_to_the_usual_one_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing") << "missing";
        QTest::newRow("not a picture") << "text";
        QTest::newRow("cut short") << "cut";
        QTest::newRow("a FIFO, refused without a wait") << "fifo";
    }

    void the_early_reader_leaves_faults_to_the_usual_one()
    {
        QFETCH(QString, kind);
        ResourceFolder folder;
        const QString path = folder.file("Dorvels/0.png");
        QFile whole(path);
        QVERIFY(whole.open(QIODevice::ReadOnly));
        const QByteArray bytes = whole.readAll();
        whole.close();
        folder.remove("Dorvels/0.png");
        if (kind == "text")
            folder.write("Dorvels/0.png", "not a picture");
        else if (kind == "cut")
            folder.write("Dorvels/0.png", bytes.first(bytes.size() / 2));
        else if (kind == "fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        QVERIFY(!decode_png_alone(path));
    }

    // Start-up with images decoded early shows the same images, and fails with the same message
    // as the usual decoding.
    void start_up_with_early_images_data()
    {
        QTest::addColumn<QString>("broken");
        QTest::addColumn<QString>("missing");
        QTest::newRow("every file good") << QString() << QString();
        QTest::newRow("one not a picture") << "Dorvels/oo.png" << QString();
        QTest::newRow("one missing") << QString() << "Dorvels/Sleeping_2.png";
    }

    void start_up_with_early_images()
    {
        QFETCH(QString, broken);
        QFETCH(QString, missing);
        ResourceFolder folder;
        if (!broken.isEmpty())
            folder.write(broken, "not a picture");
        if (!missing.isEmpty())
            folder.remove(missing);
        auto world = FakeWorld::create();
        QString failure;
        try {
            JolkingDorvel app(world->services(folder.path()), decode_images_early(folder.path()));
            const auto pixels = [](const QPixmap &pixmap) {
                return pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
            };
            const auto usual = [&](const QString &file) {
                return pixels(JolkingDorvel::load_image(folder.file(file)));
            };
            QCOMPARE(pixels(app.base_image), usual("Dorvels/0.png"));
            QCOMPARE(pixels(app.mouth_images.value("ah")), usual("Dorvels/ah.png"));
            QCOMPARE(pixels(app.sleep_frames[2]), usual("Dorvels/Sleeping_3.png"));
        } catch (const std::exception &error) {
            failure = QString::fromUtf8(error.what());
        }
        QCOMPARE(failure, construction_failure(folder));
    }

    // A file named twice in the load order is decoded once, early or the usual way: the later
    // row or frame is an image of its own on the same pixels.
    void repeated_files_share_their_pixels()
    {
        ResourceFolder folder;
        const QStringList paths = image_paths_in_load_order(folder.path());
        const std::vector<std::vector<QImage>> ways
            = { decode_images(paths), decode_images_early(folder.path()).decoded.get().images };
        for (const std::vector<QImage> &images : ways) {
            QCOMPARE(images.size(), std::size_t(paths.size()));
            int shared = 0;
            for (qsizetype later = 0; later < paths.size(); ++later) {
                const qsizetype first = paths.indexOf(paths[later]);
                QCOMPARE(images[later], images[first]);
                QCOMPARE(images[later].constBits(), images[first].constBits());
                shared += first != later ? 1 : 0;
            }
            QCOMPARE(shared, 4); // "th", "pause" and the last two sleep frames
            QVERIFY(images[0].constBits() != images[1].constBits());
        }
    }

    // A twin outlives its original, and writing to it leaves the original as it was.
    void a_twin_keeps_its_pixels()
    {
        auto original = std::make_unique<QImage>(4, 3, QImage::Format_ARGB32_Premultiplied);
        original->fill(qRgba(10, 20, 30, 255));
        original->setDevicePixelRatio(2);
        const QImage kept = original->copy();
        QImage twin = twin_image(*original);
        QCOMPARE(twin.devicePixelRatio(), 2.0);
        QImage written = twin_image(*original);
        written.setPixel(0, 0, qRgba(0, 0, 0, 0));
        QCOMPARE(*original, kept);
        QVERIFY(written != kept);
        original.reset();
        QCOMPARE(twin, kept);
        QVERIFY(twin_image(QImage()).isNull());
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
        source.setPixelColor(0, 0, Qt::transparent);
        source = source.convertToFormat(QImage::Format(format));
        QVERIFY(source.save(dir.filePath("x.png"), "PNG"));
        const QImage shown = JolkingDorvel::load_image(dir.filePath("x.png")).toImage();
        QCOMPARE(shown.size(), QSize(30, 20));
        QCOMPARE(shown.depth(), 32);
        QCOMPARE(shown.pixelColor(5, 5).toRgb(), source.pixelColor(5, 5).toRgb());
        QCOMPARE(shown.pixelColor(0, 0).alpha(), has_alpha ? 0 : 255);
    }

    void window_icon_data()
    {
        QTest::addColumn<QList<int>>("files");
        QTest::addColumn<int>("broken");
        QTest::addColumn<QList<int>>("sizes");
        QTest::newRow("every size the art has") << QList<int> { 16, 32, 48, 64, 128, 256, 512 } << 0
                                                << QList<int> { 16, 32, 48, 64, 128, 256 };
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
        const auto colour = [](int size) { return QColor::fromHsv(size % 360, 255, 200); };
        for (int size : files) {
            const QString path = window_icon_path(folder.path(), size);
            QVERIFY(QDir().mkpath(QFileInfo(path).path()));
            QImage image(size, size, QImage::Format_ARGB32);
            image.fill(colour(size));
            QVERIFY(image.save(path, "PNG"));
        }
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
        QImage twice(double_file == "wrong size" ? QSize(45, 30) : QSize(60, 40),
            QImage::Format_RGB888); // stored without alpha: converted like any other
        twice.fill(Qt::blue);
        QVERIFY(twice.save(dir.filePath("x@2x.png"), "PNG"));
        if (double_file == "none")
            QVERIFY(QFile::remove(dir.filePath("x@2x.png")));
        if (double_file == "garbage" || double_file == "cut short") {
            QFile file(dir.filePath("x@2x.png"));
            QVERIFY(file.open(QIODevice::ReadWrite));
            const QByteArray head = file.read(60); // signature and header, no picture data
            file.resize(0);
            file.write(double_file == "garbage" ? QByteArray("not a picture") : head);
        }
        // Falling back is silent.
        QTest::failOnWarning(QRegularExpression(".*"));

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
        QCOMPARE(find_base_dir(), QDir(QCoreApplication::applicationDirPath()).canonicalPath());
    }
};

QTEST_MAIN(TestStartup)
#include "test_startup.moc"
