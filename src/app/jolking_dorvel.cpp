#include "app/jolking_dorvel.h"

#include "app/layer_shell.h"
#include "app/platform_choice.h"
#include "app/resources.h"
#include "base/failure.h"
#include "base/startup_marks.h"
#include "behaviour/chatter_rules.h"
#include "speech/tool_run.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QRandomGenerator>
#include <QScreen>
#include <QTimer>

#include <chrono>
#include <future>
#include <iostream>
#include <thread>

namespace {

void sleep_seconds(double seconds)
{
    // Sleep in bounded chunks: a huge pause must not overflow the clock's representation.
    constexpr double chunk = 86400.0;
    while (seconds > 0) {
        const double now = std::min(seconds, chunk);
        std::this_thread::sleep_for(std::chrono::duration<double>(now));
        seconds -= now;
    }
}

// Closing the main window ends the program, whatever other windows are open.
class CloseQuits : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Close)
            QCoreApplication::quit();
        return QObject::eventFilter(watched, event);
    }
};

// Runs once, soon after the watched window first paints: work that must not delay its map.
class AfterFirstPaint : public QObject
{
public:
    AfterFirstPaint(QWidget *window, std::function<void()> work)
        : QObject(window)
        , work(std::move(work))
    {
        window->installEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                guarded("following the desktop", work);
                deleteLater();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> work;
};

// The device pixel ratio of the screen the main window opens on (the primary one).
qreal screen_ratio()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->devicePixelRatio() : 1.0;
}

const QString BUBBLE_STYLE
    = QStringLiteral("QLabel { background-color: yellow; color: black; border: 1px solid black;"
                     " padding: 5px 10px 5px 10px; }");

} // namespace

