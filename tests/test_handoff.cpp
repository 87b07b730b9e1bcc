// The UI hand-off, checked around the UI loop's own life: requests made before the loop runs
// and after it has ended, requests from several tasks, work done directly on the UI thread, and
// failures.
#include "base/failure.h"
#include "base/handoff.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

int failures = 0;

void check(bool ok, const char *what)
{
    std::printf("%s: %s\n", ok ? "PASS" : "FAIL", what);
    if (!ok)
        ++failures;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QThread *ui = QThread::currentThread();

    // On the UI thread the work runs at once, without waiting for the loop.
    bool direct = false;
    run_on_ui([&] { direct = true; });
    check(direct, "work on the UI thread runs at once");

    // Requests made before the loop starts wait, then run on the UI thread in order.
    std::vector<int> order;
    std::atomic<bool> early_done { false };
    bool on_ui = true;
    std::thread early([&] {
        for (int i = 0; i < 3; ++i)
            run_on_ui([&, i] {
                order.push_back(i);
                on_ui = on_ui && QThread::currentThread() == ui;
            });
        early_done = true;
    });
    QThread::msleep(100);
    check(!early_done && order.empty(), "a request made before the loop waits for it");

    std::string passed_on;
    std::atomic<bool> failing_done { false };
    std::thread failing([&] {
        try {
            run_on_ui([] { throw std::runtime_error("no window"); });
        } catch (const std::exception &error) {
            passed_on = error.what();
        }
        failing_done = true;
    });

    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (early_done && failing_done)
            QCoreApplication::quit();
    });
    poll.start(10);
    QTimer::singleShot(10000, &app, [] { QCoreApplication::exit(2); });
    const int status = app.exec();
    early.join();
    failing.join();

    check(status == 0, "the loop ran the waiting requests");
    check(order == std::vector<int> { 0, 1, 2 }, "requests run in the order made");
    check(on_ui, "requests run on the UI thread");
    check(passed_on == "no window", "a failure in the work reaches the task");

    // Once the loop has ended, a request is never run: its task waits for good.
    std::atomic<bool> late_ran { false };
    std::thread([&] { run_on_ui([&] { late_ran = true; }); }).detach();
    QThread::msleep(100);
    check(!late_ran, "a request made after the loop has ended is not run");

    std::printf("%d passed, %d failed\n", 6 - failures, failures);
    // The waiting task is abandoned, as the program abandons its tasks.
    end_process(failures == 0 ? 0 : 1);
}
