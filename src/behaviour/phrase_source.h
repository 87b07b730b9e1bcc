#pragma once

#include "behaviour/phrase_file.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// The phrases of the phrase file as it is now: before each use the file is looked at (one
// QFileInfo) and read again when it changed (an edit, a new file saved in its place, a new or a
// removed file), so that the user may edit the phrases while the program runs. Any thread may
// use it: the phrases of the moment are an immutable snapshot shared by pointer, swapped under
// a lock that is held only for the swap. Two threads noticing the same change may both read the
// file; the later snapshot wins.
class PhraseSource
{
public:
    // Why a file does not count, once per version of it.
    using Report = std::function<void(const QString &problem)>;

    // No file, no phrases.
    PhraseSource() = default;
    // Reads path at once, reporting any problem. With shipped given, the source follows shipped
    // while path does not exist, and path again once it does (the user's own phrases in place of
    // the ones shipped with the program).
    PhraseSource(const QString &path, Report report, const QString &shipped = {});

    // The phrases as the file holds them now.
    std::shared_ptr<const LoadedPhrases> current() const;

    // One phrase of the file as it is now, drawn with random(low, high) (both included);
    // nullopt when there are no phrases.
    std::optional<QString> pick(const std::function<qint64(qint64, qint64)> &random) const;

    bool isEmpty() const { return current()->phrases.isEmpty(); }
    QStringList to_list() const { return current()->phrases; }

private:
    struct State;
    std::shared_ptr<State> state;
};
