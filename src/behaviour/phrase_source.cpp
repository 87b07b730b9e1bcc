#include "behaviour/phrase_source.h"

#include "base/regular_file.h"

#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <mutex>

namespace {

// Stateless, so that a sequence cut short at the end is an error, not held for more bytes.
std::optional<QString> utf8_text(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    return utf8.hasError() ? std::nullopt : std::optional(std::move(text));
}

FileVersion file_version(const QString &path)
{
    const QFileInfo info(path);
    return { info.exists(), info.size(), info.lastModified(), info.metadataChangeTime() };
}

} // namespace

std::optional<QStringList> parse_phrases(const QByteArray &bytes, qsizetype *bad_line)
{
    // A line end is never inside a UTF-8 sequence, so the bytes split into lines as the text does.
    QByteArray text = bytes;
    text.replace("\r\n", "\n").replace('\r', '\n');
    const std::optional<QString> decoded = utf8_text(text);
    if (!decoded) {
        if (bad_line) {
            const QList<QByteArray> lines = text.split('\n');
            *bad_line = std::find_if(lines.begin(), lines.end(),
                            [](const QByteArray &line) { return !utf8_text(line); })
                - lines.begin() + 1;
        }
        return std::nullopt;
    }
    QStringList phrases;
    for (const QString &line : decoded->split(u'\n')) {
        if (const QString phrase = line.trimmed(); !phrase.isEmpty())
            phrases.append(phrase);
    }
    return phrases;
}

LoadedPhrases load_phrase_file(const QString &path)
{
    // The version first: a file that changes while it is read is read again at the next look.
    LoadedPhrases loaded { { FALLBACK_PHRASE }, {}, file_version(path) };
    const FileBytes file = read_regular_file(path);
    QString why = file.error;
    qsizetype bad_line = 0;
    if (why.isEmpty() && !file.missing) {
        if (std::optional<QStringList> phrases = parse_phrases(file.bytes, &bad_line))
            loaded.phrases = std::move(*phrases);
        else
            why = QStringLiteral("line %1 is not valid UTF-8").arg(bad_line);
    }
    if (!why.isEmpty())
        loaded.problem = QStringLiteral("Cannot use the phrase file %1: %2").arg(path, why);
    return loaded;
}

struct PhraseSource::State
{
    QString path;
    QString shipped; // followed while path does not exist; empty: path alone
    Report report;
    std::mutex lock; // guards loaded: held only to copy or swap it
    std::shared_ptr<const LoadedPhrases> loaded;
};

PhraseSource::PhraseSource(const QString &path, Report report, const QString &shipped)
    : state(new State { path, shipped, std::move(report), {}, {} })
{
    current();
}

std::shared_ptr<const LoadedPhrases> PhraseSource::current() const
{
    if (!state)
        return std::make_shared<const LoadedPhrases>();
    std::unique_lock guard(state->lock);
    const std::shared_ptr<const LoadedPhrases> known = state->loaded;
    guard.unlock();
    const QString path = own_or_shipped(state->path, state->shipped);
    if (known && known->version == file_version(path))
        return known;
    auto fresh = std::make_shared<const LoadedPhrases>(load_phrase_file(path));
    guard.lock();
    // Another thread may have read the same version meanwhile: its report stands for both.
    const bool told = state->loaded && state->loaded->problem == fresh->problem
        && state->loaded->version == fresh->version;
    state->loaded = fresh;
    guard.unlock();
    if (!fresh->problem.isEmpty() && !told && state->report)
        state->report(fresh->problem);
    return fresh;
}

std::optional<QString> PhraseSource::pick(const std::function<qint64(qint64, qint64)> &random) const
{
    const std::shared_ptr<const LoadedPhrases> loaded = current();
    if (loaded->phrases.isEmpty())
        return std::nullopt;
    return loaded->phrases.at(qsizetype(random(0, loaded->phrases.size() - 1)));
}
