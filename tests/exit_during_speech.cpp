// Closing the main window while a speech runs ends the program at once: the speech task is
// abandoned in the middle of its speech tool, the chatter task keeps trying to speak, and the
// process must neither hang nor crash on its way out.
#include "app/jolking_dorvel.h"
#include "base/failure.h"
#include "support/fixture.h"
#include "support/inside.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <thread>

int run(int argc, char *argv[])
{
    QApplication app(argc, argv);
    ResourceFolder folder(QByteArray("Chatter... chatter\n"));
    auto world = FakeWorld::create();
    Services services = world->services(folder.path(), true);
    // The speech tool never finishes while the program runs; the chatter never pauses.
    services.run_speech_tool
        = [](const SpeechCommand &, std::chrono::milliseconds) -> std::optional<QString> {
        std::this_thread::sleep_for(std::chrono::hours(1));
        return std::nullopt;
    };
    services.sleep = [](double) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); };
    services.wait = [](std::unique_lock<std::mutex> &lock, std::condition_variable &wake, double,
                        const std::function<bool()> &woken) {
        return wake.wait_for(lock, std::chrono::milliseconds(1), woken);
    };
    auto *dorvel = new JolkingDorvel(std::move(services));

    QTimer::singleShot(300, [dorvel] {
        if (!inside(*dorvel).root->isVisible() || !dorvel->is_speaking()) {
            std::printf("FAIL: the greeting was not under way\n0 passed, 1 failed\n");
            end_process(1);
        }
        inside(*dorvel).root->close();
    });
    QElapsedTimer clock;
    clock.start();
    const int status = dorvel->run();
    std::printf("%s: the loop ended %lld ms after the close\n", status == 0 ? "PASS" : "FAIL",
        clock.elapsed() - 300);
    std::printf("%d passed, %d failed\n", status == 0 ? 1 : 0, status == 0 ? 0 : 1);
    end_process(status);
}

// Its files go in a temporary folder that is removed once it has ended, as it ends at once.
int main(int argc, char *argv[])
{
    return in_own_temporary_folder([&] { return run(argc, argv); });
}
