#pragma once

#include <sys/prctl.h>

// Makes orphans come to this process instead of the system's first one, so that a process left
// behind by a run is still seen, and its end is known at once. True when it could.
inline bool adopt_orphans()
{
    return ::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
}
