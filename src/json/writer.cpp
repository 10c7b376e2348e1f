/*
 * Turns a JSON value into compact text by walking it depth first and appending to one string that
 * the helpers share. append_value picks a branch by the type held and calls itself for array items
 * and object members, while strings, real numbers and raw text go to their own append functions.
 * The first error stops the walk and climbs back through each level to serialize, which then
 * returns the code and drops the partly built string. write_error values turn into such codes
 * through make_error_code and the one category object.
 */
#include "json/writer.hpp"

#include "json/text.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <type_traits>
#include <variant>

namespace json {

namespace {

class write_category_impl final : public boost::system::error_category {
public:
    const char* name() const noexcept override { return "json.write"; }
    std::string message(int ev) const override {
        switch (static_cast<write_error>(ev)) {
            case write_error::invalid_document:
                return "stored JSON document is not valid JSON";
            case write_error::non_finite_number:
                return "NaN or infinite number cannot be written as JSON";
        }
        // Reached for a number that matches no enumerator, since an error code can be built from
        // any int.
        return "unknown JSON write error";
    }
};

// Lays out the shortest round-trip digits of `x`. Plain notation inside
// [lo, hi) and for zero, exponent notation ("1e-7", "1.5e+22") outside.
// The digits come from the scientific form only: the fixed form of
// std::to_chars may print the exact binary value of a large number
// (133963256348131491840) instead of its shortest digits.
template <class F>
boost::system::error_code append_real(std::string& out, F x, F lo, F hi) {
    // Checked before anything is appended, so a refused number leaves `out` as it was. The digit
    // parsing below also relies on it, because "inf" and "nan" have no exponent part.
    if (!std::isfinite(x)) {
        return write_error::non_finite_number;
    }
    // The longest shortest-form double, such as -1.7976931348623157e+308, takes 24 characters, so
    // the conversion cannot run out of room and its error code is not consulted.
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));

    const bool negative = !sci.empty() && sci.front() == '-';
    if (negative) {
        sci.remove_prefix(1);
    }
    // Splits the scientific form into bare digits and an exponent: 1500 arrives as "1.5e+03" and
    // becomes digits "15" and exponent 3.
    const auto e_pos = sci.find('e');
    const std::string_view mantissa = sci.substr(0, e_pos);
    std::string digits;
    for (char c : mantissa) {
        if (c != '.') {
            digits.push_back(c);
        }
    }
    int exponent = 0;
    // std::from_chars accepts a minus sign but not a plus sign, so a '+' has to be skipped by
    // hand.
    std::from_chars(sci.data() + e_pos + 1 + (sci[e_pos + 1] == '+' ? 1 : 0),
                    sci.data() + sci.size(), exponent);

    if (negative) {
        out.push_back('-');
    }
    const F mag = std::fabs(x);
    // Zero lies below `lo` and needs its own test to stay in plain notation. It has digits "0" and
    // exponent 0, which gives "0", or "-0" for negative zero.
    if (mag == F(0) || (mag >= lo && mag < hi)) {
        const int point = exponent + 1;  // digits before the decimal point
        const int count = static_cast<int>(digits.size());
        // No digit stands before the point, so zeros fill the gap: 0.00015 has digits "15" and
        // exponent -4, point is -3, and the result is "0." + "000" + "15".
        if (point <= 0) {
            out.append("0.");
            out.append(static_cast<std::size_t>(-point), '0');
            out.append(digits);
        } else if (point >= count) {
            out.append(digits);
            // The digits end before the units place, so zeros pad them: 1500 has point 4 and count
            // 2, which adds two zeros to "15".
            out.append(static_cast<std::size_t>(point - count), '0');
        } else {
            // The point falls inside the digits: 12.5 has digits "125" and point 2, which gives
            // "12" + "." + "5".
            out.append(digits, 0, static_cast<std::size_t>(point));
            out.push_back('.');
            out.append(digits, static_cast<std::size_t>(point));
        }
        return {};
    }
    out.push_back(digits.front());
    // A single digit takes no point, so 1e-7 is written as "1e-7" and not "1.e-7".
    if (digits.size() > 1) {
        out.push_back('.');
        out.append(digits, 1);
    }
    out.push_back('e');
    out.push_back(exponent < 0 ? '-' : '+');
    // Going through the parsed integer drops the zero padding that std::to_chars gives the
    // exponent: "e-07" becomes "e-7".
    out.append(std::to_string(exponent < 0 ? -exponent : exponent));
    return {};
}

