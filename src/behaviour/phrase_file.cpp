#include "behaviour/phrase_file.h"

#include <QFile>
#include <QStringDecoder>

std::optional<QStringList> parse_phrases(QByteArrayView bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    // Decoded line by line rather than as one text, which would double the memory a large file
    // takes; a line end never falls inside a valid UTF-8 sequence, so the lines decode alone.
    // Stateless, so that a sequence cut short at the end of a line is an error instead of being
    // kept for the next call.
    QStringDecoder decoder(QStringDecoder::Utf8,
        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QStringList phrases;
    qsizetype start = 0;
    for (qsizetype at = 0; at <= bytes.size(); ++at) {
        if (at < bytes.size() && bytes[at] != '\n' && bytes[at] != '\r')
            continue;
        QString line = decoder.decode(bytes.sliced(start, at - start));
        if (decoder.hasError())
            return std::nullopt;
        line = std::move(line).trimmed();
        if (!line.isEmpty())
            phrases.append(std::move(line));
        if (at + 1 < bytes.size() && bytes[at] == '\r' && bytes[at + 1] == '\n')
            ++at;
        start = at + 1;
    }
    return phrases;
}

QStringList load_phrase_file(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return { FALLBACK_PHRASE };
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return { FALLBACK_PHRASE };
    return parse_phrases(bytes).value_or(QStringList { FALLBACK_PHRASE });
}
