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
