/*
 * Cleans decoded URL paths and converts text to and from percent escapes, working byte by byte
 * with no regard to character encoding. escape_path is percent_encode with a wider set of kept
 * characters, while decode_form_component reverses the escapes and also reads plus signs as
 * blanks. The functions share no state.
 */
#include "http/path.hpp"

#include <vector>

namespace http {

std::string clean_path(std::string_view path) {
    bool trailing = path.size() > 1 && path.back() == '/';
    std::vector<std::string_view> segments;
    std::size_t i = 0;
    // The bound is inclusive because the last segment sets i to size + 1, which ends the loop;
    // "/a/./b/../c/" leaves the segments a and c.
    while (i <= path.size()) {
        std::size_t end = path.find('/', i);
        if (end == std::string_view::npos) end = path.size();
        std::string_view seg = path.substr(i, end - i);
        i = end + 1;
        if (seg.empty() || seg == ".") continue;
        if (seg == "..") {
            if (!segments.empty()) segments.pop_back();
            continue;
        }
        segments.push_back(seg);
    }
    std::string out;
    out.reserve(path.size() + 1);
    for (auto seg : segments) {
        out.push_back('/');
        out.append(seg);
    }
    // Reached when no segment is left, as for "/a/..", which would otherwise give an empty string.
    if (out.empty()) return "/";
    if (trailing) out.push_back('/');
    return out;
}

std::string percent_encode(std::string_view text, std::string_view keep) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        // The unsigned copy keeps c >> 4 within the hex table for bytes from 0x80 up, where char
        // may be negative.
        auto c = static_cast<unsigned char>(ch);
        bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          ch == '-' || ch == '.' || ch == '_' || ch == '~';
        if (unreserved || keep.find(ch) != std::string_view::npos) {
            out.push_back(ch);
            continue;
        }
        out.push_back('%');
        out.push_back(hex[c >> 4]);
        out.push_back(hex[c & 15]);
    }
    return out;
}

std::string escape_path(std::string_view path) {
    return percent_encode(path, "!$&'()*+,;=:@/");
}

namespace {

int hex_value(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<std::string> decode_form_component(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        char c = in[i];
        if (c == '+') {
            out.push_back(' ');
            continue;
        }
        if (c != '%') {
            out.push_back(c);
            continue;
        }
        // Both digits must be present: "%4" is refused, while "%41" gives 4 * 16 + 1 = 65, the
        // letter A.
        if (i + 2 >= in.size()) return std::nullopt;
        int hi = hex_value(in[i + 1]);
        int lo = hex_value(in[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
    }
    return out;
}

}  // namespace http
