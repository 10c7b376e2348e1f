#include "validate_service/url_rule.hpp"

#include <cstddef>

namespace validate_service {
namespace {

bool is_alpha(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }
bool is_hex(char c) noexcept {
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
int hex_value(char c) noexcept {
    if (is_digit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

bool has_control(std::string_view s) noexcept {
    for (const char c : s) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) return true;
    }
    return false;
}

/// Length of the scheme (without its ':'), or 0 when `s` does not start with one.
std::size_t scheme_length(std::string_view s) noexcept {
    if (s.empty() || !is_alpha(s[0])) return 0;
    for (std::size_t i = 1; i < s.size(); ++i) {
        const char c = s[i];
        if (c == ':') return i;
        if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') return 0;
    }
    return 0;
}

/// Every '%' is followed by two hex digits.
bool escapes_well_formed(std::string_view s) noexcept {
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') continue;
        if (i + 2 >= s.size() || !is_hex(s[i + 1]) || !is_hex(s[i + 2])) return false;
        i += 2;
    }
    return true;
}

/// Empty, or ':' followed by digits only.
bool valid_optional_port(std::string_view s) noexcept {
    if (s.empty()) return true;
    if (s[0] != ':') return false;
    for (std::size_t i = 1; i < s.size(); ++i) {
        if (!is_digit(s[i])) return false;
    }
    return true;
}

bool is_sub_delim(char c) noexcept {
    switch (c) {
        case '!': case '$': case '&': case '\'': case '(': case ')':
        case '*': case '+': case ',': case ';': case '=':
            return true;
        default:
            return false;
    }
}

/// Characters of a registered name, an IP literal and its port. Bytes of
/// multi-byte UTF-8 are let through (international names); an escape may
/// only stand for such a byte or for '%' itself, since an ASCII character
/// in a host is written as itself.
bool host_characters_valid(std::string_view s) noexcept {
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (static_cast<unsigned char>(c) >= 0x80) continue;
        if (c == '%') {
            if (i + 2 >= s.size() || !is_hex(s[i + 1]) || !is_hex(s[i + 2])) return false;
            if (hex_value(s[i + 1]) < 8 && s.substr(i, 3) != "%25") return false;
            i += 2;
            continue;
        }
        if (is_alpha(c) || is_digit(c) || is_sub_delim(c)) continue;
        switch (c) {
            case '-': case '.': case '_': case '~':
            case ':': case '[': case ']': case '<': case '>': case '"':
                continue;
            default:
                return false;
        }
    }
    return true;
}

bool host_valid(std::string_view host) noexcept {
    if (!host.empty() && host[0] == '[') {
        const std::size_t close = host.rfind(']');
        if (close == std::string_view::npos) return false;
        if (!valid_optional_port(host.substr(close + 1))) return false;
    } else if (const std::size_t colon = host.rfind(':'); colon != std::string_view::npos) {
        if (!valid_optional_port(host.substr(colon))) return false;
    }
    return host_characters_valid(host);
}

bool userinfo_valid(std::string_view s) noexcept {
    for (const char c : s) {
        if (is_alpha(c) || is_digit(c) || is_sub_delim(c)) continue;
        switch (c) {
            case '-': case '.': case '_': case ':': case '~': case '%': case '@':
                continue;
            default:
                return false;
        }
    }
    return escapes_well_formed(s);
}

/// "//" has been removed from `rest`: authority, then the path.
bool authority_and_path_valid(std::string_view rest) noexcept {
    const std::size_t slash = rest.find('/');
    const std::string_view authority = rest.substr(0, slash);
    const std::string_view path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    std::string_view host = authority;
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        if (!userinfo_valid(authority.substr(0, at))) return false;
        host = authority.substr(at + 1);
    }
    return host_valid(host) && escapes_well_formed(path);
}

}  // namespace

bool IsUrl(std::string_view text) noexcept {
    // The fragment is the client's own business; only what precedes it counts.
    const std::string_view s = text.substr(0, text.find('#'));
    if (s.empty() || has_control(s)) return false;
    const std::size_t scheme = scheme_length(s);
    if (scheme == 0) return false;

    std::string_view rest = s.substr(scheme + 1);
    rest = rest.substr(0, rest.find('?'));
    if (rest.substr(0, 2) == "//") return authority_and_path_valid(rest.substr(2));
    if (!rest.empty() && rest[0] == '/') return escapes_well_formed(rest);
    // Opaque form (mailto:x@y, urn:...): nothing further to check.
    return true;
}

}  // namespace validate_service
