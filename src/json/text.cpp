#include "json/text.hpp"

namespace json::detail {

namespace {

bool in_range(std::string_view s, std::size_t i, unsigned lo, unsigned hi) noexcept {
    if (i >= s.size()) {
        return false;
    }
    const auto b = static_cast<unsigned char>(s[i]);
    return b >= lo && b <= hi;
}

}  // namespace

std::size_t utf8_sequence_length(std::string_view s, std::size_t i) noexcept {
    const auto b = static_cast<unsigned char>(s[i]);
    // The second byte's range narrows for E0, ED, F0 and F4 so that overlong
    // forms, surrogates and code points above U+10FFFF are refused.
    unsigned lo = 0x80;
    unsigned hi = 0xBF;
    std::size_t len = 0;
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        if (b == 0xE0) {
            lo = 0xA0;
        } else if (b == 0xED) {
            hi = 0x9F;
        }
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        if (b == 0xF0) {
            lo = 0x90;
        } else if (b == 0xF4) {
            hi = 0x8F;
        }
    } else {
        return 0;
    }
    if (!in_range(s, i + 1, lo, hi)) {
        return 0;
    }
    for (std::size_t k = 2; k < len; ++k) {
        if (!in_range(s, i + k, 0x80, 0xBF)) {
            return 0;
        }
    }
    return len;
}

}  // namespace json::detail
