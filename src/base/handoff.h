#pragma once

#include <functional>

// Runs work on the UI thread, at once there, else queued while the caller waits (for good once the
// loop has ended); what it throws reaches the caller. Never call it holding a lock the UI may take.
void run_on_ui(const std::function<void()> &work);
