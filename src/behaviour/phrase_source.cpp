#include "behaviour/phrase_source.h"

#include <QFileInfo>

#include <mutex>

struct PhraseSource::State
{
    QString path;
    QString shipped; // followed while path does not exist; empty: path alone
    Report report;
    std::mutex lock; // guards loaded: held only to copy or swap it
    std::shared_ptr<const LoadedPhrases> loaded;

    QString followed() const
    {
        return shipped.isEmpty() || QFileInfo::exists(path) ? path : shipped;
    }
};

PhraseSource::PhraseSource(const QString &path, Report report, const QString &shipped)
    : state(std::make_shared<State>())
{
    state->path = path;
    state->shipped = shipped;
    state->report = std::move(report);
    current();
}

std::shared_ptr<const LoadedPhrases> PhraseSource::current() const
{
    if (!state)
        return std::make_shared<const LoadedPhrases>();
    std::shared_ptr<const LoadedPhrases> loaded;
    {
        std::lock_guard guard(state->lock);
        loaded = state->loaded;
    }
    const QString path = state->followed();
    if (loaded && loaded->version == file_version(path))
        return loaded;
    auto fresh = std::make_shared<const LoadedPhrases>(load_phrase_file(path));
    bool repeated = false;
    {
        std::lock_guard guard(state->lock);
        repeated = state->loaded && state->loaded->problem == fresh->problem
            && state->loaded->version == fresh->version;
        state->loaded = fresh;
    }
    if (!fresh->problem.isEmpty() && !repeated && state->report)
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
