// Any bytes as a phrase file: no crash, and every phrase is one trimmed, non-empty line.
#include "behaviour/phrase_file.h"
#include "check.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto phrases = parse_phrases(QByteArrayView(data, qsizetype(size)));
    if (!phrases)
        return 0;
    for (const QString &phrase : *phrases) {
        FUZZ_CHECK(!phrase.isEmpty());
        FUZZ_CHECK(phrase == phrase.trimmed());
        FUZZ_CHECK(!phrase.contains(u'\n') && !phrase.contains(u'\r'));
    }
    return 0;
}
