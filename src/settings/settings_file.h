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

QByteArray format_settings(qint64 min_interval, qint64 max_interval);

inline constexpr qint64 MAX_SETTINGS_FILE_SIZE = qint64(1) << 20;

// nullopt when the file is missing or does not count; *problem then names it and why, if it exists.
std::optional<IntervalSettings> read_settings_file(const QString &path, QString *problem = nullptr);

// Throws as save_file_atomically does.
void write_settings_file(const QString &path, qint64 min_interval, qint64 max_interval);

// The Settings window's rule: trimmed, an optional sign, then decimal digits of any script with
// single underscores between them; nullopt when not such a number or beyond 64 bits.
std::optional<qint64> parse_typed_integer(const QString &text);
