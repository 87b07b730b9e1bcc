#pragma once

// The reaper: one small process for the program's life that ends the process group of every
// speech tool still running at its run's limit, should the program end in any way while it
// runs (Quit, a signal, SIGKILL, a lost display). While the program lives it only listens.

#include <chrono>
#include <functional>
#include <sys/types.h>

// Starts this process's reaper, unless it has one of its own already. A connection inherited
// from the process this one was forked from is closed, never used: the forked copy's tools get
// a reaper of its own. Call it first in main, while the program has one thread; should it fail
// there, the next run tries again. True when a reaper runs.
bool start_tool_reaper();

// The pid of this process's own reaper, or -1: a long-lived child of this process.
pid_t tool_reaper_pid();

// The errors of a start under the reaper's watch: the spawn's, and the reaper's when it could
// not be told of the tool (errno values, 0 for none).
struct WatchedStart
{
    int spawn_error = 0;
    int reaper_error = 0;
};

// Runs spawn, which starts a tool in a process group of its own and sets group, returning 0 or
// an errno, and has the reaper watch that group until run_limit has passed since started. No
// other run spawns meanwhile, so no tool inherits the reaper's connection while it is being set
// up. A reaper that has gone is replaced once; when no reaper can be told, reaper_error says
// why and the tool is the caller's to end at once.
WatchedStart spawn_watched(const std::function<int(pid_t &)> &spawn, pid_t &group,
    std::chrono::steady_clock::time_point started, std::chrono::milliseconds run_limit);

// Tells the reaper that the group's run was waited for and the group has ended.
void forget_tool_group(pid_t group);