boost::system::error_code append_value(std::string& out, const value& v) {
    return std::visit(
        [&out](const auto& x) -> boost::system::error_code {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::nullptr_t>) {
                out.append("null");
            } else if constexpr (std::is_same_v<T, bool>) {
                out.append(x ? "true" : "false");
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                // The longest value, -9223372036854775808, takes 20 characters.
                char buf[24];
                const auto res = std::to_chars(buf, buf + sizeof buf, x);
                out.append(buf, res.ptr);
            } else if constexpr (std::is_same_v<T, double> || std::is_same_v<T, f32>) {
                return append_number(out, x);
            } else if constexpr (std::is_same_v<T, std::string>) {
                append_string(out, x);
            } else if constexpr (std::is_same_v<T, raw>) {
                return append_raw(out, x.text);
            } else if constexpr (std::is_same_v<T, array>) {
                out.push_back('[');
                bool first = true;
                for (const auto& item : x) {
                    if (!first) {
                        out.push_back(',');
                    }
                    first = false;
                    // A failure leaves the opening bracket and earlier items in `out`, so a caller
                    // must discard the string when it gets an error.
                    if (auto ec = append_value(out, item)) {
                        return ec;
                    }
                }
                out.push_back(']');
            } else {
                // Makes a type newly added to the variant fail to compile here until it has a
                // branch of its own, instead of being written as an object.
                static_assert(std::is_same_v<T, object>);
                out.push_back('{');
                bool first = true;
                for (const auto& [name, member] : x) {
                    if (!first) {
                        out.push_back(',');
                    }
                    first = false;
                    append_string(out, name);
                    out.push_back(':');
                    if (auto ec = append_value(out, member)) {
                        return ec;
                    }
                }
                out.push_back('}');
            }
            return {};
        },
        v.get());
}

}  // namespace

// All codes share one instance because Boost compares categories that have no id by their address.
const boost::system::error_category& write_category() noexcept {
    static const write_category_impl instance;
    return instance;
}

boost::system::error_code make_error_code(write_error e) noexcept {
    return {static_cast<int>(e), write_category()};
}

boost::system::result<std::string> serialize(const value& v) {
    std::string out;
    if (auto ec = append_value(out, v)) {
        return ec;
    }
    return out;
}

// Copies byte by byte and advances `i` by one for ASCII and for an invalid byte, or by the whole
// sequence for valid UTF-8, so the loop always moves forward.
void append_string(std::string& out, std::string_view s) {
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            if (b >= 0x20 && b != '"' && b != '\\' && b != '<' && b != '>' && b != '&') {
                out.push_back(static_cast<char>(b));
            } else if (b == '"' || b == '\\') {
                out.push_back('\\');
                out.push_back(static_cast<char>(b));
            } else if (b == '\n') {
                out.append("\\n");
            } else if (b == '\r') {
                out.append("\\r");
            } else if (b == '\t') {
                out.append("\\t");
            } else {
                // Other control characters and the HTML-sensitive < > &.
                out.append("\\u00");
                out.push_back(hex[b >> 4]);
                out.push_back(hex[b & 0xF]);
            }
            ++i;
            continue;
        }
        const std::size_t len = detail::utf8_sequence_length(s, i);
        // Only one byte is skipped, so decoding resumes at the very next byte and a valid
        // character after a broken one is kept.
        if (len == 0) {
            out.append("\\ufffd");
            ++i;
            continue;
        }
        if (detail::is_line_or_paragraph_separator(s, i)) {
            // Valid JSON, but they end a line in JavaScript source.
            out.append(static_cast<unsigned char>(s[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029");
        } else {
            out.append(s, i, len);
        }
        i += len;
    }
    out.push_back('"');
}

boost::system::error_code append_number(std::string& out, double d) {
    return append_real(out, d, 1e-6, 1e21);
}

// The bounds carry the f suffix because the template deduces one type from all three arguments.
// Working in float also keeps the digits short: 0.1f gives "0.1", where its double value would
// give many more.
boost::system::error_code append_number(std::string& out, f32 f) {
    return append_real(out, f.v, 1e-6f, 1e21f);
}

}  // namespace json
