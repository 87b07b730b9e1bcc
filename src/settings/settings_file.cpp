/*
 * Builds the settings JSON by hand, on one line without a newline.
 */
#include "settings/settings_file.h"

QByteArray format_settings(qint64 min_interval, qint64 max_interval)
{
    return "{\"min_interval\": " + QByteArray::number(min_interval)
        + ", \"max_interval\": " + QByteArray::number(max_interval) + '}';
}
