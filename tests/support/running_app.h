#pragma once

#include "app/jolking_dorvel.h"
#include "support/fixture.h"
#include "support/inside.h"

#include <QCoreApplication>
#include <QTest>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

// Runs work on a background task of its own, as the greeting and the chatter run, keeping the
// UI loop going while the task waits for its hand-offs; returns when the work is done.
inline void run_as_task(const std::function<void()> &work)
{
    std::atomic<bool> done { false };
    std::thread task([&] {
        work();
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    task.join();
}

// Calls say from a background task, as the greeting and the chatter do.
inline void say_from_task(JolkingDorvel &app, const QString &text)
{
    run_as_task([&] { app.say(text); });
}

// Keeps the UI loop running until the speech gate is open again.
inline bool wait_until_quiet(const JolkingDorvel &app, int timeout_ms = 5000)
{
    return QTest::qWaitFor([&] { return !app.is_speaking(); }, timeout_ms);
}

// An application built on a resource folder and a fake world, with no background tasks.
struct RunningApp
{
    explicit RunningApp(std::optional<QByteArray> phrases = std::nullopt,
        const std::function<void(Services &)> &adjust = {})
        : folder(std::move(phrases))
        , world(FakeWorld::create())
    {
        Services services = world->services(folder.path());
        if (adjust)
            adjust(services);
        app = std::make_unique<JolkingDorvel>(std::move(services));
    }
    ~RunningApp()
    {
        // No speech task may outlive the object it works on.
        world->release_speech();
        world->release_time();
        wait_until_quiet(*app);
    }
    JolkingDorvel *operator->() const { return app.get(); }
    JolkingDorvel &operator*() const { return *app; }

    ResourceFolder folder;
    std::shared_ptr<FakeWorld> world;
    std::unique_ptr<JolkingDorvel> app;
};
