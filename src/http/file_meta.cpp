/*
 * Works out the header values and HTML that go with serving files, purely from strings, sizes and
 * times, without opening a file. A content type comes either from a table keyed by extension or
 * from leading bytes, checked against signatures, then HTML tags, then for binary bytes. Range
 * headers become start and length pairs clipped to the file size, and dates are formatted and
 * parsed with the same month names. Listings escape each entry name separately for the link and
 * for the visible text. The functions share only constant tables, so calls need no order.
 */
#include "http/file_meta.hpp"

#include "http/path.hpp"

#include <algorithm>
#include <array>
#include <charconv>

namespace http {

namespace {

char to_lower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool iequals(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (to_lower(a[i]) != to_lower(b[i])) return false;
    }
    return true;
}

bool istarts_with(std::string_view s, std::string_view prefix) noexcept {
    return s.size() >= prefix.size() && iequals(s.substr(0, prefix.size()), prefix);
}

std::string_view trim(std::string_view s) noexcept {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

/// Only ASCII digits, no sign, no overflow.
std::optional<std::uint64_t> parse_digits(std::string_view s) noexcept {
    if (s.empty()) return std::nullopt;
    std::uint64_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars stops at the first non-digit without an error, so the end pointer must be checked
    // too: "12a" yields 12 but is refused. Overflow past 64 bits shows up in ec.
    if (ec != std::errc{} || p != s.data() + s.size()) return std::nullopt;
    return v;
}

struct ext_type {
    std::string_view ext;
    std::string_view type;
};

// Keys carry the leading dot because the lookup compares from the dot on. The count is part of the
// type, so a new row needs it raised.
constexpr std::array<ext_type, 28> ext_types{{
    {".avif", "image/avif"},
    {".bmp", "image/bmp"},
    {".css", "text/css; charset=utf-8"},
    {".csv", "text/csv; charset=utf-8"},
    {".gif", "image/gif"},
    {".gz", "application/gzip"},
    {".htm", "text/html; charset=utf-8"},
    {".html", "text/html; charset=utf-8"},
    {".ico", "image/x-icon"},
    {".jpeg", "image/jpeg"},
    {".jpg", "image/jpeg"},
    {".js", "text/javascript; charset=utf-8"},
    {".json", "application/json"},
    {".mjs", "text/javascript; charset=utf-8"},
    {".mp3", "audio/mpeg"},
    {".mp4", "video/mp4"},
    {".pdf", "application/pdf"},
    {".png", "image/png"},
    {".svg", "image/svg+xml"},
    {".tif", "image/tiff"},
    {".tiff", "image/tiff"},
    {".txt", "text/plain; charset=utf-8"},
    {".wasm", "application/wasm"},
    {".webm", "video/webm"},
    {".webp", "image/webp"},
    {".woff", "font/woff"},
    {".woff2", "font/woff2"},
    {".xml", "text/xml; charset=utf-8"},
}};

// Tags that mark the start of an HTML document when followed by a blank or '>'.
constexpr std::array<std::string_view, 17> html_starts{
    "<!DOCTYPE HTML", "<HTML", "<HEAD", "<SCRIPT", "<IFRAME", "<H1",   "<DIV",  "<FONT", "<TABLE",
    "<A",             "<STYLE", "<TITLE", "<B",     "<BODY",   "<BR",  "<P",    "<!--"};

bool is_binary_byte(unsigned char c) noexcept {
    // Tab, line feed, form feed, carriage return and escape are left out since they occur in text;
    // bytes from 0x80 up also count as text, so UTF-8 passes.
    return c <= 0x08 || c == 0x0B || (c >= 0x0E && c <= 0x1A) || (c >= 0x1C && c <= 0x1F);
}

// Indexed by tm_wday, where 0 is Sunday. http_date passes data() to %s, which works only because
// these views cover whole null-terminated literals.
constexpr std::array<std::string_view, 7> weekdays{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 12> months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

/// Percent-encodes everything but unreserved characters, so that an entry
/// name can be neither markup nor a URL scheme inside href="...".
std::string escape_href(std::string_view name) {
    return percent_encode(name);
}

std::string escape_html(std::string_view s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&#34;"; break;
            case '\'': out += "&#39;"; break;
            default: out.push_back(c);
        }
    }
    return out;
}

}  // namespace

