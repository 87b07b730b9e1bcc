// bench_mouth RESOURCE_DIR [REPEATS]
//
// How well a mouth chain keeps time: builds the application object with stand-in services (no
// tasks, no speech), shows the window as the greeting does, starts the greeting's chain on the
// UI thread, runs the event loop past its end and compares when each step and the reset ran
// with their deadlines. One line per repeat:
//   chain STEPS PLANNED_MS ACTUAL_MS DEVIATIONS_MS...
// where the deviations are the signed lateness of every fired entry, the reset's included.
#include "app/jolking_dorvel.h"
#include "speech/caption.h"
#include "stand_in_services.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <iostream>

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::cerr << "usage: bench_mouth RESOURCE_DIR [REPEATS]\n";
        return 2;
    }
    const int repeats = argc > 2 ? std::atoi(argv[2]) : 5;
    JolkingDorvel dorvel(stand_in_services(QString::fromLocal8Bit(argv[1])));
    dorvel.show_overlay();

    for (int run = 0; run < repeats; ++run) {
        std::shared_ptr<MouthChain> chain;
        QEventLoop loop;
        QTimer::singleShot(0, &dorvel,
            [&] { chain = dorvel.start_mouth_chain(QStringLiteral("Hello there user!")); });
        QTimer::singleShot(3200, &loop, &QEventLoop::quit);
        loop.exec();

        if (!chain) {
            std::cerr << "bench_mouth: the chain did not start\n";
            return 1;
        }
        std::vector<qint64> planned = chain->deadlines_ms;
        planned.push_back(planned.back() + MOUTH_RESET_DELAY_MS);
        // Every step, the end of the last one and the reset must have run, and nothing more.
        if (chain->fired_ms.size() != planned.size()) {
            std::cerr << "bench_mouth: " << chain->fired_ms.size() << " entries ran, "
                      << planned.size() << " were planned\n";
            return 1;
        }
        std::printf("chain %zu %lld %lld", chain->plan.phonemes.size(),
            static_cast<long long>(planned.back() - planned.front()),
            static_cast<long long>(chain->fired_ms.back() - chain->fired_ms.front()));
        for (std::size_t i = 0; i < planned.size(); ++i)
            std::printf(" %lld", static_cast<long long>(chain->fired_ms[i] - planned[i]));
        std::printf("\n");
        std::fflush(stdout);
    }
    return 0;
}
