#pragma once

#include "behaviour/phrase_store.h"

#include <QByteArray>
#include <QString>

#include <optional>

inline const QString FALLBACK_PHRASE = QStringLiteral("I have nothing to say!");

// The phrases in a phrase file's bytes, or nullopt when the bytes are not valid UTF-8.
std::optional<PhraseStore> parse_phrases(QByteArray bytes);

struct LoadedPhrases
{
    PhraseStore phrases;
    // Why the file gave only FALLBACK_PHRASE: it exists but could not be read, or the first line
    // that is not valid UTF-8. Empty when it was read, or when there is no file at all.
    QString problem;
};

// Reads the phrase file. Any failure to open, read or decode gives only {FALLBACK_PHRASE}
// (nothing read before the failure is kept). The file stays mapped while the phrases live.
LoadedPhrases load_phrase_file(const QString &path);