std::string_view mime_by_extension(std::string_view file_name) {
    auto slash = file_name.find_last_of('/');
    // Dropping the directories first keeps a dot in them from counting: "v1.2/readme" has no
    // extension, while "a.tar.gz" is looked up as ".gz".
    if (slash != std::string_view::npos) file_name.remove_prefix(slash + 1);
    auto dot = file_name.find_last_of('.');
    if (dot == std::string_view::npos) return {};
    std::string_view ext = file_name.substr(dot);
    for (auto const& e : ext_types) {
        if (iequals(e.ext, ext)) return e.type;
    }
    return {};
}

std::string_view sniff_content_type(std::string_view head) {
    if (head.size() > 512) head = head.substr(0, 512);
    auto starts = [&](std::string_view sig) { return head.substr(0, sig.size()) == sig; };

    if (starts("\x89PNG\r\n\x1a\n")) return "image/png";
    if (starts("\xFF\xD8\xFF")) return "image/jpeg";
    if (starts("GIF87a") || starts("GIF89a")) return "image/gif";
    if (head.size() >= 14 && starts("RIFF") && head.substr(8, 6) == "WEBPVP") return "image/webp";
    if (starts("BM")) return "image/bmp";
    // The explicit length is needed because the signature starts with a null byte, at which a
    // plain literal would end.
    if (starts(std::string_view("\x00\x00\x01\x00", 4))) return "image/x-icon";
    if (starts("%PDF-")) return "application/pdf";
    if (starts("PK\x03\x04")) return "application/zip";
    if (starts("\x1F\x8B\x08")) return "application/x-gzip";

    std::string_view text = head;
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' ||
                             text.front() == '\r' || text.front() == '\f')) {
        text.remove_prefix(1);
    }
    for (auto tag : html_starts) {
        if (!istarts_with(text, tag)) continue;
        if (tag == "<!--") return "text/html; charset=utf-8";
        // The byte after the tag must end it, so "<B" does not match "<base>"; a head cut right
        // after the tag is no match either.
        if (text.size() > tag.size() && (text[tag.size()] == ' ' || text[tag.size()] == '>')) {
            return "text/html; charset=utf-8";
        }
    }
    if (text.substr(0, 5) == "<?xml") return "text/xml; charset=utf-8";

    // An empty head has no binary byte, so an empty file is reported as plain text.
    bool binary = std::any_of(head.begin(), head.end(),
                              [](char c) { return is_binary_byte(static_cast<unsigned char>(c)); });
    return binary ? "application/octet-stream" : "text/plain; charset=utf-8";
}

