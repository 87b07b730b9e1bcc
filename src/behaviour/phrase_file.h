#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <optional>

inline const QString FALLBACK_PHRASE = QStringLiteral("I have nothing to say!");

// Phrases from the file's bytes, or nullopt when the bytes are not valid UTF-8. One phrase a
// line (line feed, carriage return + line feed, or carriage return alone), trimmed of white
// space; blank lines are skipped, order and duplicates kept.
std::optional<QStringList> parse_phrases(QByteArrayView bytes);

// Reads the phrase file; any failure to open, read or decode gives only {FALLBACK_PHRASE}
// (nothing read before the failure is kept). Silent: nothing is reported.
QStringList load_phrase_file(const QString &path);
