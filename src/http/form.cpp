#include "http/form.hpp"

#include "http/context.hpp"
#include "http/path.hpp"

#include <optional>

namespace http {

namespace {

constexpr std::string_view kUrlEncoded = "application/x-www-form-urlencoded";
constexpr std::string_view kMultipart = "multipart/form-data";

char lower(char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool iequals(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

bool is_blank(char c) noexcept { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view s) noexcept {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

std::vector<form::field> parse_urlencoded(std::string_view body) {
    std::vector<form::field> fields;
    while (!body.empty()) {
        auto end = body.find_first_of("&;");
        std::string_view pair = body.substr(0, end);
        body = end == std::string_view::npos ? std::string_view{} : body.substr(end + 1);
        if (pair.empty()) continue;
        auto eq = pair.find('=');
        auto key = decode_form_component(pair.substr(0, eq));
        auto value = eq == std::string_view::npos ? std::optional<std::string>(std::string{})
                                                  : decode_form_component(pair.substr(eq + 1));
        if (!key || !value) continue;
        fields.emplace_back(std::move(*key), std::move(*value));
    }
    return fields;
}

/// A header value of the form `token *( ";" attribute "=" value )`, as used by
/// Content-Type and Content-Disposition. Attribute names are lower-cased;
/// quoted values are unquoted. Unparsable parameters are skipped.
struct header_value {
    std::string main;  // lower-cased
    std::vector<std::pair<std::string, std::string>> params;

    const std::string* param(std::string_view name) const noexcept {
        for (auto const& [k, v] : params) {
            if (k == name) return &v;
        }
        return nullptr;
    }
};

header_value parse_header_value(std::string_view in) {
    header_value out;
    auto semi = in.find(';');
    for (char c : trim(in.substr(0, semi))) out.main.push_back(lower(c));
    if (semi == std::string_view::npos) return out;
    std::size_t i = semi + 1;
    while (i < in.size()) {
        while (i < in.size() && (is_blank(in[i]) || in[i] == ';')) ++i;
        std::size_t name_start = i;
        while (i < in.size() && in[i] != '=' && in[i] != ';') ++i;
        std::string name;
        for (char c : trim(in.substr(name_start, i - name_start))) name.push_back(lower(c));
        if (i >= in.size() || in[i] != '=') continue;  // a parameter without a value
        ++i;
        while (i < in.size() && is_blank(in[i])) ++i;
        std::string value;
        if (i < in.size() && in[i] == '"') {
            ++i;
            bool closed = false;
            while (i < in.size()) {
                char c = in[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (c == '\\' && i < in.size()) c = in[i++];
                value.push_back(c);
            }
            if (!closed) break;  // an unterminated quote ends the list
        } else {
            std::size_t value_start = i;
            while (i < in.size() && in[i] != ';') ++i;
            value = std::string(trim(in.substr(value_start, i - value_start)));
        }
        if (!name.empty()) out.params.emplace_back(std::move(name), std::move(value));
    }
    return out;
}

/// Where a boundary line was found: the part content before it ends at
/// `content_end`; the next part begins at `next` (unless `close`).
struct delimiter {
    std::size_t content_end;
    std::size_t next;
    bool close;
};

/// Finds the first boundary line at or after `from`. A boundary line is
/// "--" boundary at the start of a line (or right at `from`), followed either by
/// "--" (the closing delimiter) or by optional blanks and a line break. The
/// line break before it (CRLF or LF) belongs to the delimiter, not the content.
std::optional<delimiter> find_delimiter(std::string_view body, std::size_t from,
                                        std::string_view dash_boundary) {
    std::size_t search = from;
    bool at_from = true;
    while (search <= body.size()) {
        std::size_t line_start;
        std::size_t content_end;
        if (at_from && body.substr(from).starts_with(dash_boundary)) {
            line_start = from;
            content_end = from;
        } else {
            auto nl = body.find(dash_boundary, search);
            // Only a match right after a line feed starts a line.
            while (nl != std::string_view::npos && (nl == 0 || nl - 1 < from || body[nl - 1] != '\n')) {
                nl = body.find(dash_boundary, nl + 1);
            }
            if (nl == std::string_view::npos) return std::nullopt;
            line_start = nl;
            content_end = nl - 1;
            if (content_end > from && body[content_end - 1] == '\r') --content_end;
        }
        at_from = false;
        std::size_t after = line_start + dash_boundary.size();
        if (body.substr(after).starts_with("--")) return delimiter{content_end, body.size(), true};
        std::size_t i = after;
        while (i < body.size() && is_blank(body[i])) ++i;
        if (body.substr(i).starts_with("\r\n")) return delimiter{content_end, i + 2, false};
        if (body.substr(i).starts_with("\n")) return delimiter{content_end, i + 1, false};
        // The boundary text followed by something else is content; look further.
        search = line_start + 1;
    }
    return std::nullopt;
}

/// Reads one line starting at `pos` (without its CRLF or LF); nullopt when the
/// body ends before a line break.
std::optional<std::string_view> read_line(std::string_view body, std::size_t& pos) {
    auto nl = body.find('\n', pos);
    if (nl == std::string_view::npos) return std::nullopt;
    std::string_view line = body.substr(pos, nl - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos = nl + 1;
    return line;
}

/// The Content-Disposition of a part's header block starting at `pos`; moves
/// `pos` past the blank line that ends the block. nullopt for a malformed block.
std::optional<std::string> read_part_headers(std::string_view body, std::size_t& pos) {
    std::string disposition;
    bool in_disposition = false;
    for (;;) {
        auto line = read_line(body, pos);
        if (!line) return std::nullopt;
        if (line->empty()) return disposition;
        if (is_blank(line->front())) {
            // A folded line continues the header above it.
            if (in_disposition) {
                disposition.push_back(' ');
                disposition.append(trim(*line));
            }
            continue;
        }
        auto colon = line->find(':');
        if (colon == std::string_view::npos || colon == 0) return std::nullopt;
        in_disposition = iequals(trim(line->substr(0, colon)), "content-disposition");
        if (in_disposition) disposition = std::string(trim(line->substr(colon + 1)));
    }
}

std::vector<form::field> parse_multipart(std::string_view body, std::string_view boundary) {
    const std::string dash_boundary = "--" + std::string(boundary);
    auto first = find_delimiter(body, 0, dash_boundary);
    if (!first || first->close) return {};
    std::vector<form::field> fields;
    std::size_t pos = first->next;
    for (;;) {
        auto disposition = read_part_headers(body, pos);
        if (!disposition) return {};
        auto end = find_delimiter(body, pos, dash_boundary);
        if (!end) return {};  // no closing delimiter: the body was cut off
        header_value cd = parse_header_value(*disposition);
        const std::string* name = cd.param("name");
        bool is_file = cd.param("filename") != nullptr || cd.param("filename*") != nullptr;
        if (cd.main == "form-data" && name != nullptr && !name->empty() && !is_file) {
            fields.emplace_back(*name, std::string(body.substr(pos, end->content_end - pos)));
        }
        if (end->close) return fields;
        pos = end->next;
    }
}

}  // namespace

std::string form::value(std::string_view name) const {
    for (auto const& [k, v] : fields_) {
        if (k == name) return v;
    }
    return {};
}

bool form::has(std::string_view name) const noexcept {
    for (auto const& f : fields_) {
        if (f.first == name) return true;
    }
    return false;
}

form parse_form(std::string_view content_type, std::string_view body) {
    header_value ct = parse_header_value(content_type);
    if (ct.main == kUrlEncoded) return form(parse_urlencoded(body));
    if (ct.main == kMultipart) {
        const std::string* boundary = ct.param("boundary");
        if (boundary == nullptr || boundary->empty()) return {};
        return form(parse_multipart(body, *boundary));
    }
    return {};
}

form parse_form(const context& ctx) { return parse_form(ctx.header("Content-Type"), ctx.body()); }

std::string form_value(const context& ctx, std::string_view name) {
    return parse_form(ctx).value(name);
}

}  // namespace http