range_request parse_range(std::string_view header, std::uint64_t size) {
    range_request whole;
    header = trim(header);
    if (!istarts_with(header, "bytes=")) return whole;
    std::string_view rest = header.substr(6);

    range_request out;
    bool any_item = false;
    while (true) {
        auto comma = rest.find(',');
        std::string_view item = trim(rest.substr(0, comma));
        if (!item.empty()) {
            any_item = true;
            auto dash = item.find('-');
            if (dash == std::string_view::npos) return whole;
            std::string_view first = trim(item.substr(0, dash));
            std::string_view last = trim(item.substr(dash + 1));
            if (first.empty()) {
                // Suffix form: the last N bytes.
                auto n = parse_digits(last);
                if (!n) return whole;
                if (*n > 0 && size > 0) {
                    // Capping at size keeps size - len from wrapping: with 100 bytes, "-20" gives
                    // start 80, length 20, and "-500" gives start 0, length 100.
                    std::uint64_t len = std::min(*n, size);
                    out.ranges.push_back({size - len, len});
                }
            } else {
                auto start = parse_digits(first);
                if (!start) return whole;
                // Last valid offset, kept as the end of an open range such as "50-". The zero case
                // avoids wrapping below 0; no range comes of it, since no start is below size 0.
                std::uint64_t end = size == 0 ? 0 : size - 1;
                if (!last.empty()) {
                    auto e = parse_digits(last);
                    if (!e || *e < *start) return whole;
                    end = std::min(*e, end);
                }
                // A start at or past the end is dropped without failing the other items. With 100
                // bytes, "90-200" has its end cut to 99 and length 10, while "100-" is dropped.
                if (*start < size) out.ranges.push_back({*start, end - *start + 1});
            }
        }
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    // "bytes=," holds no item and counts as malformed, whereas "bytes=-0" is an item that adds no
    // range and so is unsatisfiable.
    if (!any_item) return whole;
    out.what = out.ranges.empty() ? range_request::kind::unsatisfiable : range_request::kind::partial;
    return out;
}

std::string http_date(std::time_t t) {
    std::tm g{};
    gmtime_r(&t, &g);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d GMT",
                  weekdays[static_cast<std::size_t>(g.tm_wday % 7)].data(), g.tm_mday,
                  months[static_cast<std::size_t>(g.tm_mon % 12)].data(), g.tm_year + 1900, g.tm_hour,
                  g.tm_min, g.tm_sec);
    return buf;
}

std::optional<std::time_t> parse_http_date(std::string_view text) {
    // "Sun, 06 Nov 1994 08:49:37 GMT": fixed width, 29 characters.
    text = trim(text);
    if (text.size() != 29 || text[3] != ',' || text[4] != ' ' || text[7] != ' ' || text[11] != ' ' ||
        text[16] != ' ' || text[19] != ':' || text[22] != ':' || text.substr(25) != " GMT") {
        return std::nullopt;
    }
    auto num = [&](std::size_t pos, std::size_t len) { return parse_digits(text.substr(pos, len)); };
    auto day = num(5, 2), year = num(12, 4), hour = num(17, 2), min = num(20, 2), sec = num(23, 2);
    if (!day || !year || !hour || !min || !sec) return std::nullopt;
    // Names match in exact case; the position found is also tm_mon, so "Nov" gives 10.
    auto mon = std::find(months.begin(), months.end(), text.substr(8, 3));
    if (mon == months.end()) return std::nullopt;
    // Second 60 is let through for leap seconds; timegm carries it into the next minute.
    if (*day < 1 || *day > 31 || *hour > 23 || *min > 59 || *sec > 60) return std::nullopt;
    std::tm t{};
    t.tm_year = static_cast<int>(*year) - 1900;
    t.tm_mon = static_cast<int>(mon - months.begin());
    t.tm_mday = static_cast<int>(*day);
    t.tm_hour = static_cast<int>(*hour);
    t.tm_min = static_cast<int>(*min);
    t.tm_sec = static_cast<int>(*sec);
    // timegm reads the fields as UTC, where mktime would apply the local time zone.
    return timegm(&t);
}

std::string directory_listing(std::vector<dir_entry> entries) {
    std::sort(entries.begin(), entries.end(),
              [](const dir_entry& a, const dir_entry& b) { return a.name < b.name; });
    std::string out = "<pre>\n";
    for (auto const& e : entries) {
        std::string name = e.name + (e.is_dir ? "/" : "");
        // The slash is added after encoding, since percent_encode would turn it into %2F.
        std::string href = escape_href(e.name) + (e.is_dir ? "/" : "");
        out += "<a href=\"" + href + "\">" + escape_html(name) + "</a>\n";
    }
    out += "</pre>\n";
    return out;
}

}  // namespace http
