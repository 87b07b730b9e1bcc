#pragma once

// Telling when the processes a test started, and those they started in turn, are gone.

#include <cerrno>
#include <csignal>
#include <set>
#include <sys/wait.h>

#ifdef __linux__
#include "support/children_linux.h"
#else
// Elsewhere orphans go to the system's first process, which reaps them: gone() sees them go.
inline bool adopt_orphans()
{
    return true;
}
#endif

// Every process that has ended among this process's children, adopted orphans included.
inline std::set<pid_t> &reaped_children()
{
    static std::set<pid_t> reaped;
    return reaped;
}

// True when every child, adopted ones included, has ended; reaps those that have. Only while no
// QProcess of the test runs: its child would be reaped here.
inline bool no_child_left()
{
    for (;;) {
        const pid_t pid = ::waitpid(-1, nullptr, WNOHANG);
        if (pid <= 0)
            return pid < 0 && errno == ECHILD;
        reaped_children().insert(pid);
    }
}

// Whether a child, an adopted orphan, or a process that went elsewhere has ended.
inline bool gone(pid_t pid)
{
    no_child_left();
    return reaped_children().count(pid) > 0 || ::kill(pid, 0) != 0;
}
