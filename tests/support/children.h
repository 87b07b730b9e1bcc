#pragma once

// Telling when the processes a test started, and those they started in turn, are gone.

#include "speech/tool_reaper.h"

#include <cerrno>
#include <dirent.h>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

// Makes orphans come to this process instead of the system's first one, so that a process left
// behind by a run is still seen, and its end is known at once. True when it could.
inline bool adopt_orphans()
{
    return ::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
}

// Every process that has ended among this process's children, adopted orphans included.
inline std::set<pid_t> &reaped_children()
{
    static std::set<pid_t> reaped;
    return reaped;
}

// This process's children, adopted orphans and those that have ended but are not reaped
// included: each thread's, as the system lists them. Nothing when the system lists none, not
// even the main thread's.
inline std::optional<std::set<pid_t>> children()
{
    const auto list = [](const std::string &task) {
        return std::ifstream("/proc/self/task/" + task + "/children");
    };
    if (!list(std::to_string(::getpid())).is_open())
        return std::nullopt;
    std::set<pid_t> found;
    DIR *tasks = ::opendir("/proc/self/task");
    if (tasks == nullptr)
        return std::nullopt;
    while (const dirent *task = ::readdir(tasks)) {
        if (task->d_name[0] == '.')
            continue;
        std::ifstream pids = list(task->d_name); // none for a thread that has ended
        for (pid_t pid = 0; pids >> pid;)
            found.insert(pid);
    }
    ::closedir(tasks);
    return found;
}

// True when every child, adopted ones included, has ended; reaps those that have. This
// process's own reaper is left out, and never reaped here: it lives as long as the process.
inline bool no_child_left()
{
    const auto listed = children();
    if (!listed)
        return false; // no way to tell
    const pid_t reaper = tool_reaper_pid();
    bool left = false;
    for (const pid_t pid : *listed) {
        if (pid == reaper)
            continue;
        if (::waitpid(pid, nullptr, WNOHANG) == pid)
            reaped_children().insert(pid);
        else
            left = true;
    }
    return !left;
}

// Whether a child, or an adopted orphan, has ended.
inline bool gone(pid_t pid)
{
    no_child_left();
    return reaped_children().count(pid) > 0;
}
