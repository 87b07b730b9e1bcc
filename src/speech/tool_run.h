#pragma once

#include "speech/speech_command.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QString>

#include <chrono>
#include <optional>

// How long a tool may run, and how long it has to end after SIGTERM before it is killed.
struct ToolLimits
{
    std::chrono::milliseconds run_limit;
    std::chrono::milliseconds grace { std::chrono::seconds(2) };
};

// 20 seconds, or three times the segment's planned mouth time when that is longer.
std::chrono::milliseconds tool_time_limit(double planned_seconds);

// One run in a process group of its own, so that whatever the tool starts is signalled with it; on
// Linux coreutils' timeout leads the group, stopping the tool at its limit however we end.
class ToolRun
{
public:
    // With read_output, process() reads the tool's output; else it shares ours, as stderr does.
    ToolRun(const SpeechCommand &command, const ToolLimits &limits, bool read_output = false);
    ~ToolRun(); // a run started and not finished is stopped at once

    // The line for error.log when the tool cannot be started (missing, not executable, a NUL).
    std::optional<QString> start();

    // Waits for the tool to exit, or with stop_now stops it at once; past the limit its group gets
    // SIGTERM, then SIGKILL after the grace, as does what an exited tool left. Returns a line for
    // error.log when it was stopped, or ended on a signal or with a non-zero status.
    std::optional<QString> finish(bool stop_now = false);

    QProcess &process() { return tool; }
    int ms_left() const; // of the run's limit, for QProcess's waits

private:
    SpeechCommand command;
    ToolLimits limits;
    QProcess tool;
    QDeadlineTimer limit;
    qint64 group = 0;
};

std::optional<QString> run_and_wait(const SpeechCommand &command, const ToolLimits &limits);

// Kills the group of every run sent SIGTERM and not yet ended, none within its limit. Any thread.
void end_given_up_tools();
