#pragma once

#include <functional>

// Runs work on the UI thread, at once when called there, otherwise queued behind earlier requests
// while the caller waits (for good once the UI loop has ended); what the work throws reaches the
// caller. Never call it while holding a lock the UI thread may take.
void run_on_ui(const std::function<void()> &work);
