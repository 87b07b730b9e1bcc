#include "behaviour/phrase_source.h"

#include <mutex>

struct PhraseSource::State
{
    QString path;
    Report report;
    qint64 copy_limit = PHRASE_COPY_LIMIT;
    std::mutex lock; // guards loaded: held only to copy or swap the pointer
    std::shared_ptr<const LoadedPhrases> loaded = std::make_shared<const LoadedPhrases>();

    std::shared_ptr<const LoadedPhrases> snapshot()
    {
        std::lock_guard guard(lock);
        return loaded;
    }

    std::shared_ptr<const LoadedPhrases> reload()
    {
        auto fresh = std::make_shared<const LoadedPhrases>(load_phrase_file(path, copy_limit));
        bool repeated = false;
        {
            std::lock_guard guard(lock);
            repeated = loaded->problem == fresh->problem && loaded->version == fresh->version;
            loaded = fresh;
        }
        if (!fresh->problem.isEmpty() && !repeated && report)
            report(fresh->problem);
        return fresh;
    }
};

PhraseSource::PhraseSource(const QString &path, Report report, qint64 copy_limit)
    : state(std::make_shared<State>())
{
    state->path = path;
    state->report = std::move(report);
    state->copy_limit = copy_limit;
    state->reload();
}

std::shared_ptr<const LoadedPhrases> PhraseSource::current() const
{
    if (!state)
        return std::make_shared<const LoadedPhrases>();
    std::shared_ptr<const LoadedPhrases> loaded = state->snapshot();
    if (loaded->settled && file_version(state->path) == loaded->version)
        return loaded;
    return state->reload();
}

std::optional<QString> PhraseSource::pick(const std::function<qint64(qint64, qint64)> &random) const
{
    constexpr int ATTEMPTS = 3;
    for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
        const std::shared_ptr<const LoadedPhrases> loaded = current();
        if (loaded->phrases.isEmpty())
            return std::nullopt;
        std::optional<QString> phrase = loaded->phrases.at(random(0, loaded->phrases.size() - 1));
        // A private copy cannot change. Mapped pages can: the phrase counts only when the file
        // is still the version it was read from once it has been copied out.
        if (!loaded->mapped || (phrase && file_version(state->path) == loaded->version))
            return phrase;
    }
    if (state->report)
        state->report(QStringLiteral("Cannot use the phrase file %1: it kept changing while a "
                                     "phrase was read from it")
                          .arg(state->path));
    return std::nullopt;
}
