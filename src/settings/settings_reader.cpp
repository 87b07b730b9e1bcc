#include "settings/settings_file.h"

#include "base/regular_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <simdjson.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

// The settings file is read with simdjson's on-demand reader, which is strict JSON throughout,
// keeps 64-bit integers exact and gives the raw text of any value. On demand, it checks what it
// is asked to read: check_value reads every value once, so the whole text is checked and a
// document the reader would have skipped over unread cannot count.

namespace {

using namespace simdjson;

const std::string_view MIN_KEY = "min_interval";
const std::string_view MAX_KEY = "max_interval";

// Nesting past this many levels makes the file not count, and bounds the recursion below.
constexpr int MAX_DEPTH = 1024;

// A member's key. Only a key holding an escape is decoded (into the reader's string buffer,
// fresh memory a large file would fill); any other is its own bytes in the text, which the
// reader has already found to be a whole string of valid UTF-8 with no raw control character.
bool read_key(ondemand::field &field, std::string_view &key)
{
    const ondemand::raw_json_string raw = field.key();
    const char *end = raw.raw();
    while (*end != '"' && *end != '\\')
        ++end;
    if (*end == '\\')
        return field.unescaped_key().get(key) == SUCCESS;
    key = std::string_view(raw.raw(), std::size_t(end - raw.raw()));
    return true;
}

// Whether a token is a number as JSON writes them: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
bool is_json_number(std::string_view token)
{
    std::size_t at = 0;
    const auto digits = [&] {
        const std::size_t start = at;
        while (at < token.size() && token[at] >= '0' && token[at] <= '9')
            ++at;
        return at > start;
    };
    if (at < token.size() && token[at] == '-')
        ++at;
    if (at < token.size() && token[at] == '0')
        ++at;
    else if (!digits())
        return false;
    if (at < token.size() && token[at] == '.' && (++at, !digits()))
        return false;
    if (at < token.size() && (token[at] == 'e' || token[at] == 'E')) {
        ++at;
        if (at < token.size() && (token[at] == '+' || token[at] == '-'))
            ++at;
        if (!digits())
            return false;
    }
    return at == token.size();
}

// A value's own text, without the white space the reader gives after it.
std::string_view token_of(ondemand::value &value)
{
    std::string_view token = value.raw_json_token();
    return token.substr(0, token.find_first_of(" \t\r\n"));
}

const char *const NOT_JSON = "it is not JSON";
const char *const TOO_DEEP = "it nests deeper than 1024 levels";

const char *const OUT_OF_RANGE = "it holds a number out of range: ";

// Why a value does not count (one of the texts above), or nullptr when it does. For a number out
// of range, *number is its text. Called once per level of nesting: its frame holds nothing that
// needs destroying, so 1024 levels fit the stack even under the address checker.
const char *check_value(ondemand::value value, int depth, std::string_view *number)
{
    if (depth > MAX_DEPTH)
        return TOO_DEEP;
    ondemand::json_type type {};
    if (value.type().get(type) != SUCCESS)
        return NOT_JSON;
    switch (type) {
    case ondemand::json_type::object: {
        ondemand::object object;
        if (value.get_object().get(object) != SUCCESS)
            return NOT_JSON;
        for (auto field : object) {
            std::string_view key;
            ondemand::value member;
            if (field.error() != SUCCESS || !read_key(field.value_unsafe(), key)
                || field.value().get(member) != SUCCESS)
                return NOT_JSON;
            if (const char *why = check_value(member, depth + 1, number))
                return why;
        }
        return nullptr;
    }
    case ondemand::json_type::array: {
        ondemand::array array;
        if (value.get_array().get(array) != SUCCESS)
            return NOT_JSON;
        for (auto element : array) {
            ondemand::value item;
            if (element.get(item) != SUCCESS)
                return NOT_JSON;
            if (const char *why = check_value(item, depth + 1, number))
                return why;
        }
        return nullptr;
    }
    case ondemand::json_type::number: {
        // As a double: integers past 64 bits are valid JSON too. A number whose magnitude is
        // past a double's range does not count, and is named as what it is.
        double as_double = 0;
        if (value.get_double().get(as_double) == SUCCESS)
            return nullptr;
        *number = token_of(value);
        return is_json_number(*number) ? OUT_OF_RANGE : NOT_JSON;
    }
    case ondemand::json_type::string: {
        std::string_view text;
        return value.get_string().get(text) == SUCCESS ? nullptr : NOT_JSON;
    }
    case ondemand::json_type::boolean: {
        bool flag = false;
        return value.get_bool().get(flag) == SUCCESS ? nullptr : NOT_JSON;
    }
    case ondemand::json_type::null: {
        bool is_null = false;
        return value.is_null().get(is_null) == SUCCESS && is_null ? nullptr : NOT_JSON;
    }
    }
    return NOT_JSON;
}

// The text of check_value's answer, or nothing when the value counts.
QString check_value(ondemand::value value, int depth)
{
    std::string_view number;
    const char *why = check_value(value, depth, &number);
    if (why == nullptr)
        return {};
    if (why != OUT_OF_RANGE)
        return QString::fromUtf8(why);
    return QString::fromUtf8(why)
        + QString::fromUtf8(number.data(), qsizetype(std::min<std::size_t>(number.size(), 40)));
}

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Where the object that a text begins with (after white space) ends: just past the brace that
// closes it, counting brackets outside strings only. npos when the text does not begin with
// one or it never closes. Only for naming the fault: the reader decides what counts.
std::size_t object_end(std::string_view text)
{
    std::size_t at = 0;
    while (at < text.size() && is_blank(text[at]))
        ++at;
    if (at == text.size() || text[at] != '{')
        return std::string_view::npos;
    std::size_t depth = 0;
    bool in_string = false;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (in_string) {
            if (c == '\\')
                ++at;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if ((c == '}' || c == ']') && --depth == 0) {
            return at + 1;
        }
    }
    return std::string_view::npos;
}

// The value of a JSON number when it is whole and fits 64 bits: 1.0, 2e1 and -0 count
// as 1, 20 and 0. The digits are shifted by the exponent as text, so nothing is rounded
// through a double (which would take 9007199254740993.0 for 9007199254740992, and
// 4.0000000000000000001 for 4).
std::optional<qint64> whole_number(std::string_view number)
{
    const bool negative = number.starts_with('-');
    if (negative)
        number.remove_prefix(1);
    const std::size_t e = number.find_first_of("eE");
    qint64 exponent = 0;
    std::string digits(number.substr(0, e));
    if (e != std::string_view::npos) {
        std::string_view exponent_digits = number.substr(e + 1);
        const bool exponent_negative = exponent_digits.starts_with('-');
        if (exponent_negative || exponent_digits.starts_with('+'))
            exponent_digits.remove_prefix(1);
        // Saturating keeps a huge exponent huge without overflow.
        for (const char c : exponent_digits) {
            if (c < '0' || c > '9')
                return std::nullopt; // not a number: the check of the whole text rejects it
            exponent = std::min<qint64>(exponent * 10 + (c - '0'), qint64(1) << 40);
        }
        if (exponent_negative)
            exponent = -exponent;
    }
    if (const std::size_t point = digits.find('.'); point != std::string::npos) {
        exponent -= qint64(digits.size() - point - 1);
        digits.erase(point, 1);
    }
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
    if (digits.empty())
        return 0;
    while (digits.ends_with('0')) {
        digits.pop_back();
        ++exponent;
    }
    if (exponent < 0 || qint64(digits.size()) + exponent > 19)
        return std::nullopt;
    digits.append(std::size_t(exponent), '0');
    if (negative)
        digits.insert(0, 1, '-');
    bool ok = false;
    const qint64 value = QByteArray::fromStdString(digits).toLongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

// A member's value as an interval: a whole number, or nullopt for anything else.
std::optional<qint64> interval(ondemand::value value)
{
    ondemand::json_type type {};
    if (value.type().get(type) != SUCCESS || type != ondemand::json_type::number)
        return std::nullopt;
    return whole_number(token_of(value));
}

// The settings of a text that is one object and nothing more.
std::optional<IntervalSettings> parse_object(padded_string_view json, QString &why)
{
    const auto refuse = [&why](const QString &reason) {
        why = reason;
        return std::nullopt;
    };
    const auto reader_error = [](error_code error) {
        return QString::fromUtf8(error == DEPTH_ERROR ? TOO_DEEP : NOT_JSON);
    };
    ondemand::parser parser;
    ondemand::document document;
    ondemand::object object;
    if (const error_code error = parser.iterate(json).get(document); error != SUCCESS)
        return refuse(reader_error(error));
    ondemand::json_type type {};
    if (const error_code error = document.type().get(type); error != SUCCESS)
        return refuse(reader_error(error));
    if (type != ondemand::json_type::object)
        return refuse(QStringLiteral("it does not hold a JSON object"));
    if (const error_code error = document.get_object().get(object); error != SUCCESS)
        return refuse(reader_error(error));
    // For each key, whether it was seen and what its last occurrence holds: a bad last value
    // spoils the file, a bad earlier one does not.
    std::optional<std::optional<qint64>> min_interval;
    std::optional<std::optional<qint64>> max_interval;
    for (auto field : object) {
        std::string_view key;
        ondemand::value value;
        if (field.error() != SUCCESS || !read_key(field.value_unsafe(), key)
            || field.value().get(value) != SUCCESS)
            return refuse(QString::fromUtf8(NOT_JSON));
        if (key == MIN_KEY)
            min_interval = interval(value);
        else if (key == MAX_KEY)
            max_interval = interval(value);
        if (QString fault = check_value(value, 2); !fault.isEmpty())
            return refuse(fault);
    }
    // Nothing may follow the object but white space: the reader is then past the end.
    const char *after = nullptr;
    if (document.current_location().get(after) == SUCCESS)
        return refuse(QString::fromUtf8(NOT_JSON));

    IntervalSettings settings;
    for (const auto &[seen, target] : { std::pair { &min_interval, &settings.min_interval },
             std::pair { &max_interval, &settings.max_interval } }) {
        if (!*seen)
            continue;
        if (!**seen) {
            return refuse(
                QStringLiteral("\"%1\" is not a whole number of at most 64 bits")
                    .arg(target == &settings.min_interval ? QLatin1String("min_interval")
                                                          : QLatin1String("max_interval")));
        }
        *target = **seen;
    }
    return settings;
}

std::optional<IntervalSettings> parse_padded(padded_string_view json, QString &why)
{
    const std::string_view text(json);
    // A byte-order mark makes the file not count.
    if (text.starts_with("\xEF\xBB\xBF")) {
        why = QStringLiteral("it begins with a byte-order mark");
        return std::nullopt;
    }
    if (std::all_of(text.begin(), text.end(), is_blank)) {
        why = QStringLiteral("it is empty");
        return std::nullopt;
    }
    // An object followed by more than white space: the object is judged alone first, so that
    // what is said is its own fault if it has one, and otherwise what follows it.
    const std::size_t end = object_end(text);
    if (end == std::string_view::npos || std::all_of(text.begin() + end, text.end(), is_blank))
        return parse_object(json, why);
    if (!parse_object(padded_string_view(json.data(), end, json.capacity()), why))
        return std::nullopt;
    const auto junk = std::find_if_not(text.begin() + end, text.end(), is_blank);
    why = QStringLiteral("it holds trailing characters after the object, from byte %1")
              .arg(junk - text.begin() + 1);
    return std::nullopt;
}

} // namespace

std::optional<IntervalSettings> parse_settings(const QByteArray &bytes, QString *why)
{
    const padded_string json(bytes.constData(), std::size_t(bytes.size()));
    QString reason;
    auto settings = parse_padded(json, reason);
    if (why)
        *why = reason;
    return settings;
}

std::optional<IntervalSettings> read_settings_file(const QString &path, QString *problem)
{
    QString why;
    std::optional<IntervalSettings> settings;
    OpenedFile opened = open_regular_file(path, O_RDONLY);
    if (opened.fd >= 0) {
        const qint64 size = opened.status.st_size;
        if (size > MAX_SETTINGS_FILE_SIZE) {
            why = QStringLiteral("it is larger than %1 MB").arg(MAX_SETTINGS_FILE_SIZE >> 20);
        } else {
            // Read straight into the padded buffer the reader needs: one copy of a large file,
            // not two. One byte more than the size shows a file that grew while it was read.
            padded_string json { std::size_t(size) + 1 };
            const qint64 got = read_fully(opened.fd, json.data(), size + 1);
            if (got != size)
                why = got < 0 ? QStringLiteral("cannot read it: %1")
                                    .arg(QString::fromLocal8Bit(std::strerror(errno)))
                              : QStringLiteral("it changed while it was read");
            else
                settings = parse_padded(padded_string_view(json.data(), std::size_t(size),
                                            std::size_t(size) + 1 + SIMDJSON_PADDING),
                    why);
        }
        ::close(opened.fd);
    } else {
        why = opened.error;
    }
    if (problem)
        *problem = why.isEmpty()
            ? QString()
            : QStringLiteral("Cannot use the settings file %1: %2").arg(path, why);
    return settings;
}
