#include "behaviour/phrase_file.h"

#include "base/regular_file.h"

#include <QFile>

#include <ctime>

#include <fcntl.h>
#include <unistd.h>

namespace {

qint64 nanoseconds(const timespec &time)
{
    return qint64(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

qint64 now_ns()
{
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return nanoseconds(now);
}

// How many times a file that keeps changing while it is read is tried.
constexpr int READ_ATTEMPTS = 3;

} // namespace

std::optional<PhraseStore> parse_phrases(QByteArray bytes)
{
    return PhraseStore::from_bytes(std::move(bytes));
}

FileVersion file_version(const struct stat &status)
{
    return { status.st_dev, status.st_ino, status.st_size, nanoseconds(status.st_mtim),
        nanoseconds(status.st_ctim) };
}

std::optional<FileVersion> file_version(const QString &path)
{
    struct stat status
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return file_version(status);
}

LoadedPhrases load_phrase_file(const QString &path, qint64 copy_limit)
{
    const auto fallback = [&](const QString &why, std::optional<FileVersion> version) {
        return LoadedPhrases { *PhraseStore::from_bytes(FALLBACK_PHRASE.toUtf8()),
            why.isEmpty() ? QString()
                          : QStringLiteral("Cannot use the phrase file %1: %2").arg(path, why),
            version };
    };
    for (int attempt = 0; attempt < READ_ATTEMPTS; ++attempt) {
        const qint64 started = now_ns();
        const OpenedFile opened = open_regular_file(path, O_RDONLY);
        if (opened.fd < 0)
            return fallback(opened.error,
                opened.missing ? std::nullopt : std::optional(file_version(opened.status)));
        const FileVersion version = file_version(opened.status);
        const auto size = std::size_t(opened.status.st_size);

        LoadedPhrases loaded { {}, {}, version };
        loaded.settled = started - version.modified_ns >= UNSETTLED_NS;
        QString error;
        std::optional<PhraseStore> phrases;
        QByteArray copy;
        bool torn = false;
        const bool copied = qint64(size) <= copy_limit;
        if (size == 0) {
            phrases = PhraseStore(); // empty: no phrases, nothing wrong
        } else if (copied) {
            // One byte more than the size shows a file that grew while it was read.
            copy.resize(qsizetype(size) + 1);
            const qint64 got = read_fully(opened.fd, copy.data(), qint64(size) + 1);
            if (got < 0)
                error = QStringLiteral("cannot read it");
            else if (got == qint64(size))
                phrases = PhraseStore::from_bytes((copy.truncate(qsizetype(size)), copy));
            else
                torn = true; // its size changed while it was read
        } else {
            // Large: read in pieces into an index, and again from the file at each pick.
            const int kept = fcntl(opened.fd, F_DUPFD_CLOEXEC, 0);
            if (kept < 0)
                error = QStringLiteral("cannot read it");
            else
                phrases = PhraseStore::from_file(kept, size);
        }
        // Not valid UTF-8, or no longer all there: where, for the message (-1: cut short).
        qsizetype invalid_line = 0;
        if (!phrases && error.isEmpty() && !torn) {
            invalid_line = copied ? first_invalid_line(copy.constData(), size)
                                  : first_invalid_line(opened.fd, size);
        }
        struct stat after
        {
        };
        const bool unchanged = fstat(opened.fd, &after) == 0 && file_version(after) == version;
        ::close(opened.fd);
        if (!error.isEmpty())
            return fallback(error, version);
        if (!unchanged || torn)
            continue; // changed while it was read: what was read may be a mix
        if (phrases) {
            loaded.phrases = std::move(*phrases);
            loaded.read_at_pick = !copied;
            return loaded;
        }
        if (invalid_line <= 0)
            continue; // valid now, or cut short: changed since it was read
        LoadedPhrases failed
            = fallback(QStringLiteral("line %1 is not valid UTF-8").arg(invalid_line), version);
        failed.settled = loaded.settled;
        return failed;
    }
    // Read again at the next look: a file that has stopped changing counts then.
    LoadedPhrases changing
        = fallback(QStringLiteral("it kept changing while it was read"), file_version(path));
    changing.settled = false;
    return changing;
}
