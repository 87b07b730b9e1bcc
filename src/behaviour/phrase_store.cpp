#include "behaviour/phrase_store.h"

#include "behaviour/mapped_file.h"

#include <QChar>
#include <QStringDecoder>

#include <simdjson.h>

#include <algorithm>
#include <cstring>

namespace {

// The bytes validated and indexed at a time, then let go: a large file never has to be
// resident all at once. Ends are moved to just past a line end, which is never inside a
// UTF-8 sequence, so each piece validates on its own.
constexpr std::size_t CHUNK = std::size_t(4) << 20;

// Finds line ends. The next line feed is looked for once and kept until it has been passed;
// a carriage return only up to it, so a file with no carriage returns costs one short search a
// line instead of a search of the whole rest of the file.
class LineEnds
{
public:
    LineEnds(const char *bytes_, std::size_t length_)
        : bytes(bytes_)
        , length(length_)
    { }

    // The index of the first '\n' or '\r' at or after from, or the length when there is none.
    std::size_t find(std::size_t from)
    {
        if (line_feed < from || !searched) {
            const void *found = std::memchr(bytes + from, '\n', length - from);
            line_feed = found ? std::size_t(static_cast<const char *>(found) - bytes) : length;
            searched = true;
        }
        const void *found = std::memchr(bytes + from, '\r', line_feed - from);
        return found ? std::size_t(static_cast<const char *>(found) - bytes) : line_feed;
    }

    // Where the line ending at end (a line end or the length) is followed by the next one.
    std::size_t after(std::size_t end) const
    {
        if (end == length)
            return length;
        if (bytes[end] == '\r' && end + 1 < length && bytes[end + 1] == '\n')
            return end + 2;
        return end + 1;
    }

private:
    const char *bytes;
    std::size_t length;
    std::size_t line_feed = 0;
    bool searched = false;
};

// Whether a line holds only white space as QString::trimmed() sees it (QChar::isSpace).
// Bytes that are not valid UTF-8 (a file changed since it was checked) count as text.
bool is_blank(const char *at, const char *end)
{
    while (at < end) {
        const auto lead = static_cast<unsigned char>(*at);
        if (lead < 0x80) {
            if (lead != ' ' && (lead < '\t' || lead > '\r'))
                return false;
            ++at;
            continue;
        }
        const int size = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
        if (size == 0 || end - at < size)
            return false;
        char32_t code = lead & (0x7F >> size);
        for (int i = 1; i < size; ++i)
            code = (code << 6) | (static_cast<unsigned char>(at[i]) & 0x3F);
        if (!QChar::isSpace(code))
            return false;
        at += size;
    }
    return true;
}

// Steps through the phrases' lines from a line start, passing over blank lines.
class PhraseCursor
{
public:
    PhraseCursor(const char *bytes_, std::size_t length, std::size_t from)
        : bytes(bytes_)
        , ends(bytes_, length)
        , limit(length)
        , position(from)
    { }

    // The next phrase's line [start, end); false when there is none.
    bool next(std::size_t &start, std::size_t &end)
    {
        while (position < limit) {
            start = position;
            end = ends.find(position);
            position = ends.after(end);
            if (!is_blank(bytes + start, bytes + end))
                return true;
        }
        return false;
    }

    std::size_t at() const { return position; }

private:
    const char *bytes;
    LineEnds ends;
    std::size_t limit;
    std::size_t position;
};

std::size_t past_byte_order_mark(const char *bytes, std::size_t length)
{
    return length >= 3 && std::memcmp(bytes, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
}

} // namespace

std::optional<PhraseStore> PhraseStore::from_bytes(QByteArray bytes)
{
    auto owner = std::make_shared<const QByteArray>(std::move(bytes));
    const char *data = owner->constData();
    const auto length = std::size_t(owner->size());
    return build(std::move(owner), data, length, nullptr);
}

std::optional<PhraseStore> PhraseStore::from_mapped_file(std::shared_ptr<const MappedFile> file)
{
    const MappedFile *mapped = file.get();
    return build(std::move(file), mapped->data(), mapped->size(), mapped);
}

std::optional<PhraseStore> PhraseStore::build(std::shared_ptr<const void> owner, const char *bytes,
    std::size_t length, const MappedFile *mapped)
{
    PhraseStore store;
    store.owner = std::move(owner);
    store.bytes = bytes;
    store.length = length;
    store.first = past_byte_order_mark(bytes, length);

    bool valid = true;
    auto index = [&] {
        PhraseCursor cursor(bytes, length, store.first);
        LineEnds chunk_ends(bytes, length);
        std::size_t start = 0;
        std::size_t end = 0;
        for (std::size_t from = store.first; from < length;) {
            const std::size_t to
                = from + CHUNK >= length ? length : chunk_ends.after(chunk_ends.find(from + CHUNK));
            if (!simdjson::validate_utf8(bytes + from, to - from)) {
                valid = false;
                return;
            }
            while (cursor.at() < to && cursor.next(start, end)) {
                if (store.count % PHRASE_INDEX_STRIDE == 0)
                    store.marks.push_back(start);
                ++store.count;
            }
            if (mapped)
                mapped->release(from, to - from);
            from = to;
        }
    };
    if (!run_guarded(index) || !valid)
        return std::nullopt;
    store.marks.shrink_to_fit();
    return store;
}

std::optional<QString> PhraseStore::at(qsizetype index) const
{
    std::size_t start = 0;
    std::size_t end = 0;
    auto locate = [&] {
        PhraseCursor cursor(bytes, length, marks[std::size_t(index / PHRASE_INDEX_STRIDE)]);
        for (qsizetype skip = index % PHRASE_INDEX_STRIDE; skip >= 0; --skip)
            cursor.next(start, end);
    };
    if (!run_guarded(locate))
        return std::nullopt;
    // Decoded from a copy: the decoder must not meet a page that has gone.
    QByteArray line(qsizetype(end - start), Qt::Uninitialized);
    auto copy = [&] { std::memcpy(line.data(), bytes + start, end - start); };
    if (!run_guarded(copy))
        return std::nullopt;
    // A byte-order mark inside the file is text, as it was when the file was checked.
    QStringDecoder decoder(QStringDecoder::Utf8,
        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return QString(decoder.decode(line)).trimmed();
}

QStringList PhraseStore::to_list() const
{
    QStringList phrases;
    phrases.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        if (auto phrase = at(i))
            phrases.append(std::move(*phrase));
    }
    return phrases;
}

qsizetype first_invalid_line(const char *bytes, std::size_t length)
{
    LineEnds ends(bytes, length);
    qsizetype line = 1;
    for (std::size_t start = past_byte_order_mark(bytes, length); start < length; ++line) {
        const std::size_t end = ends.find(start);
        if (!simdjson::validate_utf8(bytes + start, end - start))
            return line;
        start = ends.after(end);
    }
    return 0;
}
