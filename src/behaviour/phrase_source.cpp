#include "behaviour/phrase_source.h"

#include <QFileInfo>

#include <chrono>
#include <mutex>

struct PhraseSource::State
{
    QString path;
    QString shipped; // followed while path does not exist; empty: path alone
    Report report;
    qint64 copy_limit = PHRASE_COPY_LIMIT;
    std::function<qint64()> steady_ns;
    std::mutex lock; // guards loaded and since: held only to copy or swap them
    std::shared_ptr<const LoadedPhrases> loaded = std::make_shared<const LoadedPhrases>();
    qint64 since = 0; // when loaded's version was first seen, by steady_ns

    QString followed() const
    {
        return shipped.isEmpty() || QFileInfo::exists(path) ? path : shipped;
    }

    std::shared_ptr<const LoadedPhrases> snapshot()
    {
        std::lock_guard guard(lock);
        return loaded;
    }

    std::shared_ptr<const LoadedPhrases> reload()
    {
        const qint64 looked = steady_ns();
        LoadedPhrases read = load_phrase_file(followed(), copy_limit);
        std::shared_ptr<const LoadedPhrases> fresh;
        bool repeated = false;
        {
            std::lock_guard guard(lock);
            repeated = loaded->problem == read.problem && loaded->version == read.version;
            // The same version at two looks this far apart has settled, whatever its times say.
            if (loaded->version != read.version)
                since = looked;
            else if (looked - since >= UNSETTLED_NS)
                read.settled = true;
            fresh = std::make_shared<const LoadedPhrases>(std::move(read));
            loaded = fresh;
        }
        if (!fresh->problem.isEmpty() && !repeated && report)
            report(fresh->problem);
        return fresh;
    }
};

PhraseSource::PhraseSource(const QString &path, Report report, qint64 copy_limit,
    std::function<qint64()> steady_ns, const QString &shipped)
    : state(std::make_shared<State>())
{
    state->path = path;
    state->shipped = shipped;
    state->report = std::move(report);
    state->copy_limit = copy_limit;
    state->steady_ns = steady_ns ? std::move(steady_ns) : [] {
        return qint64(std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::steady_clock::now().time_since_epoch())
                          .count());
    };
    state->reload();
}

std::shared_ptr<const LoadedPhrases> PhraseSource::current() const
{
    if (!state)
        return std::make_shared<const LoadedPhrases>();
    std::shared_ptr<const LoadedPhrases> loaded = state->snapshot();
    if (loaded->settled && file_version(state->followed()) == loaded->version)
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
        // A private copy cannot change. A phrase read from the file can: it counts only when
        // the file is still the version the index was made from once the phrase is read.
        if (!loaded->read_at_pick || (phrase && file_version(state->followed()) == loaded->version))
            return phrase;
    }
    if (state->report)
        state->report(QStringLiteral("Cannot use the phrase file %1: it kept changing while a "
                                     "phrase was read from it")
                          .arg(state->followed()));
    return std::nullopt;
}
