#pragma once
// Byte-level helpers shared by the string writer and the document compactor.

#include <cstddef>
#include <string_view>

namespace json::detail {

/// Length (2 to 4) of the well-formed UTF-8 sequence starting at s[i] with a
/// byte >= 0x80; 0 when that byte does not start one (stray continuation byte,
/// overlong form, surrogate, beyond U+10FFFF, cut short).
std::size_t utf8_sequence_length(std::string_view s, std::size_t i) noexcept;

/// True when s[i..i+3) is U+2028 or U+2029.
inline bool is_line_or_paragraph_separator(std::string_view s, std::size_t i) noexcept {
    return i + 2 < s.size() && static_cast<unsigned char>(s[i]) == 0xE2 &&
           static_cast<unsigned char>(s[i + 1]) == 0x80 &&
           (static_cast<unsigned char>(s[i + 2]) == 0xA8 ||
            static_cast<unsigned char>(s[i + 2]) == 0xA9);
}

}  // namespace json::detail
