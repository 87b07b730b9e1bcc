#include "behaviour/phrase_file.h"

#include "base/regular_file.h"

#include <QFileInfo>
#include <QStringDecoder>
#include <QStringTokenizer>

namespace {

// Stateless, so that a sequence cut short at the end is an error, not held for more bytes.
bool is_utf8(const QByteArray &bytes, QString *text = nullptr)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = utf8(bytes);
    if (text)
        *text = std::move(decoded);
    return !utf8.hasError();
}

} // namespace

std::optional<QStringList> parse_phrases(const QByteArray &bytes, qsizetype *bad_line)
{
    // Every line end as one line feed. A line end is never inside a UTF-8 sequence, so the
    // bytes split into lines as the text does.
    QByteArray text = bytes;
    if (text.contains('\r'))
        text.replace("\r\n", "\n").replace('\r', '\n');
    QString decoded;
    if (!is_utf8(text, &decoded)) {
        if (bad_line) {
            const QList<QByteArray> lines = text.split('\n');
            qsizetype line = 0;
            while (line < lines.size() && is_utf8(lines[line]))
                ++line;
            *bad_line = line + 1;
        }
        return std::nullopt;
    }
    QStringList phrases;
    for (const QStringView line : QStringTokenizer(decoded, u'\n')) {
        if (const QStringView phrase = line.trimmed(); !phrase.isEmpty())
            phrases.append(phrase.toString());
    }
    return phrases;
}

FileVersion file_version(const QString &path)
{
    const QFileInfo info(path);
    return { info.exists(), info.size(), info.lastModified(), info.metadataChangeTime() };
}

LoadedPhrases load_phrase_file(const QString &path)
{
    // The version is taken first: a file that changes while it is read is then read again at
    // the next look.
    LoadedPhrases loaded { {}, {}, file_version(path) };
    const FileBytes file = read_regular_file(path);
    QString why = file.error;
    qsizetype bad_line = 0;
    if (why.isEmpty() && !file.missing) {
        if (std::optional<QStringList> phrases = parse_phrases(file.bytes, &bad_line))
            loaded.phrases = std::move(*phrases);
        else
            why = QStringLiteral("line %1 is not valid UTF-8").arg(bad_line);
    }
    if (!why.isEmpty() || file.missing)
        loaded.phrases = QStringList { FALLBACK_PHRASE };
    if (!why.isEmpty())
        loaded.problem = QStringLiteral("Cannot use the phrase file %1: %2").arg(path, why);
    return loaded;
}
