#pragma once

#include "app/data_places.h"
#include "speech/speech_command.h"
#include "speech/voice_measure.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

// What the application needs from the world outside it: system()'s, or a test's fakes.
struct Services
{
    QString base_dir; // the folder of the phrase file, the settings file and the images
    DataPlaces places;
    // Where the main window's place and the user's voice are kept; empty: neither kept nor read.
    QString window_place_file;
    QString voice_file;
    // Runs the speech tool within the limit; a line for error.log if it failed or was stopped.
    std::function<std::optional<QString>(const SpeechCommand &, std::chrono::milliseconds)>
        run_speech_tool;
    // How long the voice of a speech command lasts (voice_measure.h).
    std::function<VoiceLength(const SpeechCommand &, const MeasureBounds &)> measure_voice;
    std::function<void(double)> sleep; // the speech task's pauses, in seconds
    // The chatter's pause: seconds, or until `woken` holds once `wake` is signalled; whether woken.
    std::function<bool(std::unique_lock<std::mutex> &lock, std::condition_variable &wake,
        double seconds, const std::function<bool()> &woken)>
        wait;
    // Draws safe on any thread: a whole number from low to high, both included; a real in [0, 1).
    std::function<qint64(qint64, qint64)> random_int;
    std::function<double()> random_real;
    std::function<QDateTime()> now; // the local time
    // Seconds on a clock that only moves forward, whatever is done to the local time.
    std::function<double()> steady_seconds;
    bool start_tasks = true; // construction starts the greeting and the chatter tasks
    bool follow_desktop = true; // once shown, follow the sources of quiet and show the tray icon

    static Services system();
};
