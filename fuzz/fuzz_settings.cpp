// Any bytes as a settings file: no crash, and whatever reads back is written and read again
// unchanged.
#include "check.h"
#include "settings/settings_file.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto settings = parse_settings(bytes);
    if (!settings)
        return 0;
    const qint64 min = settings->min_interval.value_or(20);
    const qint64 max = settings->max_interval.value_or(30);
    const auto again = parse_settings(format_settings(min, max));
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(again->min_interval == min && again->max_interval == max);
    return 0;
}
