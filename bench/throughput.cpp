// bench_throughput make-phrases FILE MEGABYTES   writes a phrase file of about that size
// bench_throughput phrases FILE REPEATS          reads it with load_phrase_file
// bench_throughput pick-check FILE REPEATS       times the look at the phrase file before a
//                                                pick, and a whole pick, on an unchanged file
// bench_throughput make-settings FILE MEGABYTES  writes a settings file of many keys
// bench_throughput settings FILE REPEATS         reads it with read_settings_file, which
//                                                refuses one over 1 MB
// bench_throughput lipsync MEGABYTES REPEATS     plans the mouth for one text of that size
// bench_throughput bubble MEGABYTES REPEATS      plans a text of that size, cut as the program
//                                                cuts it, and breaks its caption into lines
//
// The readings print one line: "phrases LINES PEAK_KB MS...", "pick-check CHECK_US PICK_US",
// "settings read|refused PEAK_KB MS...", "lipsync STEPS MS..." or "bubble LINES MS...", one time
// per repeat. The script compares the phrase reading with `wc -l` on the same file.
#include "behaviour/phrase_source.h"
#include "settings/settings_file.h"
#include "speech/caption.h"
#include "speech/lipsync_plan.h"
#include "speech/text_bound.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QGuiApplication>

#include <cmath>
#include <cstdio>
#include <cstdlib>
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

// Writes a generated file whole; says so when it cannot.
bool write_file(const char *path, const QByteArray &bytes)
{
    QFile file(QString::fromLocal8Bit(path));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size()
        && file.flush())
        return true;
    std::cerr << "bench_throughput: cannot write " << path << '\n';
    return false;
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
        const QByteArray text = sample_text(qint64(megabytes(argv[3])), '\n');
        return write_file(argv[2], text) ? 0 : 1;
    }
    if (mode == "phrases" && argc == 4) {
        const QString path = QString::fromLocal8Bit(argv[2]);
        qsizetype lines = -1;
        std::printf("phrases");
        for (int run = 0; run < std::atoi(argv[3]); ++run) {
            QElapsedTimer clock;
            clock.start();
            const LoadedPhrases loaded = load_phrase_file(path);
            const double ms = clock.nsecsElapsed() / 1e6;
            const QStringList &phrases = loaded.phrases;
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
    if (mode == "pick-check" && argc == 4) {
        const PhraseSource source(QString::fromLocal8Bit(argv[2]), {});
        const int repeats = std::max(1, std::atoi(argv[3]));
        const auto first = source.current();
        QElapsedTimer clock;
        clock.start();
        for (int run = 0; run < repeats; ++run) {
            if (source.current() != first) {
                std::cerr << "bench_throughput: the unchanged file was read again\n";
                return 1;
            }
        }
        const double check_us = clock.nsecsElapsed() / 1e3 / repeats;
        qint64 next = 0;
        const auto draw = [&](qint64 low, qint64 high) { return low + next++ % (high - low + 1); };
        clock.restart();
        for (int run = 0; run < repeats; ++run) {
            if (!source.pick(draw)) {
                std::cerr << "bench_throughput: no phrase picked\n";
                return 1;
            }
        }
        std::printf("pick-check %.3f %.3f\n", check_us, clock.nsecsElapsed() / 1e3 / repeats);
        return 0;
    }
    if (mode == "make-settings" && argc == 4) {
        // One object of many short members, the two intervals last.
        const auto bytes = qint64(megabytes(argv[3]));
        QByteArray text = "{";
        text.reserve(bytes + 100);
        for (int key = 0; text.size() < bytes; ++key)
            text += "\"key" + QByteArray::number(key) + "\": " + QByteArray::number(key % 997)
                + ", ";
        text += "\"min_interval\": 600, \"max_interval\": 600}";
        return write_file(argv[2], text) ? 0 : 1;
    }
    if (mode == "settings" && argc == 4) {
        const QString path = QString::fromLocal8Bit(argv[2]);
        std::printf("settings");
        for (int run = 0; run < std::atoi(argv[3]); ++run) {
            QElapsedTimer clock;
            clock.start();
            QString problem;
            const auto settings = read_settings_file(path, &problem);
            const double ms = clock.nsecsElapsed() / 1e6;
            // Read means both intervals read; refused means one line said why.
            const bool read
                = settings && settings->min_interval == 600 && settings->max_interval == 600;
            if (!read && problem.isEmpty()) {
                std::cerr << "bench_throughput: the settings file was neither read nor refused\n";
                return 1;
            }
            if (run == 0)
                std::printf(" %s %ld", read ? "read" : "refused", peak_rss_kb());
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
            // What a segment's start costs the UI thread: its plan and its caption, for the
            // longest text the speech gate lets through.
            const QString segment = bound_text(text).text;
            const Caption caption
                = make_caption(font, segment, plan_lipsync(segment), QSize(250, 200));
            const double ms = clock.nsecsElapsed() / 1e6;
            // A caption that does not scroll did not do the work being timed.
            if (caption.lines.size() <= caption.rows
                || caption.first_line.size() < std::size_t(segment.size() / 2)) {
                std::cerr << "bench_throughput: the caption does not cover the text\n";
                return 1;
            }
            if (run == 0)
                std::printf(" %lld", static_cast<long long>(caption.lines.size()));
            std::printf(" %.3f", ms);
        }
        std::printf("\n");
        return 0;
    }
    std::cerr << "usage: bench_throughput make-phrases FILE MB | phrases FILE REPEATS"
                 " | pick-check FILE REPEATS | make-settings FILE MB"
                 " | settings FILE REPEATS | lipsync MB REPEATS | bubble MB REPEATS\n";
    return 2;
}
