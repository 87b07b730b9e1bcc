#include "base/handoff.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <exception>
#include <mutex>
#include <stdexcept>

namespace {

// Debian's Qt orders the hand-over out of the thread checker's sight, so it also passes this mutex.
std::mutex passing;
void pass()
{
    std::lock_guard lock(passing);
}

} // namespace

void run_on_ui(const std::function<void()> &work)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (app == nullptr)
        throw std::runtime_error("no application to hand UI work to");
    if (QThread::currentThread() == app->thread()) {
        work();
        return;
    }
    // An exception must not cross the UI loop: it is carried back to the caller.
    std::exception_ptr failure;
    pass();
    QMetaObject::invokeMethod(
        app,
        [&] {
            pass();
            try {
                work();
            } catch (...) {
                failure = std::current_exception();
            }
            pass();
        },
        Qt::BlockingQueuedConnection);
    pass();
    if (failure)
        std::rethrow_exception(failure);
}
