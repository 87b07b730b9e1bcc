#pragma once

#include "speech/speech_command.h"

#include <QString>

#include <chrono>
#include <optional>

// How long a speech tool may run before it is stopped, and how long it is given to end after
// the polite request before it is killed.
struct ToolLimits
{
    std::chrono::milliseconds run_limit;
    std::chrono::milliseconds grace { std::chrono::seconds(2) };
};

// The longest a segment's speech tool may run: 20 seconds, or three times the segment's planned
// mouth time when that is longer.
std::chrono::milliseconds tool_time_limit(double planned_seconds);

// Starts the program and waits for it to exit; it shares this program's standard output and
// error. A run that outlasts limits.run_limit is sent SIGTERM, then SIGKILL once limits.grace
// has passed, and is always reaped. Returns one line for error.log when something went wrong:
// the tool could not be started or waited for (an argument holding a NUL included), it was
// stopped, or it ended on a signal or with a non-zero status.
std::optional<QString> run_and_wait(const SpeechCommand &command, const ToolLimits &limits);

// Kills every run that has been sent SIGTERM and has not ended yet, so that none outlives the
// program. A tool that is still speaking within its limit is left alone. Safe on any thread.
void end_given_up_tools();
