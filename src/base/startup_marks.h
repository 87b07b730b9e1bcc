#pragma once

// Milestones on the way to the first frame. A build made for the start-up account
// (bench/startup_account.sh, configured with DORVEL_STARTUP_MARKS) prints each on standard
// error as "mark NAME MS", MS being the monotonic clock in milliseconds; the shipped program
// has no trace of them.
#ifdef DORVEL_STARTUP_MARKS
void startup_mark(const char *milestone);
#else
inline void startup_mark(const char *) { }
#endif
