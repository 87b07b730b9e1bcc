#include "base/handoff.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>

#include <condition_variable>
#include <deque>
#include <exception>
#include <fcntl.h>
#include <mutex>
#include <stdexcept>
#include <unistd.h>

// Requests travel through a queue under a standard mutex, and a byte on a pipe wakes the UI
// loop. Every piece of shared data is guarded by the mutex, so thread checkers see each
// hand-over without having to look inside the toolkit.
namespace {

struct Request
{
    const std::function<void()> *work = nullptr;
    std::exception_ptr failure;
    bool done = false;
};

std::mutex queue_lock;
std::condition_variable request_done;
std::deque<Request *> queue;
int wake_write = -1;
int wake_read = -1;

void drain()
{
    char buffer[64];
    while (::read(wake_read, buffer, sizeof buffer) > 0) { }
    for (;;) {
        Request *request = nullptr;
        {
            std::lock_guard lock(queue_lock);
            if (queue.empty())
                return;
            request = queue.front();
            queue.pop_front();
        }
        std::exception_ptr failure;
        try {
            (*request->work)();
        } catch (...) {
            failure = std::current_exception();
        }
        // Handed over under the lock and not kept here: the caller is the exception's only
        // owner from now on.
        std::lock_guard lock(queue_lock);
        request->failure = std::move(failure);
        request->done = true;
        request_done.notify_all();
    }
}

bool on_ui_thread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

} // namespace

void install_ui_handoff()
{
    if (wake_read >= 0)
        return;
    int ends[2];
    if (::pipe(ends) != 0)
        throw std::runtime_error("cannot create the UI hand-off's pipe");
    for (int end : ends) {
        ::fcntl(end, F_SETFL, ::fcntl(end, F_GETFL) | O_NONBLOCK);
        ::fcntl(end, F_SETFD, FD_CLOEXEC);
    }
    wake_read = ends[0];
    auto *notifier = new QSocketNotifier(wake_read, QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] { drain(); });
    std::lock_guard lock(queue_lock);
    wake_write = ends[1];
}

void run_on_ui(const std::function<void()> &work)
{
    if (on_ui_thread()) {
        work();
        return;
    }
    Request request;
    request.work = &work;
    int wake = -1;
    {
        std::lock_guard lock(queue_lock);
        if (wake_write < 0)
            throw std::runtime_error("the UI hand-off is not installed");
        queue.push_back(&request);
        wake = wake_write;
    }
    // A full pipe already holds a wake-up, so a failed write loses nothing.
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(wake, &byte, 1);
    std::unique_lock lock(queue_lock);
    request_done.wait(lock, [&] { return request.done; });
    if (request.failure)
        std::rethrow_exception(request.failure);
}
