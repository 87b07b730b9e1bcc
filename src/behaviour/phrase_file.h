#pragma once

#include "behaviour/phrase_store.h"

#include <QByteArray>
#include <QString>

#include <optional>

#include <sys/stat.h>

inline const QString FALLBACK_PHRASE = QStringLiteral("I have nothing to say!");

// The phrases in a phrase file's bytes, or nullopt when the bytes are not valid UTF-8.
std::optional<PhraseStore> parse_phrases(QByteArray bytes);

// One version of a file as the system describes it: an edit in place moves its size or its
// times, a save by rename brings another inode.
struct FileVersion
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    qint64 modified_ns = 0;
    qint64 changed_ns = 0;
    friend bool operator==(const FileVersion &, const FileVersion &) = default;
};

FileVersion file_version(const struct stat &status);
// The version of the file at path now; nullopt when there is none. One stat: microseconds.
std::optional<FileVersion> file_version(const QString &path);

// A file modified less than this long before it was read may change again without its times
// moving (they advance in clock ticks, and some file systems keep whole seconds): what was read
// from it is read again before it is trusted. So is a file whose times say it was modified in
// the future; it is trusted once it has kept its version this long.
inline constexpr qint64 UNSETTLED_NS = 2'000'000'000;

struct LoadedPhrases
{
    PhraseStore phrases;
    // Why the file gave only FALLBACK_PHRASE: it exists but could not be read, or the first line
    // that is not valid UTF-8. Empty when it was read, or when there is no file at all.
    QString problem;
    // The version the phrases were read from; nullopt when there was no file.
    std::optional<FileVersion> version;
    // The phrases are read from the file at each pick, so an edit in place changes them;
    // otherwise they are a private copy, which nothing changes.
    bool read_at_pick = false;
    // Whether the file had been left alone long enough before it was read (UNSETTLED_NS).
    bool settled = true;
};

// Files up to this size are copied; larger ones are indexed, and each pick reads its line from
// the file, so a large file costs little memory.
inline constexpr qint64 PHRASE_COPY_LIMIT = qint64(1) << 20;

// Reads the phrase file. Any failure to open, read or decode gives only {FALLBACK_PHRASE}
// (nothing read before the failure is kept). Anything but a regular file is refused without
// waiting. A file that changes while it is read is read again.
LoadedPhrases load_phrase_file(const QString &path, qint64 copy_limit = PHRASE_COPY_LIMIT);
