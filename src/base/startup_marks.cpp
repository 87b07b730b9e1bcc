/*
 * Prints milestones timed by a clock that wall-clock changes do not move.
 */
#include "base/startup_marks.h"

#ifdef DORVEL_STARTUP_MARKS

#include <cstdio>
#include <ctime>

void startup_mark(const char *milestone)
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // 12 s and 345678900 ns print as 12345.679.
    std::fprintf(
        stderr, "mark %s %.3f\n", milestone, double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6);
}

#endif
