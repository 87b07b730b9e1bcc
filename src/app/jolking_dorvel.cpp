#include "app/jolking_dorvel.h"

#include "app/layer_shell.h"
#include "app/platform_choice.h"
#include "app/resources.h"
#include "base/failure.h"
#include "behaviour/chatter_rules.h"
#include "speech/tool_run.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QHash>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QRandomGenerator>
#include <QScreen>
#include <QTimer>

#include <chrono>
#include <iostream>
#include <thread>

Services Services::system()
{
    using namespace std::chrono;
    Services services;
    services.base_dir = find_base_dir();
    services.places = data_places_of_this_process(services.base_dir);
    services.window_place_file = kept_window_file();
    if (const QString config = user_folders().config; !config.isEmpty())
        services.voice_file = QDir(config).filePath(QStringLiteral("voice.json"));
    services.run_speech_tool = [](const SpeechCommand &command, milliseconds limit) {
        return run_and_wait(command, { limit });
    };
    services.measure_voice = ::measure_voice;
    services.sleep = [](double seconds) { std::this_thread::sleep_for(duration<double>(seconds)); };
    services.wait = wait_or_wake;
    // The global generator is seeded by the system and safe to share between threads.
    services.random_int = [](qint64 low, qint64 high) {
        return low + qint64(QRandomGenerator::global()->bounded(quint64(high - low) + 1));
    };
    services.random_real = [] { return QRandomGenerator::global()->generateDouble(); };
    services.now = [] { return QDateTime::currentDateTime(); };
    services.steady_seconds
        = [] { return duration<double>(steady_clock::now().time_since_epoch()).count(); };
    return services;
}

JolkingDorvel::JolkingDorvel(Services services_)
    : services(std::move(services_))
{
    phrases = load_phrases();
    load_settings();
    load_voice_choice();
    // A step below that throws takes the window with it; once all are done, the destructor does.
    std::unique_ptr<QMainWindow> window(root = new QMainWindow);
    root->setWindowTitle(QStringLiteral("Jolking Dorvel"));
    auto *content = new QWidget(root);
    content->setFixedSize(250, 200);
    root->setCentralWidget(content);
    // The window takes the joint size of the menu bar and the content, and keeps it.
    root->layout()->setSizeConstraint(QLayout::SetFixedSize);
    root->installEventFilter(this);
    create_layers();
    setup_menu();
    if (layer_shell_chosen())
        make_layer_surface(root);
    restore_window_place();
    follow_window_place();
    (void)window.release();
    // Last: a construction that fails must leave no task running against a torn-down object.
    if (services.start_tasks) {
        start_task("greeting", [this] { say(QStringLiteral("Hello there user!")); });
        start_task("chatter", [this] { random_chatter(); });
    }
}

bool JolkingDorvel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == bubble && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        guarded("stepping back", [this] { keep_on_top(!bubble->isHidden()); });
    if (watched != root)
        return false;
    if (event->type() == QEvent::Close) {
        QCoreApplication::quit(); // whatever other windows are open
    } else if (event->type() == QEvent::Move && place_settle != nullptr) {
        place_settle->start();
    } else if (event->type() == QEvent::Paint && !desktop_followed) {
        // After the map, so as not to delay it (the icon's six sizes took 3 ms of it); the
        // desktop's services once this first paint is done.
        desktop_followed = true;
        guarded("the window icon", [this] {
            // Without the icon's files, the desktop's generic icon shows instead.
            if (const QIcon icon = load_window_icon(services.base_dir); !icon.isNull())
                QApplication::setWindowIcon(icon);
        });
        if (services.follow_desktop)
            QTimer::singleShot(0, this, [this] {
                guarded("following the desktop", [this] {
                    follow_quiet_sources();
                    setup_tray();
                });
            });
    }
    return false;
}

void JolkingDorvel::create_layers()
{
    // Every image is loaded before the first layer is made: the first missing file in load
    // order stops start-up. A file named twice ("th" is the face) is one pixmap, shared.
    QHash<QString, QPixmap> loaded;
    const auto image = [&](const char *file) {
        const QString path = resource_path(services.base_dir, file);
        if (!loaded.contains(path))
            loaded.insert(path, load_image(path));
        return loaded.value(path);
    };
    base_image = image(BASE_IMAGE_FILE);
    for (const auto &[key, file] : MOUTH_FILES)
        mouth_images.insert(QString::fromLatin1(key), image(file));
    for (const char *file : SLEEP_FRAME_FILES)
        sleep_frames.push_back(image(file));

    // Made in their stacking order, bottom to top.
    QWidget *content = root->centralWidget();
    base_label = new QLabel(content);
    base_label->setPixmap(base_image);
    base_label->setGeometry(layer_geometry(base_image.deviceIndependentSize()));
    mouth_label = new QLabel(content);
    mouth_label->setPixmap(mouth_images.value(QStringLiteral("mm")));
    mouth_label->setGeometry(layer_geometry(base_image.deviceIndependentSize()));
    bubble = new QLabel(content);
    bubble->setIndent(0); // the caption breaks the lines itself
    bubble->setTextFormat(Qt::PlainText);
    bubble->setFont(QFont(QStringLiteral("Arial"), 11));
    bubble->setStyleSheet(QStringLiteral("QLabel { background-color: yellow; color: black;"
                                         " border: 1px solid black; padding: 5px 10px; }"));
    bubble->hide();
    bubble->installEventFilter(this); // keep_on_top whenever the bubble shows or hides
    sleeping_label = new QLabel(content);
    sleeping_label->hide();
    sleep_timer = new QTimer(this);
    sleep_timer->setSingleShot(true);
    QObject::connect(sleep_timer, &QTimer::timeout, this,
        [this] { guarded("sleep animation", [this] { animate_sleep(); }); });
}

void JolkingDorvel::start_task(const char *name, std::function<void()> body)
{
    std::thread([name, body = std::move(body)] { guarded(name, body); }).detach();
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
    // The device pixel ratio of the screen the main window opens on (the primary one).
    const QScreen *screen = QGuiApplication::primaryScreen();
    const qreal ratio = screen != nullptr ? screen->devicePixelRatio() : 1.0;
    return QPixmap::fromImage(sharpest_image(decode_image(path), path, ratio));
}

void JolkingDorvel::report_file_problem(const QString &problem) const
{
    std::cerr << problem.toStdString() << std::endl;
    guarded("data file", [&] { append_error_log(problem); });
}
