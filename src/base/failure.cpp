/*
 * Turns error numbers and caught exceptions into readable text, and ends the process without
 * unwinding.
 */
#include "base/failure.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

QString system_message(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

void report_failure(const char *where, const std::exception_ptr &failure)
{
    // Rethrown to get at its type; failure must not be null, which std::rethrow_exception does not
    // allow.
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        std::cerr << "Jolking Dorvel: " << where << ": " << error.what() << std::endl;
    } catch (...) {
        std::cerr << "Jolking Dorvel: " << where << ": unknown failure" << std::endl;
    }
}

void end_process(int status)
{
    std::fflush(nullptr); // std::cout and std::cerr write through C's streams
    std::_Exit(status);
}
