// Runs with QT_SCALE_FACTOR=2: two device pixels to the point, as on a high-density screen.
#include "app/resources.h"
#include "support/running_app.h"

#include <QLabel>
#include <QMainWindow>

namespace {

// One-device-pixel stripes, black and white by column: stretched, they would be two wide.
QImage stripes(QSize size)
{
    QImage image(size, QImage::Format_ARGB32);
    for (int x = 0; x < size.width(); ++x) {
        for (int y = 0; y < size.height(); ++y)
            image.setPixelColor(x, y, x % 2 ? Qt::white : Qt::black);
    }
    return image;
}

} // namespace

class TestSharpImages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QCOMPARE(qApp->devicePixelRatio(), 2.0); }

    void shows_the_double_size_drawings_in_the_same_place()
    {
        ResourceFolder folder;
        // Every file has its double but "ah.png"; the mouth at rest is striped.
        for (const QString &file : IMAGE_FILES) {
            if (file == "Dorvels/ah.png")
                continue;
            const QImage plain(folder.file(file));
            QImage twice = file == "Dorvels/mm.png" ? stripes(plain.size() * 2)
                                                    : plain.scaled(plain.size() * 2);
            QVERIFY(twice.save(double_size_path(folder.file(file)), "PNG"));
        }
        auto world = FakeWorld::create();
        JolkingDorvel app(world->services(folder.path()));

        QCOMPARE(inside(app).base_image.devicePixelRatio(), 2.0);
        QCOMPARE(inside(app).mouth_images["mm"].devicePixelRatio(), 2.0);
        QCOMPARE(inside(app).mouth_images["ah"].devicePixelRatio(), 1.0); // no double: as it is
        for (const QPixmap &frame : inside(app).sleep_frames)
            QCOMPARE(frame.devicePixelRatio(), 2.0);
        // The same logical sizes and places as at a ratio of 1.
        const QRect place(X_VALUE, Y_VALUE, 460, 310);
        QCOMPARE(inside(app).base_label->geometry(), place);
        QCOMPARE(inside(app).mouth_label->geometry(), place);
        app.toggle_mute();
        QCOMPARE(inside(app).sleeping_label->geometry(), place);
        app.toggle_mute();
        QCOMPARE(inside(app).root->centralWidget()->size(), QSize(250, 200));

        // Painted one image pixel to one device pixel: the stripes stay one pixel wide.
        const QImage painted = inside(app).root->centralWidget()->grab().toImage();
        QCOMPARE(painted.size(), QSize(500, 400));
        for (int x = 0; x < 8; ++x)
            QCOMPARE(painted.pixelColor(x, 50), QColor(x % 2 ? Qt::white : Qt::black));
    }
};

QTEST_MAIN(TestSharpImages)
#include "test_sharp_images.moc"
