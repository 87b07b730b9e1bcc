/*
 * Formats both values before the save starts, so only complete contents reach the file.
 */
#include "settings/settings_save.h"

#include "base/save_file.h"
#include "settings/settings_file.h"

void write_settings_file(const QString &path, qint64 min_interval, qint64 max_interval)
{
    save_file_atomically(
        path, format_settings(min_interval, max_interval), QStringLiteral("the settings"));
}
