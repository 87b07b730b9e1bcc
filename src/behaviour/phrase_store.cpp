#include "behaviour/phrase_store.h"

#include <QChar>
#include <QStringDecoder>

#include <simdjson.h>

#include <bit>
#include <cerrno>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <unistd.h>

namespace {

// The bytes of a file read, checked and indexed at a time: a large file is never held whole.
// A piece ends just past a line end, which is never inside a UTF-8 sequence, so each piece
// checks on its own.
constexpr std::size_t CHUNK = std::size_t(256) << 10;
// The first read for one phrase: a few lines' worth.
constexpr std::size_t PICK_CHUNK = std::size_t(4) << 10;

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

// Where the bytes end that form whole lines among the size bytes at data: just past the last
// line feed, else just past the last carriage return that is not the final byte (which may be
// the first half of a carriage return + line feed), else 0. A piece cut there never splits a
// line, nor a carriage return from its line feed.
std::size_t whole_lines(const char *data, std::size_t size)
{
    for (std::size_t at = size; at > 0; --at) {
        if (data[at - 1] == '\n')
            return at;
    }
    for (std::size_t at = size == 0 ? 0 : size - 1; at > 0; --at) {
        if (data[at - 1] == '\r')
            return at;
    }
    return 0;
}

// Counts the lines of a piece of whole lines in line, up to the first one that is not valid
// UTF-8; returns whether there was one.
bool count_to_invalid_line(const char *bytes, std::size_t length, std::size_t from, qsizetype &line)
{
    bool found = false;
    for_each_line(bytes, length, from, length, [&](std::size_t start, std::size_t end) {
        // The line feed of a carriage return + line feed ends no line of its own.
        if (start == end && start > 0 && bytes[start - 1] == '\r' && end < length
            && bytes[end] == '\n')
            return true;
        ++line;
        found = !simdjson::validate_utf8(bytes + start, end - start);
        return !found;
    });
    return found;
}

} // namespace

// The phrase file's bytes: a private copy, or the open file, read when they are needed.
struct PhraseBytes
{
    QByteArray copy;
    int fd = -1;
    bool owns_fd = false;
    std::size_t length = 0;

    PhraseBytes() = default;
    PhraseBytes(const PhraseBytes &) = delete;
    PhraseBytes &operator=(const PhraseBytes &) = delete;
    ~PhraseBytes()
    {
        if (owns_fd)
            ::close(fd);
    }

    // Where the text starts: past a leading byte-order mark.
    std::size_t text_start() const
    {
        static constexpr char MARK[] = "\xEF\xBB\xBF";
        if (fd < 0)
            return copy.startsWith(MARK) ? 3 : 0;
        char head[3] {};
        return length >= 3 && ::pread(fd, head, 3, 0) == 3 && std::memcmp(head, MARK, 3) == 0 ? 3
                                                                                              : 0;
    }

    // Calls on_block(offset, data, size) for consecutive pieces of whole lines (the last may end
    // without a line end) from offset from to the end, while it returns true. A file is read a
    // first piece at a time; a line longer than the piece is read whole. False when the file
    // cannot be read, or holds fewer bytes than it did.
    template <typename F>
    bool for_each_block(std::size_t from, std::size_t first, F &&on_block) const
    {
        if (fd < 0) {
            if (from < length)
                on_block(from, copy.constData() + from, length - from);
            return true;
        }
        std::vector<char> buffer(std::min(first, std::max<std::size_t>(length - from, 1)));
        std::size_t held = 0;
        for (std::size_t offset = from; offset + held < length;) {
            if (held == buffer.size())
                buffer.resize(buffer.size() * 2);
            const std::size_t wanted = std::min(buffer.size() - held, length - offset - held);
            ssize_t got = 0;
            do
                got = ::pread(fd, buffer.data() + held, wanted, off_t(offset + held));
            while (got < 0 && errno == EINTR);
            if (got <= 0)
                return false;
            held += std::size_t(got);
            const std::size_t cut
                = offset + held == length ? held : whole_lines(buffer.data(), held);
            if (cut == 0)
                continue; // a line longer than the buffer: read on
            if (!on_block(offset, buffer.data(), cut))
                return true;
            std::memmove(buffer.data(), buffer.data() + cut, held - cut);
            held -= cut;
            offset += cut;
        }
        return true;
    }
};

std::optional<PhraseStore> PhraseStore::from_bytes(QByteArray bytes)
{
    auto source = std::make_shared<PhraseBytes>();
    source->length = std::size_t(bytes.size());
    source->copy = std::move(bytes);
    return build(std::move(source));
}

std::optional<PhraseStore> PhraseStore::from_file(int fd, std::size_t size)
{
    auto source = std::make_shared<PhraseBytes>();
    source->fd = fd;
    source->owns_fd = true;
    source->length = size;
    return build(std::move(source));
}

std::optional<PhraseStore> PhraseStore::build(std::shared_ptr<const PhraseBytes> source)
{
    PhraseStore store;
    bool valid = true;
    const bool read = source->for_each_block(
        source->text_start(), CHUNK, [&](std::size_t offset, const char *bytes, std::size_t size) {
            valid = simdjson::validate_utf8(bytes, size);
            if (!valid)
                return false;
            for_each_line(bytes, size, 0, size, [&](std::size_t start, std::size_t end) {
                if (!is_blank(bytes + start, bytes + end)) {
                    if (store.count % PHRASE_INDEX_STRIDE == 0)
                        store.marks.push_back(offset + start);
                    ++store.count;
                }
                return true;
            });
            return true;
        });
    if (!read || !valid)
        return std::nullopt;
    store.marks.shrink_to_fit();
    store.source = std::move(source);
    return store;
}

std::optional<QString> PhraseStore::at(qsizetype index) const
{
    qsizetype skip = index % PHRASE_INDEX_STRIDE;
    std::optional<QByteArray> line;
    const bool read = source->for_each_block(marks[std::size_t(index / PHRASE_INDEX_STRIDE)],
        PICK_CHUNK, [&](std::size_t, const char *bytes, std::size_t size) {
            for_each_line(bytes, size, 0, size, [&](std::size_t start, std::size_t end) {
                if (is_blank(bytes + start, bytes + end) || skip-- > 0)
                    return true;
                line = QByteArray(bytes + start, qsizetype(end - start));
                return false;
            });
            return !line;
        });
    if (!read || !line)
        return std::nullopt;
    // A byte-order mark inside the file is text, as it was when the file was checked.
    QStringDecoder decoder(QStringDecoder::Utf8,
        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return QString(decoder.decode(*line)).trimmed();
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
    const std::size_t from = length >= 3 && std::memcmp(bytes, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
    return count_to_invalid_line(bytes, length, from, line) ? line : 0;
}

qsizetype first_invalid_line(int fd, std::size_t size)
{
    PhraseBytes file;
    file.fd = fd;
    file.length = size;
    qsizetype line = 0;
    bool found = false;
    const bool read = file.for_each_block(
        file.text_start(), CHUNK, [&](std::size_t, const char *bytes, std::size_t length) {
            found = count_to_invalid_line(bytes, length, 0, line);
            return !found;
        });
    return !read ? -1 : found ? line : 0;
}
