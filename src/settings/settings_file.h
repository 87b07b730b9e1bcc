#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The two intervals the settings file holds; an absent value leaves the caller's current one.
struct IntervalSettings
{
    std::optional<qint64> min_interval;
    std::optional<qint64> max_interval;
    friend bool operator==(const IntervalSettings &, const IntervalSettings &) = default;
};

// Reads the settings text. nullopt means "the file does not count": nothing may change.
std::optional<IntervalSettings> parse_settings(const QByteArray &bytes);

// The exact bytes written for two values.
QByteArray format_settings(qint64 min_interval, qint64 max_interval);

// nullopt when no file exists at path or it does not count (silently); otherwise what it holds.
std::optional<IntervalSettings> read_settings_file(const QString &path);

// Creates the folder (with parents) when missing, opens the existing file for writing, truncating
// it, and writes the bytes in place (no temporary file). Every failure throws std::runtime_error
// with a message naming the path.
void write_settings_file(const QString &path, qint64 min_interval, qint64 max_interval);
