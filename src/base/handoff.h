#pragma once

#include <functional>

// Runs work on the UI thread and returns once it has run. On the UI thread itself the work runs
// at once; from any other thread it is queued behind earlier requests and the caller waits.
// Requests made before the UI loop starts run as soon as it does; once the loop has ended they
// are never run and their callers wait for good (the program is ending). An exception thrown
// by the work reaches the caller. Never call it while holding a lock the UI thread may take.
void run_on_ui(const std::function<void()> &work);
