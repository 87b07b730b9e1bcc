#pragma once

#include "app/services.h"

#include <QDateTime>

// Services for a benchmark that builds the application object: no tasks, a speech tool that
// returns at once, a voice that cannot be measured (the default pace), no real pauses, the lowest
// of every random draw.
inline Services stand_in_services(const QString &base_dir)
{
    Services services;
    services.base_dir = base_dir;
    services.start_tasks = false;
    services.follow_desktop = false;
    services.run_speech_tool
        = [](const SpeechCommand &, std::chrono::milliseconds) -> std::optional<QString> {
        return {};
    };
    services.measure_voice
        = [](const SpeechCommand &, const MeasureBounds &) { return VoiceLength {}; };
    services.sleep = [](double) {};
    services.wait = [](std::unique_lock<std::mutex> &, std::condition_variable &, double,
                        const std::function<bool()> &woken) { return woken(); };
    services.random_int = [](qint64 low, qint64) { return low; };
    services.random_real = [] { return 0.0; };
    services.now = [] { return QDateTime::currentDateTime(); };
    services.steady_seconds = [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    return services;
}
