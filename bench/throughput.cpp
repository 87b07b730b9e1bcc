// bench_throughput make-phrases FILE MEGABYTES   writes a phrase file of about that size
// bench_throughput phrases FILE REPEATS          reads it with load_phrase_file
// bench_throughput lipsync MEGABYTES REPEATS     plans the mouth for one text of that size
// bench_throughput bubble MEGABYTES REPEATS      lays the bubble out for one text of that size
// bench_throughput touch MEGABYTES               writes once to that much fresh memory
//
// The readings print one line: "phrases LINES PEAK_KB MS...", "lipsync STEPS MS...",
// "bubble LINES MS..." or "touch MS", one time per repeat. The script compares the phrase reading
// with `wc -l` on the same file; "touch" tells what first use of memory costs on the machine, which
// bounds any reader that has to hold what it read.
#include "behaviour/phrase_file.h"
#include "speech/bubble_layout.h"
#include "speech/lipsync_plan.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QGuiApplication>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <sys/resource.h>

namespace {

// Phrases of the kind the program ships, some with accents, pauses and other scripts, so the
// decoder does not only ever see ASCII.
const char *const SAMPLES[] = {
    "Hello there user!",
    "Did you know that a group of owls is called a parliament?",
    "I was thinking... maybe we should take a break.",
    "Café au lait, s'il vous plaît.",
    "Jolk jolk jolk!",
    "Ünïcödé is fun to say, isn't it?",
    "The quick brown fox jumps over the lazy dog.",
    "Пора пить чай... или кофе?",
    "Remember to drink some water today.",
    "What a lovely day to sit on your screen.",
};

QByteArray sample_text(qint64 bytes, char separator)
{
    QByteArray text;
    text.reserve(bytes + 100);
    for (std::size_t i = 0; text.size() < bytes; ++i) {
        text += SAMPLES[i % std::size(SAMPLES)];
        text += separator;
    }
    return text;
}

double megabytes(const char *text)
{
    return std::atof(text) * 1024 * 1024;
}

long peak_rss_kb()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char *argv[])
{
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    // Only the bubble needs fonts, and with them a display (or the offscreen platform).
    const std::unique_ptr<QCoreApplication> app = mode == "bubble"
        ? std::make_unique<QGuiApplication>(argc, argv)
        : std::make_unique<QCoreApplication>(argc, argv);
    if (mode == "make-phrases" && argc == 4) {
        QFile file(QString::fromLocal8Bit(argv[2]));
        const QByteArray text = sample_text(qint64(megabytes(argv[3])), '\n');
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || file.write(text) != text.size() || !file.flush()) {
            std::cerr << "bench_throughput: cannot write " << argv[2] << '\n';
            return 1;
        }
        return 0;
    }
    if (mode == "phrases" && argc == 4) {
        const QString path = QString::fromLocal8Bit(argv[2]);
        qsizetype lines = -1;
        std::printf("phrases");
        for (int run = 0; run < std::atoi(argv[3]); ++run) {
            QElapsedTimer clock;
            clock.start();
            const QStringList phrases = load_phrase_file(path);
            const double ms = clock.nsecsElapsed() / 1e6;
            // A failed read gives the one fallback phrase; it must not pass for a fast one.
            if (phrases.size() <= 1) {
                std::cerr << "bench_throughput: the phrase file was not read\n";
                return 1;
            }
            lines = phrases.size();
            if (run == 0)
                std::printf(" %lld %ld", static_cast<long long>(lines), peak_rss_kb());
            std::printf(" %.3f", ms);
        }
        std::printf("\n");
        return 0;
    }
    if (mode == "lipsync" && argc == 4) {
        const QString text = QString::fromUtf8(sample_text(qint64(megabytes(argv[2])), ' '));
        std::printf("lipsync");
        for (int run = 0; run < std::atoi(argv[3]); ++run) {
            QElapsedTimer clock;
            clock.start();
            const LipsyncPlan plan = plan_lipsync(text);
            const double ms = clock.nsecsElapsed() / 1e6;
            double sum = 0;
            for (double seconds : plan.durations)
                sum += seconds;
            // A plan that skipped the text or lost its timing is no plan to time.
            if (plan.phonemes.size() < std::size_t(text.size() / 2)
                || std::abs(sum - plan.total_duration) > 1e-6 * plan.total_duration) {
                std::cerr << "bench_throughput: the plan does not cover the text\n";
                return 1;
            }
            if (run == 0)
                std::printf(" %zu", plan.phonemes.size());
            std::printf(" %.3f", ms);
        }
        std::printf("\n");
        return 0;
    }
    if (mode == "bubble" && argc == 4) {
        const QString text = QString::fromUtf8(sample_text(qint64(megabytes(argv[2])), ' '));
        const QFont font(QStringLiteral("Arial"), 11); // as the program's bubble
        std::printf("bubble");
        for (int run = 0; run < std::atoi(argv[3]); ++run) {
            QElapsedTimer clock;
            clock.start();
            const BubbleLayout layout = layout_bubble(font, text, QSize(250, 200));
            const double ms = clock.nsecsElapsed() / 1e6;
            // A layout that shows nothing, or all of it, did not do the work being timed.
            if (!layout.elided || layout.shown.isEmpty()) {
                std::cerr << "bench_throughput: the bubble did not lay out a prefix\n";
                return 1;
            }
            if (run == 0)
                std::printf(" %lld", static_cast<long long>(layout.shown.count(u'\n') + 1));
            std::printf(" %.3f", ms);
        }
        std::printf("\n");
        return 0;
    }
    if (mode == "touch" && argc == 3) {
        const auto bytes = std::size_t(megabytes(argv[2]));
        const std::unique_ptr<char[]> memory(new char[bytes]);
        QElapsedTimer clock;
        clock.start();
        std::memset(memory.get(), 1, bytes);
        // The writes must happen even though nothing reads them.
        asm volatile("" : : "r"(memory.get()) : "memory");
        const double ms = clock.nsecsElapsed() / 1e6;
        std::printf("touch %.3f\n", ms);
        return 0;
    }
    std::cerr << "usage: bench_throughput make-phrases FILE MB | phrases FILE REPEATS"
                 " | lipsync MB REPEATS | bubble MB REPEATS | touch MB\n";
    return 2;
}