Services Services::system()
{
    Services services;
    services.base_dir = find_base_dir();
    services.places = data_places_of_this_process(services.base_dir);
    services.window_place_file = kept_window_file(QProcessEnvironment::systemEnvironment());
    services.run_speech_tool = [](const SpeechCommand &command, std::chrono::milliseconds limit) {
        return run_and_wait(command, { limit });
    };
    services.measure_voice = ::measure_voice;
    services.sleep = sleep_seconds;
    services.wait = wait_or_wake;
    // The global generator is seeded by the system and safe to share between threads.
    services.random_int = [](qint64 low, qint64 high) {
        return low + qint64(QRandomGenerator::global()->bounded(quint64(high - low) + 1));
    };
    services.random_real = [] { return QRandomGenerator::global()->generateDouble(); };
    services.now = [] { return QDateTime::currentDateTime(); };
    services.steady_seconds = [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    return services;
}

JolkingDorvel::JolkingDorvel()
    : JolkingDorvel(Services::system())
{ }

JolkingDorvel::JolkingDorvel(Services services_)
    : services(std::move(services_))
{
    // The images decode on other cores while the data files are read and the window is built;
    // each file becomes one pixmap here, on the UI thread. On a screen with more device pixels
    // to the point, each is its double-size drawing.
    const QStringList image_paths = image_paths_in_load_order(services.base_dir);
    auto decoding = std::async(std::launch::async, decode_images, image_paths, screen_ratio());
    // The window icon decodes beside them; windows hand it to the desktop when they first show.
    auto icon_decoding
        = std::async(std::launch::async, decode_window_icon, QString(services.base_dir));
    // The font list loads beside them too: the menu bar's first layout needs it, and the UI
    // thread would otherwise read it when the window shows, after everything else.
    auto fonts_loading = std::async(std::launch::async, load_font_list);
    phrases = load_phrases();
    startup_mark("phrases");
    load_settings();
    startup_mark("settings");

    root = new QMainWindow;
    root->setWindowTitle(QStringLiteral("Jolking Dorvel"));
    auto *content = new QWidget(root);
    content->setFixedSize(250, 200);
    root->setCentralWidget(content);
    // The menu bar sits above the content area; the window takes their joint size and keeps it.
    root->layout()->setSizeConstraint(QLayout::SetFixedSize);
    root->installEventFilter(new CloseQuits(root));
    startup_mark("window");

    // Everything that needs no image is built while the images are still decoding; the layers
    // are made here, in their stacking order, and get their pictures below.
    base_label = new QLabel(content);
    mouth_label = new QLabel(content);
    bubble = new QLabel(content);
    bubble->setWordWrap(false); // the caption breaks the lines itself
    bubble->setIndent(0);
    bubble->setTextFormat(Qt::PlainText);
    bubble->setFont(QFont(QStringLiteral("Arial"), 11));
    bubble->setStyleSheet(BUBBLE_STYLE);
    bubble->hide();
    sleeping_label = new QLabel(content);
    sleeping_label->hide();
    setup_menu();
    startup_mark("menus");
    if (layer_shell_chosen())
        make_layer_surface(root);

    // The first missing or broken file, if any, is thrown here.
    DecodedImages decoded = decoding.get();
    startup_mark("images");
    // Made ready to paint where they were decoded: nothing is scanned or converted here. A file
    // named twice in the load order ("th" is the face) is one pixmap, shared.
    std::vector<QPixmap> pixmaps;
    for (QImage &image : decoded.images)
        pixmaps.push_back(QPixmap::fromImage(std::move(image), Qt::NoOpaqueDetection));
    auto next_image
        = [&, next = std::size_t(0)]() mutable { return pixmaps[decoded.index_of[next++]]; };
    base_image = next_image();
    for (const auto &[key, file] : MOUTH_FILES)
        mouth_images.insert(QString::fromLatin1(key), next_image());
    base_label->setPixmap(base_image);
    base_label->setGeometry(layer_geometry(base_image.deviceIndependentSize()));
    mouth_label->setPixmap(mouth_images.value(QStringLiteral("mm")));
    mouth_label->setGeometry(layer_geometry(base_image.deviceIndependentSize()));
    for (std::size_t frame = 0; frame < SLEEP_FRAME_FILES.size(); ++frame)
        sleep_frames.push_back(next_image());
    sleep_index = 0;
    sleep_animating = false;
    startup_mark("layers");
    sleep_timer = new QTimer(this);
    sleep_timer->setSingleShot(true);
    QObject::connect(sleep_timer, &QTimer::timeout, this,
        [this] { guarded("sleep animation", [this] { animate_sleep(); }); });

    // Every window shows the icon in its title bar and in window lists; without its files, the
    // desktop's generic icon shows instead.
    if (const QIcon icon = window_icon(icon_decoding.get()); !icon.isNull())
        QApplication::setWindowIcon(icon);
    startup_mark("icon");
    fonts_loading.get();
    startup_mark("fonts");

    // The desktop's services are asked only once the window is on the screen.
    if (services.follow_desktop) {
        new AfterFirstPaint(root, [this] {
            follow_quiet_sources();
            setup_tray();
        });
    }

    restore_window_place();
    follow_window_place();

    // The tasks start last: a construction that fails on a missing sleep frame must not leave
    // them running against an object that is being torn down.
    if (services.start_tasks) {
        start_task("greeting", [this] { say(QStringLiteral("Hello there user!")); });
        start_task("chatter", [this] { random_chatter(); });
    }
    startup_mark("constructed");
}

JolkingDorvel::~JolkingDorvel()
{
    delete root;
}

int JolkingDorvel::run()
{
    const int status = QApplication::exec();
    // A speech tool that is speaking lives on after the program; one being stopped does not.
    end_given_up_tools();
    return status;
}

QPixmap JolkingDorvel::load_image(const QString &path)
{
    return QPixmap::fromImage(decode_image(path));
}

void JolkingDorvel::start_task(const char *name, std::function<void()> body)
{
    std::thread([name, body = std::move(body)] { guarded(name, body); }).detach();
}

void JolkingDorvel::report_file_problem(const QString &problem) const
{
    std::cerr << problem.toStdString() << std::endl;
    guarded("data file", [&] { append_error_log(problem); });
}
