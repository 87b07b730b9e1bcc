#include "behaviour/phrase_file.h"

#include "behaviour/mapped_file.h"

#include <QFile>
#include <QFileInfo>

std::optional<PhraseStore> parse_phrases(QByteArray bytes)
{
    return PhraseStore::from_bytes(std::move(bytes));
}

LoadedPhrases load_phrase_file(const QString &path)
{
    const auto fallback = [&](const QString &why) {
        return LoadedPhrases { *PhraseStore::from_bytes(FALLBACK_PHRASE.toUtf8()),
            why.isEmpty() ? QString()
                          : QStringLiteral("Cannot use the phrase file %1: %2").arg(path, why) };
    };
    if (!QFileInfo::exists(path))
        return fallback({});

    QString error;
    std::shared_ptr<const MappedFile> mapped = MappedFile::open(path, &error);
    if (!error.isEmpty())
        return fallback(error);
    if (!mapped)
        return { PhraseStore(), {} }; // empty: no phrases, nothing wrong

    if (auto phrases = PhraseStore::from_mapped_file(mapped))
        return { std::move(*phrases), {} };
    qsizetype line = 0;
    auto find_line = [&] { line = first_invalid_line(mapped->data(), mapped->size()); };
    if (!run_guarded(find_line))
        return fallback(QStringLiteral("it was cut short while it was read"));
    if (line == 0)
        return fallback(QStringLiteral("it was changed while it was read"));
    return fallback(QStringLiteral("line %1 is not valid UTF-8").arg(line));
}
