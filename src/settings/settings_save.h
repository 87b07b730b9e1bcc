#pragma once

#include <QString>

// Writes the two values in the settings file's exact form, replacing the file in one step as
// save_file_atomically does (a reader or a crash sees the old file or the new one, never a mix).
// Every failure throws std::runtime_error with a message naming the path and the reason; the
// old file is then left as it was.
void write_settings_file(const QString &path, qint64 min_interval, qint64 max_interval);
