// Closing the main window while the watchdog is stopping a speech tool that will not end: the
// program ends and takes that tool with it, rather than leave it running for good.
#include "app/jolking_dorvel.h"
#include "base/failure.h"
#include "speech/tool_run.h"
#include "support/fixture.h"
#include "support/inside.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstdio>

using namespace std::chrono_literals;

namespace {

[[noreturn]] void finish(bool passed, const char *what)
{
    std::printf("%s: %s\n%d passed, %d failed\n", passed ? "PASS" : "FAIL", what, passed ? 1 : 0,
        passed ? 0 : 1);
    end_process(passed ? 0 : 1);
}

} // namespace

int run(int argc, char *argv[])
{
    QApplication app(argc, argv);
    ResourceFolder folder;
    QDir::setCurrent(folder.path()); // where error.log goes
    const QString pid_file = folder.file("tool.pid");
    const QString asked = folder.file("asked");
    auto world = FakeWorld::create();
    Services services = world->services(folder.path(), true);
    // The tool notes the request to stop and goes on; its grace outlasts the test.
    const QString script = "echo $$ > \"$0\"; trap 'touch \"$1\"' TERM; "
                           "while :; do sleep 0.02; done";
    services.run_speech_tool = [=](const SpeechCommand &, std::chrono::milliseconds) {
        return run_and_wait({ "/bin/sh", { "-c", script, pid_file, asked } }, { 200ms, 600s });
    };
    services.sleep = [](double) { QThread::msleep(1); };
    // The chatter never pauses for long.
    services.wait = [](std::unique_lock<std::mutex> &lock, std::condition_variable &wake, double,
                        const std::function<bool()> &woken) {
        return wake.wait_for(lock, std::chrono::milliseconds(1), woken);
    };
    auto *dorvel = new JolkingDorvel(std::move(services));

    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (QFile::exists(asked))
            inside(*dorvel).root->close();
    });
    poll.start(10);
    QTimer::singleShot(10000, [] { finish(false, "the watchdog never asked the tool to stop"); });
    dorvel->run();

    QFile file(pid_file);
    if (!file.open(QIODevice::ReadOnly))
        finish(false, "the tool never started");
    const pid_t tool = pid_t(file.readAll().trimmed().toLongLong());
    QElapsedTimer clock;
    clock.start();
    // The speech task reaps the tool once it is dead; until then it is a zombie.
    while (::kill(tool, 0) == 0 && clock.elapsed() < 5000)
        QThread::msleep(10);
    if (::kill(tool, 0) == 0) {
        ::kill(tool, SIGKILL);
        finish(false, "the stuck tool outlived the program");
    }
    finish(true, "the stuck tool ended with the program");
}

// Its files go in a temporary folder that is removed once it has ended, as it ends at once.
int main(int argc, char *argv[])
{
    return in_own_temporary_folder([&] { return run(argc, argv); });
}
