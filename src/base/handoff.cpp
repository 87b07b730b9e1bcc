#include "base/handoff.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <exception>
#include <stdexcept>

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
    QMetaObject::invokeMethod(
        app,
        [&] {
            try {
                work();
            } catch (...) {
                failure = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (failure)
        std::rethrow_exception(failure);
}
