/*
 * Answers a login request with a token when the submitted name and password match. The handler
 * reads the form, applies the field rules, checks the pair against the database and then generates
 * the token, and the first step that fails sends its response and ends the request. The field
 * rules rest on a small UTF-8 decoder, so that length is counted in code points and blanks include
 * Unicode spaces.
 */
#include "routers/api/auth.hpp"

#include "e/e.hpp"
#include "http/form.hpp"
#include "json/value.hpp"
#include "models/auth.hpp"
#include "util/token.hpp"

#include <cstdint>
#include <utility>

namespace api {

namespace {

bool continuation(unsigned char c) noexcept { return (c & 0xC0) == 0x80; }

/// One UTF-8 sequence at the start of `s`: its code point and length; an
/// invalid or cut-off sequence is its first byte alone, read as U+FFFD.
std::pair<char32_t, std::size_t> decode(std::string_view s) noexcept {
    // The first byte is read without a length check, so callers must pass non-empty text.
    auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char c = b(0);
    if (c < 0x80) return {c, 1};
    std::size_t len = 0;
    // lo and hi bound the second byte only; the cases below narrow them where some values would be
    // invalid.
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    // 0xC0 and 0xC1 could only start overlong forms, so they fall through to the invalid case.
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        if (c == 0xE0) lo = 0xA0;  // no overlong forms
        if (c == 0xED) hi = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;  // nothing beyond U+10FFFF
    } else {
        return {0xFFFD, 1};
    }
    // The length test comes first, so b(1) is not read past the end of a cut-off sequence.
    if (s.size() < len || b(1) < lo || b(1) > hi) return {0xFFFD, 1};
    for (std::size_t i = 2; i < len; ++i) {
        if (!continuation(b(i))) return {0xFFFD, 1};
    }
    // Keeps the payload bits of the first byte. For C3 A9 the mask is 0x1F, leaving 3; the loop
    // then makes 3 * 64 + 0x29 = 233, which is U+00E9.
    char32_t cp = c & (0xFF >> (len + 1));
    for (std::size_t i = 1; i < len; ++i) cp = (cp << 6) | (b(i) & 0x3F);
    return {cp, len};
}

bool is_space(char32_t cp) noexcept {
    switch (cp) {
        case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
        case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
        case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            // The zero-width space U+200B lies just outside this range, so a field holding only
            // that counts as filled.
            return cp >= 0x2000 && cp <= 0x200A;
    }
}

constexpr std::string_view kRequiredMessage = "Can not be empty";
constexpr std::string_view kMaxSizeMessage = "Maximum size is 50";

void check_field(std::string_view field, std::string_view value, std::vector<app::failure>& out) {
    // The two rules are independent: an overlong run of blanks reports both. The size is counted
    // on the untrimmed text.
    if (TrimSpace(value).empty()) out.emplace_back(std::string(field) + ".Required", kRequiredMessage);
    if (CodePoints(value) > kMaxFieldSize) out.emplace_back(std::string(field) + ".MaxSize", kMaxSizeMessage);
}

}  // namespace

std::size_t CodePoints(std::string_view text) noexcept {
    std::size_t n = 0;
    while (!text.empty()) {
        // decode returns a length of at least 1, so the loop ends even on invalid bytes, each of
        // which counts as one.
        text.remove_prefix(decode(text).second);
        ++n;
    }
    return n;
}

std::string_view TrimSpace(std::string_view text) noexcept {
    // The text's size marks "no visible character yet". For " a b " first becomes 1 and last 4,
    // giving "a b" with its inner blank kept.
    std::size_t first = text.size();
    std::size_t last = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        auto [cp, len] = decode(text.substr(pos));
        if (!is_space(cp)) {
            if (first == text.size()) first = pos;
            last = pos + len;
        }
        pos += len;
    }
    if (first == text.size()) return {};
    // The result is a view into the caller's text and must not outlive it.
    return text.substr(first, last - first);
}

std::vector<app::failure> Validate(const auth& form) {
    std::vector<app::failure> failures;
    check_field("Username", form.Username, failures);
    check_field("Password", form.Password, failures);
    return failures;
}

void GetAuth(http::context& ctx) {
    const http::form body = http::parse_form(ctx);
    const auth form{body.value("username"), body.value("password")};

    if (auto failures = Validate(form); !failures.empty()) {
        app::MarkErrors(failures);
        app::Response(ctx, 400, e::InvalidParams);
        return;
    }

    // The pair is compared exactly as received: trimming is only for the rule.
    auto found = models::CheckAuth(form.Username, form.Password);
    // The outer test asks whether the check could be made, the inner one below whether the pair
    // matched. Testing only the outer one would let a wrong pair through.
    if (!found) {
        app::Response(ctx, 500, e::TokenCheckFail);
        return;
    }
    if (!*found) {
        app::Response(ctx, 401, e::TokenWrong);
        return;
    }

    auto token = util::GenerateToken(form.Username, form.Password);
    if (!token) {
        app::Response(ctx, 500, e::TokenGenerateFail);
        return;
    }
    app::Response(ctx, 200, e::Success, json::value(json::sorted({{"token", std::move(*token)}})));
}

}  // namespace api
