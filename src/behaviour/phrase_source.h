#pragma once

#include "behaviour/phrase_file.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// The phrases of the phrase file as it is now: before each use the file is looked at (one stat)
// and read again when it changed (an edit in place, a save by rename, a new or a removed file),
// so that the user may edit the phrases while the program runs. Any thread may use it: the
// phrases of the moment are an immutable snapshot shared by pointer, swapped under a lock that is
// held only for the swap. Two threads noticing the same change may both read the file; the
// later snapshot wins.
class PhraseSource
{
public:
    // Why a file does not count, once per version of it.
    using Report = std::function<void(const QString &problem)>;

    // No file, no phrases.
    PhraseSource() = default;
    // Reads path at once, reporting any problem. steady_ns: a clock that only moves forward, in
    // nanoseconds (the system's steady clock when empty). With shipped given, the source follows
    // shipped while path does not exist, and path again once it does (the user's own phrases in
    // place of the ones shipped with the program).
    PhraseSource(const QString &path, Report report, qint64 copy_limit = PHRASE_COPY_LIMIT,
        std::function<qint64()> steady_ns = {}, const QString &shipped = {});

    // The phrases as the file holds them now.
    std::shared_ptr<const LoadedPhrases> current() const;

    // One phrase, drawn with random(low, high) (both included) from the file as it is at this
    // moment: a whole line of one version of it, never bytes of a file that changed under the
    // read. nullopt when there are no phrases.
    std::optional<QString> pick(const std::function<qint64(qint64, qint64)> &random) const;

    bool isEmpty() const { return current()->phrases.isEmpty(); }
    QStringList to_list() const { return current()->phrases.to_list(); }

private:
    struct State;
    std::shared_ptr<State> state;
};
