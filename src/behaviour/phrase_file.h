#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

inline const QString FALLBACK_PHRASE = QStringLiteral("I have nothing to say!");

// The phrases in a phrase file's bytes, UTF-8 with any leading byte-order mark dropped: one a
// line (ended by a line feed, a carriage return + line feed or a carriage return alone), trimmed
// of white space; blank lines are left out, order and duplicates kept. nullopt when the bytes
// are not valid UTF-8; *bad_line is then the number (from 1) of the first line that is not,
// counting every line, blank ones included.
std::optional<QStringList> parse_phrases(const QByteArray &bytes, qsizetype *bad_line = nullptr);

// A file as QFileInfo describes it: an edit moves its size or its modification time, and a new
// file saved in its place has a change time of its own.
struct FileVersion
{
    bool exists = false;
    qint64 size = 0;
    QDateTime modified;
    QDateTime changed;
    friend bool operator==(const FileVersion &, const FileVersion &) = default;
};

FileVersion file_version(const QString &path);

struct LoadedPhrases
{
    QStringList phrases;
    // Why the file gave only FALLBACK_PHRASE: it exists but could not be read, or the first line
    // that is not valid UTF-8. Empty when it was read, or when there is no file at all.
    QString problem;
    // The file as it was just before it was read.
    FileVersion version;
};

// Reads the phrase file whole. Any failure to open, read or decode gives only {FALLBACK_PHRASE}
// (nothing read before the failure is kept); anything but a regular file is refused before it
// is opened, so a FIFO is never waited on.
LoadedPhrases load_phrase_file(const QString &path);
