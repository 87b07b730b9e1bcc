// bench_huge_text RESOURCE_DIR
//
// The longest the UI thread is kept busy by one event while the program takes absurd texts.
// Builds the application object with stand-in services (no tasks, a speech tool that returns
// at once, no real pauses) and times every event the UI thread handles, the hand-offs from the
// speech task included. For each text it calls say on the UI thread, as the Speak Text and
// History windows do, and runs the loop until the gate opens again; then it pastes 100 000
// characters into a Speak Text entry and opens a History window listing what was kept. One line
// per case:
//   huge_text CASE LONGEST_MS EVENTS KEPT_CHARACTERS
#include "../tests/support/inside.h"
#include "app/jolking_dorvel.h"
#include "stand_in_services.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QLineEdit>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <iostream>

namespace {

// Times each event handed to a receiver on the UI thread; nested deliveries count once, in the
// outermost.
class TimedApplication : public QApplication
{
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override
    {
        if (depth++ > 0) {
            const bool handled = QApplication::notify(receiver, event);
            --depth;
            return handled;
        }
        QElapsedTimer clock;
        clock.start();
        const bool handled = QApplication::notify(receiver, event);
        longest_ns = std::max(longest_ns, clock.nsecsElapsed());
        ++events;
        --depth;
        return handled;
    }
    void reset()
    {
        longest_ns = 0;
        events = 0;
    }
    qint64 longest_ns = 0;
    qint64 events = 0;

private:
    int depth = 0;
};

void run_loop_until(const std::function<bool()> &done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void report(const char *name, const TimedApplication &app, qsizetype kept)
{
    std::printf("huge_text %s %.2f %lld %lld\n", name, double(app.longest_ns) / 1e6,
        static_cast<long long>(app.events), static_cast<long long>(kept));
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication app(argc, argv);
    if (argc < 2) {
        std::cerr << "usage: bench_huge_text RESOURCE_DIR\n";
        return 2;
    }
    const QString resources = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    QTemporaryDir scratch; // the cuts are logged to error.log in the current folder
    QDir::setCurrent(scratch.path());
    JolkingDorvel dorvel(stand_in_services(resources));
    dorvel.show_overlay();
    QCoreApplication::processEvents();

    const std::pair<const char *, QString> texts[] = {
        { "full_stops_5000", QString(5000, u'.') },
        { "line_10mb", QString("blah ").repeated(2 << 20) },
        { "characters_100000", QString(100000, u'x') },
    };
    for (const auto &[name, text] : texts) {
        app.reset();
        QTimer::singleShot(0, &dorvel, [&dorvel, &text] { dorvel.say(text); });
        run_loop_until([&] { return app.events > 0 && !dorvel.is_speaking(); });
        report(name, app, dorvel.history().constLast().size());
    }

    app.reset();
    QLineEdit *entry = nullptr;
    QTimer::singleShot(0, &dorvel, [&] {
        dorvel.speak_text_window();
        entry = inside(dorvel).root->findChildren<QLineEdit *>().constLast();
    });
    run_loop_until([&] { return entry != nullptr; });
    QTimer::singleShot(0, entry, [entry] { entry->insert(QString(100000, u'y')); });
    run_loop_until([&] { return !entry->text().isEmpty(); });
    report("paste_100000", app, entry->text().size());

    app.reset();
    QTimer::singleShot(0, &dorvel, [&dorvel] { dorvel.show_history(); });
    run_loop_until([&] { return app.events > 0; });
    QCoreApplication::processEvents();
    report("history_window", app, dorvel.history().size());
    return 0;
}
