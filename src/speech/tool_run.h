#pragma once

#include "speech/speech_command.h"

#include <QString>

#include <chrono>
#include <optional>
#include <spawn.h>
#include <sys/types.h>
#include <variant>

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

// A tool started by start_tool: the leader of a process group of its own, so that whatever it
// starts in turn is signalled with it. The reaper (speech/tool_reaper.h) watches the group until
// the run has been waited for: should the program end while the tool runs, the tool may finish,
// but its whole group is ended once the run's limit has passed since the start.
struct StartedTool
{
    pid_t pid = -1; // also the id of its process group
    std::chrono::steady_clock::time_point started;
    int exit_fd = -1; // readable once the tool has exited, where the system has one
};

// Starts the program in a process group of its own, watched by the reaper (started first if
// this process has none). It shares this program's standard output and error unless `actions`
// say otherwise. Returns the line for error.log when the tool cannot be started, or the reaper
// cannot be told of it (an argument holding a NUL included).
std::variant<StartedTool, QString> start_tool(const SpeechCommand &command,
    std::chrono::milliseconds run_limit, const posix_spawn_file_actions_t *actions = nullptr);

// Waits for a started tool to exit. A run that outlasts limits.run_limit is sent SIGTERM, then
// SIGKILL once limits.grace has passed; a run that was stopped has its whole group killed before
// the tool is reaped, and the tool is always reaped. A run ends with its group: whatever a tool
// that exited left in it (a wrapper's child) is sent SIGTERM, then SIGKILL once limits.grace has
// passed; then the reaper forgets the group. Returns one line for error.log when something went
// wrong: the tool could not be waited for, it was stopped, or it ended on a signal or with a
// non-zero status.
std::optional<QString> wait_for_tool(
    const StartedTool &tool, const QString &program, const ToolLimits &limits);

// start_tool, then wait_for_tool.
std::optional<QString> run_and_wait(const SpeechCommand &command, const ToolLimits &limits);

// Kills the group of every run that has been sent SIGTERM and has not ended yet, so that none
// outlives the program. A tool that is still speaking within its limit is left alone: the reaper
// ends it at its limit if the program has gone by then. Safe on any thread.
void end_given_up_tools();
