// Any bytes as a phrase file: no crash; every phrase is one trimmed, non-empty line; and bytes
// that do not count have a first bad line.
#include "behaviour/phrase_file.h"
#include "check.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto phrases = parse_phrases(bytes);
    if (!phrases) {
        FUZZ_CHECK(first_invalid_line(bytes.constData(), std::size_t(bytes.size())) > 0);
        return 0;
    }
    const QStringList list = phrases->to_list();
    FUZZ_CHECK(list.size() == phrases->size());
    for (const QString &phrase : list) {
        FUZZ_CHECK(!phrase.isEmpty());
        FUZZ_CHECK(phrase == phrase.trimmed());
        FUZZ_CHECK(!phrase.contains(u'\n') && !phrase.contains(u'\r'));
    }
    return 0;
}
