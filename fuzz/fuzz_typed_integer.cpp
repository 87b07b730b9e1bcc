// Any text typed into a Settings entry: no crash, and an accepted number reads back the same
// from its plain decimal form.
#include "check.h"
#include "settings/settings_file.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto value = parse_typed_integer(text);
    if (value)
        FUZZ_CHECK(parse_typed_integer(QString::number(*value)) == value);
    // Digits and a sign only, with no white space: the rule is then plain decimal.
    bool plain = !text.isEmpty() && text.size() < 19;
    for (qsizetype i = 0; i < text.size(); ++i)
        plain = plain && (text[i].isDigit() && text[i].unicode() < 128);
    if (plain)
        FUZZ_CHECK(value == text.toLongLong());
    return 0;
}
