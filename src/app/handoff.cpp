#include "app/handoff.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <stdexcept>

// Requests travel through a queue under a standard mutex, and a queued call wakes the UI loop to
// run them. The queued call carries nothing: every piece of shared data is guarded by the mutex,
// so thread checkers see each hand-over without having to look inside the toolkit.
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
bool installed = false; // guarded by queue_lock

void drain()
{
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
    std::lock_guard lock(queue_lock);
    installed = true;
}

void run_on_ui(const std::function<void()> &work)
{
    if (on_ui_thread()) {
        work();
        return;
    }
    Request request;
    request.work = &work;
    {
        std::lock_guard lock(queue_lock);
        if (!installed)
            throw std::runtime_error("the UI hand-off is not installed");
        queue.push_back(&request);
    }
    // One queued call per request; a call that finds the queue already drained does nothing.
    QMetaObject::invokeMethod(QCoreApplication::instance(), drain, Qt::QueuedConnection);
    std::unique_lock lock(queue_lock);
    request_done.wait(lock, [&] { return request.done; });
    if (request.failure)
        std::rethrow_exception(request.failure);
}
