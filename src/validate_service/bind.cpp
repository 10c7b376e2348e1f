#include "validate_service/bind.hpp"

#include <boost/json/parser.hpp>
#include <boost/json/parse.hpp>

#include <charconv>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <system_error>

namespace validate_service {
namespace {

// Raw documents are stored and later re-sent, so they may nest a little, but a
// body is never allowed to make the parser recurse without bound.
constexpr std::size_t max_depth = 64;

/// One member of the body's top-level object: decoded key, value bytes.
struct body_member {
    std::string key;
    std::string folded;
    std::string_view value;
};

bool is_blank(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::size_t skip_blanks(std::string_view s, std::size_t i) noexcept {
    while (i < s.size() && is_blank(s[i])) ++i;
    return i;
}

// The functions below walk text the JSON parser has already accepted, so they
// only need to find token ends, not to check anything.

/// Index just past the string token that starts at s[i] (a quote).
std::size_t string_end(std::string_view s, std::size_t i) noexcept {
    ++i;
    while (i < s.size() && s[i] != '"') {
        i += s[i] == '\\' ? 2 : 1;
    }
    return i + 1;
}

/// Index just past the value that starts at s[i].
std::size_t value_end(std::string_view s, std::size_t i) noexcept {
    const char first = s[i];
    if (first == '"') return string_end(s, i);
    if (first == '{' || first == '[') {
        std::size_t depth = 0;
        while (i < s.size()) {
            const char c = s[i];
            if (c == '"') {
                i = string_end(s, i);
                continue;
            }
            ++i;
            if (c == '{' || c == '[') {
                ++depth;
            } else if (c == '}' || c == ']') {
                if (--depth == 0) break;
            }
        }
        return i;
    }
    while (i < s.size() && !is_blank(s[i]) && s[i] != ',' && s[i] != '}' && s[i] != ']') ++i;
    return i;
}

/// Lower-cases ASCII letters and maps the two non-ASCII letters whose simple
/// case fold is an ASCII letter (U+017F long s, U+212A Kelvin sign), so
/// "ſid" and "sid" compare equal the way a Unicode-aware fold would.
std::string fold(std::string_view key) {
    std::string out;
    out.reserve(key.size());
    for (std::size_t i = 0; i < key.size(); ++i) {
        const auto c = static_cast<unsigned char>(key[i]);
        if (c >= 'A' && c <= 'Z') {
            out.push_back(static_cast<char>(c - 'A' + 'a'));
        } else if (c == 0xC5 && key.substr(i, 2) == "\xC5\xBF") {
            out.push_back('s');
            i += 1;
        } else if (c == 0xE2 && key.substr(i, 3) == "\xE2\x84\xAA") {
            out.push_back('k');
            i += 2;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

/// The decoded text of a string token (escapes resolved).
std::optional<std::string> decode_string(std::string_view token) {
    if (token.find('\\') == std::string_view::npos) {
        return std::string(token.substr(1, token.size() - 2));
    }
    boost::system::error_code ec;
    boost::json::value v = boost::json::parse(token, ec);
    if (ec || !v.is_string()) return std::nullopt;
    return std::string(v.get_string());
}

/// The body's top-level object, or nullopt when the first value is not one.
std::optional<std::string_view> first_object(std::string_view body) {
    const std::size_t start = skip_blanks(body, 0);
    if (start == body.size() || body[start] != '{') return std::nullopt;
    boost::json::parse_options options;
    options.max_depth = max_depth;
    boost::json::parser parser({}, options);
    boost::system::error_code ec;
    // write_some stops after the first complete value, which is all we read.
    const std::size_t used = parser.write_some(body.data(), body.size(), ec);
    if (ec) return std::nullopt;
    return body.substr(start, used - start);
}

/// The members of a well-formed object text, in body order.
std::vector<body_member> split_members(std::string_view object) {
    std::vector<body_member> out;
    std::size_t i = skip_blanks(object, 1);
    while (i < object.size() && object[i] == '"') {
        const std::size_t key_end = string_end(object, i);
        std::optional<std::string> key = decode_string(object.substr(i, key_end - i));
        i = skip_blanks(object, key_end);
        i = skip_blanks(object, i + 1);  // past ':'
        const std::size_t end = value_end(object, i);
        if (key) {
            std::string folded = fold(*key);
            out.push_back(body_member{std::move(*key), std::move(folded), object.substr(i, end - i)});
        }
        i = skip_blanks(object, end);
        if (i >= object.size() || object[i] != ',') break;
        i = skip_blanks(object, i + 1);
    }
    return out;
}

bool is_number(std::string_view v) noexcept {
    return !v.empty() && (v[0] == '-' || (v[0] >= '0' && v[0] <= '9'));
}

/// Parses all of `v` as T; nullopt on anything left over or out of range.
template <class T>
std::optional<T> parse_whole(std::string_view v) {
    T out{};
    const char* end = v.data() + v.size();
    const auto [ptr, ec] = std::from_chars(v.data(), end, out);
    if (ec != std::errc{} || ptr != end) return std::nullopt;
    return out;
}

void assign(std::string* member, std::string_view v) {
    std::optional<std::string> text;
    if (!v.empty() && v[0] == '"') text = decode_string(v);
    *member = text ? std::move(*text) : std::string();
}

void assign(std::int64_t* member, std::string_view v) {
    *member = 0;
    if (!is_number(v) || v.find_first_of(".eE") != std::string_view::npos) return;
    *member = parse_whole<std::int64_t>(v).value_or(0);
}

void assign(double* member, std::string_view v) {
    *member = 0;
    if (!is_number(v)) return;
    const std::optional<double> d = parse_whole<double>(v);
    if (d && std::isfinite(*d)) *member = *d;
}

void assign(float* member, std::string_view v) {
    *member = 0;
    if (!is_number(v)) return;
    // Parsed straight into 32 bits so the value is rounded once, and a number
    // beyond the float range is refused rather than turned into an infinity.
    const std::optional<float> f = parse_whole<float>(v);
    if (f && std::isfinite(*f)) *member = *f;
}

void assign(raw_document* member, std::string_view v) {
    member->text = std::string(v);
    member->present = true;
}

}  // namespace

bool bind_members(std::string_view body, const std::vector<member_slot>& slots) {
    const std::optional<std::string_view> object = first_object(body);
    if (!object) return false;
    const std::vector<body_member> found = split_members(*object);

    for (const member_slot& slot : slots) {
        const std::string folded_key = fold(slot.key);
        const body_member* exact = nullptr;
        const body_member* loose = nullptr;
        for (const body_member& m : found) {
            if (m.key == slot.key) {
                exact = &m;
            } else if (m.folded == folded_key) {
                loose = &m;
            }
        }
        const body_member* chosen = exact != nullptr ? exact : loose;
        if (chosen == nullptr) continue;
        std::visit([&](auto* target) { assign(target, chosen->value); }, slot.target);
    }
    return true;
}

}  // namespace validate_service
