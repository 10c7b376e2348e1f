#pragma once
// Turning configuration values into field values.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace setting {

/// Reads an integer literal: an optional "+" or "-", then decimal digits, or
/// "0x"/"0X" and hex digits, "0o"/"0O" or a plain leading "0" and octal
/// digits, "0b"/"0B" and binary digits. Nothing else may surround it. Returns
/// nullopt for anything that is not such a literal or does not fit 64 bits.
std::optional<std::int64_t> parse_int(std::string_view text);

/// Splits `text` at every "," and trims blanks around each piece; an empty
/// text gives an empty list.
std::vector<std::string> parse_list(std::string_view text);

/// v × factor, held at the int64 limit of the product's sign when it does not fit.
std::int64_t mul_saturated(std::int64_t v, std::int64_t factor);

}  // namespace setting
