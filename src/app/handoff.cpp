#include "app/handoff.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include <exception>
#include <stdexcept>

void run_on_ui(const std::function<void()> &work)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (app == nullptr)
        throw std::runtime_error("no UI thread to hand work to");
    if (QThread::currentThread() == app->thread()) {
        work();
        return;
    }
    bool ran = false;
    std::exception_ptr failure;
    QMetaObject::invokeMethod(
        app,
        [&] {
            ran = true;
            try {
                work();
            } catch (...) {
                failure = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    // A blocking call also returns when its request is dropped unrun.
    if (!ran)
        throw std::runtime_error("the UI loop has ended");
    if (failure)
        std::rethrow_exception(failure);
}
