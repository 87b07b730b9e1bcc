#include "behaviour/phrase_store.h"

#include "behaviour/mapped_file.h"

#include <QChar>
#include <QStringDecoder>

#include <simdjson.h>

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The bytes checked and indexed at a time, then let go: a large file never has to be resident
// all at once, and the index pass finds the bytes the check has just brought into the cache.
// A piece ends just past a line end, which is never inside a UTF-8 sequence, so each piece
// checks on its own.
constexpr std::size_t CHUNK = std::size_t(256) << 10;

// The line ends ('\n' or '\r') among the 64 bytes at block, one bit each; count bytes only
// near the end of the data, where the memory past it may not be readable.
quint64 line_end_mask(const char *block, std::size_t count)
{
#if defined(__SSE2__)
    if (count >= 64) {
        const __m128i line_feed = _mm_set1_epi8('\n');
        const __m128i carriage_return = _mm_set1_epi8('\r');
        quint64 mask = 0;
        for (int part = 0; part < 4; ++part) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(block) + part);
            const __m128i ends = _mm_or_si128(
                _mm_cmpeq_epi8(bytes, line_feed), _mm_cmpeq_epi8(bytes, carriage_return));
            mask |= quint64(quint32(_mm_movemask_epi8(ends))) << (16 * part);
        }
        return mask;
    }
#endif
    quint64 mask = 0;
    for (std::size_t i = 0; i < std::min<std::size_t>(count, 64); ++i)
        mask |= quint64(block[i] == '\n' || block[i] == '\r') << i;
    return mask;
}

// Calls on_line(start, end) for every line that starts in [from, to), in order, while it
// returns true; end is the line end or the end of the data. Every '\n' and '\r' ends a line,
// so a carriage return + line feed also gives an empty line between the two. from must be a
// line start and to a line start or the length.
template <typename F>
void for_each_line(
    const char *bytes, std::size_t length, std::size_t from, std::size_t to, F &&on_line)
{
    std::size_t start = from;
    for (std::size_t block = from & ~std::size_t(63); block < to; block += 64) {
        quint64 mask = line_end_mask(bytes + block, length - block);
        if (block < from)
            mask &= ~quint64(0) << (from - block);
        if (to - block < 64)
            mask &= (quint64(1) << (to - block)) - 1;
        for (; mask != 0; mask &= mask - 1) {
            const std::size_t end = block + std::size_t(std::countr_zero(mask));
            if (!on_line(start, end))
                return;
            start = end + 1;
        }
    }
    if (start < to)
        on_line(start, to);
}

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
    bool valid = true;
    auto index = [&] {
        // Even the first bytes may be gone from a mapped file cut short: read under the guard.
        for (std::size_t from = past_byte_order_mark(bytes, length); from < length;) {
            std::size_t to = length;
            if (length - from > CHUNK) {
                for_each_line(
                    bytes, length, from + CHUNK, length, [&](std::size_t, std::size_t end) {
                        to = std::min(end + 1, length);
                        return false;
                    });
            }
            if (!simdjson::validate_utf8(bytes + from, to - from)) {
                valid = false;
                return;
            }
            for_each_line(bytes, length, from, to, [&](std::size_t start, std::size_t end) {
                if (!is_blank(bytes + start, bytes + end)) {
                    if (store.count % PHRASE_INDEX_STRIDE == 0)
                        store.marks.push_back(start);
                    ++store.count;
                }
                return true;
            });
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
        qsizetype skip = index % PHRASE_INDEX_STRIDE;
        const std::size_t from = marks[std::size_t(index / PHRASE_INDEX_STRIDE)];
        for_each_line(bytes, length, from, length, [&](std::size_t line, std::size_t line_end) {
            if (is_blank(bytes + line, bytes + line_end) || skip-- > 0)
                return true;
            start = line;
            end = line_end;
            return false;
        });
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
    qsizetype line = 0;
    qsizetype bad = 0;
    for_each_line(bytes, length, past_byte_order_mark(bytes, length), length,
        [&](std::size_t start, std::size_t end) {
            // The line feed of a carriage return + line feed ends no line of its own.
            if (start == end && start > 0 && bytes[start - 1] == '\r' && end < length
                && bytes[end] == '\n')
                return true;
            ++line;
            if (simdjson::validate_utf8(bytes + start, end - start))
                return true;
            bad = line;
            return false;
        });
    return bad;
}
