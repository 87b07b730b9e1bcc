#pragma once

#include <QDateTime>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <tuple>

inline const QString FALLBACK_PHRASE = QStringLiteral("I have nothing to say!");

// One phrase a line (LF, CR LF or CR), trimmed, a leading byte-order mark and blank lines dropped;
// nullopt when the bytes are not UTF-8, *bad_line then the first such line's number from 1.
std::optional<QStringList> parse_phrases(const QByteArray &bytes, qsizetype *bad_line = nullptr);

// An edit moves the size or modification time, a new file saved in its place the change time.
using FileVersion = std::tuple<bool, qint64, QDateTime, QDateTime>;

struct LoadedPhrases
{
    QStringList phrases;
    QString problem; // why only FALLBACK_PHRASE from a file that exists; else empty
    FileVersion version; // the file as it was just before it was read
};

// A missing file, anything but a regular file, or a failure to read or decode: {FALLBACK_PHRASE}.
LoadedPhrases load_phrase_file(const QString &path);

// The phrase file, read again at a use after it changed; any thread: each version is a snapshot.
class PhraseSource
{
public:
    using Report = std::function<void(const QString &problem)>; // once per version of a file

    PhraseSource() = default; // no file, no phrases
    // Reads path at once, reporting any problem; follows shipped, if given, while path is missing.
    PhraseSource(const QString &path, Report report, const QString &shipped = {});

    std::shared_ptr<const LoadedPhrases> current() const;
    // One phrase drawn with random(low, high), both included; nullopt when there are none.
    std::optional<QString> pick(const std::function<qint64(qint64, qint64)> &random) const;
    bool isEmpty() const { return current()->phrases.isEmpty(); }
    QStringList to_list() const { return current()->phrases; }

private:
    struct State;
    std::shared_ptr<State> state;
};
