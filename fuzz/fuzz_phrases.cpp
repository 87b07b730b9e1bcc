// Any bytes as a phrase file: no crash; every phrase is one trimmed, non-empty line; and bytes
// that do not count have a first bad line within the file.
#include "behaviour/phrase_source.h"
#include "check.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    qsizetype bad_line = 0;
    const auto phrases = parse_phrases(bytes, &bad_line);
    if (!phrases) {
        FUZZ_CHECK(bad_line > 0 && bad_line <= bytes.count('\n') + bytes.count('\r') + 1);
        return 0;
    }
    for (const QString &phrase : *phrases) {
        FUZZ_CHECK(!phrase.isEmpty());
        FUZZ_CHECK(phrase == phrase.trimmed());
        FUZZ_CHECK(!phrase.contains(u'\n') && !phrase.contains(u'\r'));
    }
    return 0;
}
