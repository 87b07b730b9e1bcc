/*
 * Defines the log category once; by default only warnings and above pass.
 */
#include "quiet/quiet_log.h"

Q_LOGGING_CATEGORY(quiet_log, "jolking.quiet", QtWarningMsg)
