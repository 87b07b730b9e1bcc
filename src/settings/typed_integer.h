#pragma once

#include <QString>

#include <optional>

// The whole-number rule of the Settings window's entries: after white space is trimmed from both
// ends, an optional sign directly followed by decimal digits of any script, where a single
// underscore may stand between two digits. nullopt: not a valid whole number, or beyond 64 bits.
std::optional<qint64> parse_typed_integer(const QString &text);
