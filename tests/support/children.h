#pragma once

// Telling when the processes a test started, and those they started in turn, are gone.

#include <cerrno>
#include <set>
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

// True when every child, adopted ones included, has ended; reaps those that have.
inline bool no_child_left()
{
    for (;;) {
        const pid_t pid = ::waitpid(-1, nullptr, WNOHANG);
        if (pid <= 0)
            return pid == -1 && errno == ECHILD;
        reaped_children().insert(pid);
    }
}

// Whether a child, or an adopted orphan, has ended.
inline bool gone(pid_t pid)
{
    no_child_left();
    return reaped_children().count(pid) > 0;
}
