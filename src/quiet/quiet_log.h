#pragma once

#include <QLoggingCategory>

// What the desktop's sources of quiet are doing: which are followed, which cannot be, and what
// their services answered. Silent unless asked for, as in
// QT_LOGGING_RULES="jolking.quiet=true": info and debug messages are off by default, and
// warnings, kept for faults the user must act on, stay on.
Q_DECLARE_LOGGING_CATEGORY(quiet_log)
