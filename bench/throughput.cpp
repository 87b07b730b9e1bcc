// bench_throughput make-phrases FILE MEGABYTES   writes a phrase file of about that size
// bench_throughput phrases FILE REPEATS          reads it with load_phrase_file
// bench_throughput read-way FILE WAY             brings it into memory one way and checks it
//                                                as UTF-8: WAY is read, read-hugepage or pieces
// bench_throughput pick-check FILE REPEATS       times the look at the phrase file before a
//                                                pick, and a whole pick, on an unchanged file
// bench_throughput make-settings FILE MEGABYTES  writes a settings file of many keys
// bench_throughput settings FILE REPEATS         reads it with read_settings_file
// bench_throughput lipsync MEGABYTES REPEATS     plans the mouth for one text of that size
// bench_throughput bubble MEGABYTES REPEATS      plans a text of that size, cut as the program
//                                                cuts it, and breaks its caption into lines
// bench_throughput touch MEGABYTES               writes once to that much fresh memory
//
// The readings print one line: "phrases LINES PEAK_KB MS...", "read-way WAY PEAK_KB MS",
// "pick-check CHECK_US PICK_US", "settings PEAK_KB MS...", "lipsync STEPS MS...", "bubble LINES
// MS..." or "touch MS", one time per repeat. The script compares the phrase reading with `wc -l` on
// the same file; "touch" tells what first use of memory costs on the machine, which bounds any
// reader that has to hold what it read.
#include "behaviour/phrase_file.h"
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
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <iostream>
#include <memory>
#include <simdjson.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Reads a whole file into memory of the given kind; false when it cannot.
bool read_into(int fd, char *memory, std::size_t size)
{
    for (std::size_t done = 0; done < size;) {
        const ssize_t got = ::read(fd, memory + done, size - done);
        if (got <= 0)
            return false;
        done += std::size_t(got);
    }
    return true;
}

// The ways a reader can hold a file's bytes, each followed by the one pass that checks them as
// UTF-8 (which touches every page): plain heap memory, memory the kernel is asked to back with
// 2 MB pages, or one buffer of 256 KiB read again and again, each piece cut after its last line
// feed (the way load_phrase_file takes for a large file).
bool read_one_way(const char *path, const QByteArray &way)
{
    const int fd = ::open(path, O_RDONLY);
    if (fd < 0)
        return false;
    const auto size = std::size_t(::lseek(fd, 0, SEEK_END));
    ::lseek(fd, 0, SEEK_SET);
    bool ok = false;
    if (way == "read") {
        const std::unique_ptr<char[]> memory(new char[size]);
        ok = read_into(fd, memory.get(), size) && simdjson::validate_utf8(memory.get(), size);
    } else if (way == "read-hugepage") {
        constexpr std::size_t huge = std::size_t(2) << 20;
        const std::size_t capacity = (size + huge - 1) / huge * huge;
        void *memory = std::aligned_alloc(huge, capacity);
        if (memory) {
            madvise(memory, capacity, MADV_HUGEPAGE);
            ok = read_into(fd, static_cast<char *>(memory), size)
                && simdjson::validate_utf8(static_cast<char *>(memory), size);
            std::free(memory);
        }
    } else if (way == "pieces") {
        constexpr std::size_t piece = std::size_t(256) << 10;
        const std::unique_ptr<char[]> memory(new char[piece]);
        std::size_t held = 0;
        ok = true;
        for (ssize_t got; ok && (got = ::read(fd, memory.get() + held, piece - held)) > 0;) {
            held += std::size_t(got);
            std::size_t cut = held;
            while (cut > 0 && memory[cut - 1] != '\n')
                --cut;
            if (cut == 0)
                cut = held;
            ok = simdjson::validate_utf8(memory.get(), cut);
            std::memmove(memory.get(), memory.get() + cut, held - cut);
            held -= cut;
        }
        ok = ok && simdjson::validate_utf8(memory.get(), held);
    }
    ::close(fd);
    return ok;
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
            const PhraseStore &phrases = loaded.phrases;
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
        // The file is dated an hour back, as one left alone since it was edited: a file modified
        // in the last two seconds is read again at every pick, by design.
        timespec times[2] {};
        clock_gettime(CLOCK_REALTIME, &times[0]);
        times[0].tv_sec -= 3600;
        times[1] = times[0];
        if (utimensat(AT_FDCWD, argv[2], times, 0) != 0) {
            std::cerr << "bench_throughput: cannot date " << argv[2] << '\n';
            return 1;
        }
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
    if (mode == "read-way" && argc == 4) {
        QElapsedTimer clock;
        clock.start();
        if (!read_one_way(argv[2], argv[3])) {
            std::cerr << "bench_throughput: cannot read " << argv[2] << " as " << argv[3] << '\n';
            return 1;
        }
        std::printf("read-way %s %ld %.3f\n", argv[3], peak_rss_kb(), clock.nsecsElapsed() / 1e6);
        return 0;
    }
    if (mode == "make-settings" && argc == 4) {
        // One object of many short members, the two intervals last, so that the file counts
        // only when every member before them was read.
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
            const auto settings = read_settings_file(path);
            const double ms = clock.nsecsElapsed() / 1e6;
            if (!settings || settings->min_interval != 600 || settings->max_interval != 600) {
                std::cerr << "bench_throughput: the settings file was not read\n";
                return 1;
            }
            if (run == 0)
                std::printf(" %ld", peak_rss_kb());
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
                 " | read-way FILE read|read-hugepage|pieces | pick-check FILE REPEATS"
                 " | make-settings FILE MB"
                 " | settings FILE REPEATS | lipsync MB REPEATS | bubble MB REPEATS | touch MB\n";
    return 2;
}
