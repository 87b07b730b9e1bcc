#pragma once

#include <functional>

class QObject;

// When the process is asked to end by SIGTERM, SIGINT or SIGHUP, runs last_words on the UI
// thread (through the event loop of context's thread), then ends the process by that same
// signal, as it would have ended without. A second such signal, or one arriving in a forked
// child before it runs its program, ends the process at once. Call once, on the UI thread.
void on_end_signals(QObject *context, std::function<void()> last_words);
