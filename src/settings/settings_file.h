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

// Reads the settings text. nullopt means "the file does not count": nothing may change; *why
// then says why.
std::optional<IntervalSettings> parse_settings(const QByteArray &bytes, QString *why = nullptr);

// The exact bytes written for two values.
QByteArray format_settings(qint64 min_interval, qint64 max_interval);

// A settings file larger than this does not count: two intervals need a few dozen bytes.
inline constexpr qint64 MAX_SETTINGS_FILE_SIZE = qint64(1) << 20;

// nullopt when no file exists at path or it does not count; otherwise what it holds. For a file
// that exists but does not count, *problem is one line naming the file and why ("Cannot use the
// settings file PATH: it is not a regular file"); otherwise it is empty. Never waits on a FIFO or
// a device: anything but a regular file does not count.
std::optional<IntervalSettings> read_settings_file(const QString &path, QString *problem = nullptr);
