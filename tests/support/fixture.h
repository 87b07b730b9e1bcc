#pragma once

#include "app/services.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// The nine image files, in load order.
extern const QStringList IMAGE_FILES;

// A resource folder in a temporary directory holding the nine images (small, each of its own
// colour) and, when given, a phrase file.
class ResourceFolder
{
public:
    explicit ResourceFolder(std::optional<QByteArray> phrases = std::nullopt);
    QString path() const { return dir.path(); }
    QString file(const QString &relative) const { return dir.filePath(relative); }
    void write(const QString &relative, const QByteArray &bytes) const;
    void remove(const QString &relative) const;

private:
    QTemporaryDir dir;
};

// Runs body in a child process whose temporary folder (TMPDIR) is a fresh one of its own, and
// removes that folder, with whatever is in it, once the child has ended: a test that ends its
// process at once, running no destructor (end_process, as the program does), leaves nothing
// behind. Returns the child's exit status, or 128 and the signal's number.
int in_own_temporary_folder(const std::function<int()> &body);

// A made-up voice for an espeak-ng command: 0.04 s a character of the text at 175 words a minute,
// lengthening with the time per word, plus 0.03 s a unit of word gap for each space.
double fake_voice_seconds(const SpeechCommand &command);

// Stands in for the world outside the application and records what it was asked to do.
// Shared by pointer with the services it makes, so it outlives every task that uses it.
class FakeWorld : public std::enable_shared_from_this<FakeWorld>
{
public:
    static std::shared_ptr<FakeWorld> create() { return std::make_shared<FakeWorld>(); }

    // Services that record instead of acting; no greeting or chatter task unless asked.
    Services services(const QString &base_dir, bool start_tasks = false);

    // Every pause asked for, the speech task's sleeps and the chatter's waits, in order.
    std::vector<double> sleeps() const;
    QStringList spoken_texts() const; // the last argument of every speech command
    std::vector<SpeechCommand> commands() const;
    // The time limit each speech tool run was given.
    std::vector<std::chrono::milliseconds> time_limits() const;

    // While held, the speech tool does not return.
    void hold_speech();
    void release_speech();
    // What the speech tool reports as its failure, if anything.
    void fail_speech_with(const QString &message);

    // The voice a measuring run reports: by default its length follows the speed and gap of the
    // command (fake_voice_seconds); a failure, once set, is reported instead.
    void fail_measuring_with(const QString &message);
    std::vector<SpeechCommand> measured() const; // every command whose voice was measured
    std::atomic<bool> measured_on_ui_thread { false };

    // The fake steady clock, in seconds. Pauses pass on it at once, unless time is held: then
    // they last until pass_time has moved the clock past their end (or, for the chatter's
    // wait, until it is woken).
    double elapsed() const;
    void hold_time();
    void pass_time(double seconds);
    void release_time();
    // The fake clock's time at each run of the speech tool.
    std::vector<double> speech_times() const;

    // Random draws: whole numbers return `next_int` clamped to the range; reals `next_real`.
    std::atomic<qint64> next_int { 0 };
    std::atomic<double> next_real { 0.0 };
    std::atomic<int> int_draws { 0 };
    QDateTime clock = QDateTime(QDate(2026, 1, 1), QTime(15, 7));

private:
    mutable std::mutex lock;
    std::condition_variable released;
    bool held = false;
    std::optional<QString> failure;
    std::optional<QString> measuring_failure;
    std::vector<SpeechCommand> measured_commands;
    std::vector<double> slept;
    std::condition_variable time_moved;
    bool time_held = false;
    double clock_seconds = 0;
    std::vector<double> spoken_at;
    std::vector<SpeechCommand> ran;
    std::vector<std::chrono::milliseconds> limits;
};
