#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

struct PhraseBytes;

// The phrases of a phrase file, held as the file's bytes or as the open file itself, and a small
// index: one offset for every PHRASE_INDEX_STRIDE-th phrase. A phrase is found, decoded and
// trimmed when it is asked for. One phrase a line (line feed, carriage return + line feed, or
// carriage return alone), trimmed of white space; lines blank after trimming are not phrases;
// order and duplicates are kept. Read-only once built, so any thread may read it.
class PhraseStore
{
public:
    // No phrases.
    PhraseStore() = default;

    // The phrases in bytes, or nullopt when they are not valid UTF-8. A leading byte-order mark
    // is dropped.
    static std::optional<PhraseStore> from_bytes(QByteArray bytes);
    // The same over the first size bytes of the open regular file fd, which the store takes
    // over: they are read in pieces, never all at once, and again from the file when a phrase is
    // asked for. Also nullopt when the file cannot be read.
    static std::optional<PhraseStore> from_file(int fd, std::size_t size);

    qsizetype size() const { return count; }
    bool isEmpty() const { return count == 0; }

    // The phrase at index (0 <= index < size()); nullopt when its bytes can no longer be read
    // from the file.
    std::optional<QString> at(qsizetype index) const;

    // Every phrase, in order (a phrase that cannot be read any more is left out).
    QStringList to_list() const;

private:
    std::shared_ptr<const PhraseBytes> source;
    std::vector<std::size_t> marks; // where every stride-th phrase's line starts
    qsizetype count = 0;

    static std::optional<PhraseStore> build(std::shared_ptr<const PhraseBytes> source);
};

inline constexpr qsizetype PHRASE_INDEX_STRIDE = 32;

// The number (from 1) of the first line of bytes that is not valid UTF-8, counting every line,
// blank ones included, with the same line ends as the phrases; 0 when all of them are valid.
qsizetype first_invalid_line(const char *bytes, std::size_t length);
// The same for the first size bytes of the open regular file fd, read in pieces; -1 when they
// cannot be read.
qsizetype first_invalid_line(int fd, std::size_t size);
