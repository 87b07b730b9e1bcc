#pragma once

#include <QString>

#include <optional>

// The two intervals the settings file holds; an absent value leaves the caller's current one.
struct IntervalSettings
{
    std::optional<qint64> min_interval;
    std::optional<qint64> max_interval;
    friend bool operator==(const IntervalSettings &, const IntervalSettings &) = default;
};

// nullopt: the settings text does not count, and nothing may change; *why then says why.
std::optional<IntervalSettings> parse_settings(const QByteArray &bytes, QString *why = nullptr);

// The exact bytes written for two values.
QByteArray format_settings(qint64 min_interval, qint64 max_interval);

inline constexpr qint64 MAX_SETTINGS_FILE_SIZE = qint64(1) << 20;

// nullopt when no file exists at path or it does not count (anything but a regular file does
// not); *problem is then one line naming the file and why, or empty when there is no file.
std::optional<IntervalSettings> read_settings_file(const QString &path, QString *problem = nullptr);

// Throws as save_file_atomically does.
void write_settings_file(const QString &path, qint64 min_interval, qint64 max_interval);

// The whole-number rule of the Settings window's entries: after white space is trimmed from both
// ends, an optional sign directly followed by decimal digits of any script, where a single
// underscore may stand between two digits. nullopt: not a valid whole number, or beyond 64 bits.
std::optional<qint64> parse_typed_integer(const QString &text);
