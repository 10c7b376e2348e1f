/*
 * Turns the raw text of configuration values into integers and string lists, and multiplies with
 * clamping for unit changes. The public functions are independent, keep no state and signal
 * trouble through the return value: parse_int gives nullopt, mul_saturated gives a bound, and
 * parse_list accepts whatever it is given.
 */
#include "setting/convert.hpp"

#include <limits>

namespace setting {

namespace {

constexpr std::string_view blanks = " \t\r\v\f";

std::string_view trim(std::string_view s) {
    const auto first = s.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(blanks);
    return s.substr(first, last - first + 1);
}

// Digit value of c, or a value >= every base when c is no digit.
unsigned digit_value(char c) {
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'z') return static_cast<unsigned>(c - 'a' + 10);
    if (c >= 'A' && c <= 'Z') return static_cast<unsigned>(c - 'A' + 10);
    return 99;
}

}  // namespace

std::optional<std::int64_t> parse_int(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    unsigned base = 10;
    // A lone "0" is too short for this branch and is read as decimal zero. "010" becomes octal and
    // gives 8, while "08" fails because 8 is no octal digit.
    if (text.size() >= 2 && text[0] == '0') {
        const char p = text[1];
        if (p == 'x' || p == 'X') {
            base = 16;
            text.remove_prefix(2);
        } else if (p == 'o' || p == 'O') {
            base = 8;
            text.remove_prefix(2);
        } else if (p == 'b' || p == 'B') {
            base = 2;
            text.remove_prefix(2);
        } else {
            base = 8;
            text.remove_prefix(1);
        }
    }
    // Catches empty text, a bare sign and a bare prefix such as "0x".
    if (text.empty()) return std::nullopt;

    // The magnitude may reach 2^63 for the most negative value.
    const std::uint64_t limit =
        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + (negative ? 1 : 0);
    std::uint64_t magnitude = 0;
    for (const char c : text) {
        const unsigned d = digit_value(c);
        if (d >= base) return std::nullopt;
        // Testing before multiplying keeps the unsigned arithmetic from wrapping. With a positive
        // limit ending in 807, a magnitude of 922337203685477580 accepts a next digit of 7 but
        // refuses 8.
        if (magnitude > (limit - d) / base) return std::nullopt;
        magnitude = magnitude * base + d;
    }
    if (!negative) return static_cast<std::int64_t>(magnitude);
    // "-0" must leave here, since magnitude - 1 would wrap for zero.
    if (magnitude == 0) return 0;
    // -(magnitude - 1) - 1 stays in range even for 2^63.
    return -static_cast<std::int64_t>(magnitude - 1) - 1;
}

std::vector<std::string> parse_list(std::string_view text) {
    std::vector<std::string> out;
    if (text.empty()) return out;
    for (;;) {
        const auto comma = text.find(',');
        // Empty pieces are kept: "a,,b" gives three entries and "a," gives two.
        out.emplace_back(trim(text.substr(0, comma)));
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return out;
}

std::int64_t mul_saturated(std::int64_t v, std::int64_t factor) {
    std::int64_t out = 0;
    if (!__builtin_mul_overflow(v, factor, &out)) return out;
    // A product with zero cannot overflow, so comparing the signs is enough.
    return (v < 0) != (factor < 0) ? std::numeric_limits<std::int64_t>::min()
                                   : std::numeric_limits<std::int64_t>::max();
}

}  // namespace setting
