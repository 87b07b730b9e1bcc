#pragma once

#include <QString>

#include <exception>
#include <utility>

QString system_message(int error);

// Reports a failure that escaped a UI handler or a background task on standard error.
void report_failure(const char *where, const std::exception_ptr &failure);

// Runs f, reporting whatever it throws: every slot, timer callback and thread body goes through it.
template <typename F> void guarded(const char *where, F &&f) noexcept
{
    try {
        std::forward<F>(f)();
    } catch (...) {
        report_failure(where, std::current_exception());
    }
}

// Flushes and ends the process, running no destructor an abandoned task may still be using.
[[noreturn]] void end_process(int status);
