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

// What the application needs from the world outside it. The shipped program uses system();
// tests pass recorders and fakes so that pauses are recorded instead of slept.
struct Services
{
    // The folder holding the phrase file, the settings file and the images.
    QString base_dir;
    // Where the settings file and error.log are.
    DataPlaces places;
    // Where the main window's place is kept between runs; empty: it is neither kept nor restored.
    QString window_place_file;
    // Runs the speech tool and waits for it, stopping it once it has run for the time limit;
    // a line for error.log when it could not be run, failed or was stopped.
    std::function<std::optional<QString>(const SpeechCommand &, std::chrono::milliseconds)>
        run_speech_tool;
    // Measures how long the voice of a speech command lasts by running it silently, within the
    // bounds: the seconds, or a line for error.log, or neither when the tool cannot start.
    std::function<VoiceLength(const SpeechCommand &, const MeasureBounds &)> measure_voice;
    // How the speech task sleeps, in seconds.
    std::function<void(double)> sleep;
    // How the chatter waits out its pause: until that many seconds have passed, or until
    // `woken` holds after `wake` has been signalled, whichever comes first. Called with `lock`
    // held, which is released while waiting and held again on return. Returns whether woken.
    std::function<bool(std::unique_lock<std::mutex> &lock, std::condition_variable &wake,
        double seconds, const std::function<bool()> &woken)>
        wait;
    // A whole number drawn uniformly from low to high, both included. Safe on any thread.
    std::function<qint64(qint64, qint64)> random_int;
    // A real number drawn uniformly from [0, 1). Safe on any thread.
    std::function<double()> random_real;
    // The local time.
    std::function<QDateTime()> now;
    // Seconds on a clock that only moves forward, whatever is done to the local time: what
    // utterances are timed by.
    std::function<double()> steady_seconds;
    // Whether construction starts the greeting and the chatter tasks.
    bool start_tasks = true;
    // Whether the program follows the desktop once its window shows (the sources of quiet
    // and the tray icon).
    bool follow_desktop = true;

    // The real ones; base_dir is the folder of the program's resources, places are chosen for
    // the user running it.
    static Services system();
};
