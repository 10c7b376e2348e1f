/*
 * Turns INI text into a map of sections, each a map from key to value. parse_ini drops a leading
 * byte-order mark, the parser cuts the text into line views, and run() walks them with the cursor
 * i_, handing lines to section_name or key_line. Values that span lines advance that same cursor,
 * so run() resumes after the last line they used. The first error ends the parse and no partial
 * file is returned. The views point into the caller's text, which must stay alive during the run;
 * the result owns its strings.
 */
#include "setting/ini.hpp"

#include <vector>

namespace setting {

namespace {

using boost::system::in_place_error;

constexpr std::string_view bom = "\xEF\xBB\xBF";
constexpr std::string_view blanks = " \t\r\v\f";

std::string_view trim_left(std::string_view s) {
    const auto pos = s.find_first_not_of(blanks);
    return pos == std::string_view::npos ? std::string_view{} : s.substr(pos);
}

std::string_view trim_right(std::string_view s) {
    const auto pos = s.find_last_not_of(blanks);
    return pos == std::string_view::npos ? std::string_view{} : s.substr(0, pos + 1);
}

std::string_view trim(std::string_view s) { return trim_right(trim_left(s)); }

bool is_comment_mark(char c) { return c == '#' || c == ';'; }

// A final "\n" does not produce an extra empty line, but blank lines in between are kept, so that
// an index plus one is the line number shown in errors.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        // Matters for verbatim values, which are not trimmed: with CRLF text the "\r" would
        // otherwise end up inside them.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return lines;
}

std::string line_error(std::size_t index, std::string_view what) {
    return "line " + std::to_string(index + 1) + ": " + std::string(what);
}

// Good for one run: run() moves file_ out at the end.
class parser {
public:
    explicit parser(std::string_view text) : lines_(split_lines(text)) {}

    ini_result run() {
        // The default section exists even when the text has no keys for it. Holding a pointer is
        // fine because inserting into a std::map does not move its existing entries.
        ini_section* current = &file_.sections[""];
        for (i_ = 0; i_ < lines_.size(); ++i_) {
            const std::string_view line = trim_left(lines_[i_]);
            if (line.empty() || is_comment_mark(line.front())) continue;
            if (line.front() == '[') {
                auto name = section_name(line);
                if (!name) return ini_result(in_place_error, name.error());
                // A repeated header finds the existing section again, so later keys are added to
                // it.
                current = &file_.sections[*name];
                continue;
            }
            if (auto kept = key_line(line, *current); !kept) {
                return ini_result(in_place_error, kept.error());
            }
        }
        return std::move(file_);
    }

private:
    using text_result = boost::system::result<std::string, std::string>;
    using void_result = boost::system::result<void, std::string>;

    text_result section_name(std::string_view line) const {
        // The first "]" ends the name, so "[a]b]" is refused for the text after it.
        const auto close = line.find(']');
        if (close == std::string_view::npos) {
            return text_result(in_place_error, line_error(i_, "unclosed section header"));
        }
        const std::string_view rest = trim_left(line.substr(close + 1));
        if (!rest.empty() && !is_comment_mark(rest.front())) {
            return text_result(in_place_error, line_error(i_, "text after section header"));
        }
        const std::string_view name = trim(line.substr(1, close - 1));
        if (name.empty()) return text_result(in_place_error, line_error(i_, "empty section name"));
        return text_result(boost::system::in_place_value, name);
    }

    void_result key_line(std::string_view line, ini_section& section) {
        // Whichever mark comes first splits the line: "url: a=b" gives the key "url" and the value
        // "a=b".
        const auto delim = line.find_first_of("=:");
        if (delim == std::string_view::npos) {
            return void_result(in_place_error,
                               line_error(i_, "neither a section header, a key nor a comment"));
        }
        const std::string_view key = trim(line.substr(0, delim));
        if (key.empty()) return void_result(in_place_error, line_error(i_, "empty key name"));

        const std::string_view raw = trim_left(line.substr(delim + 1));
        std::string value;
        if (raw.starts_with("\"\"\"")) {
            auto v = verbatim(raw.substr(3), "\"\"\"");
            if (!v) return void_result(in_place_error, v.error());
            value = std::move(*v);
        } else if (raw.starts_with('`')) {
            auto v = verbatim(raw.substr(1), "`");
            if (!v) return void_result(in_place_error, v.error());
            value = std::move(*v);
        } else {
            value = plain(raw);
        }
        // Overwrites an earlier value of the same key; a plain insert would keep the old one.
        section.insert_or_assign(std::string(key), std::move(value));
        return {};
    }

    // `body` is the rest of the key's line after the opening mark.
    text_result verbatim(std::string_view body, std::string_view mark) {
        // i_ moves on while the closing mark is sought, so the opening line is remembered for the
        // error text.
        const std::size_t start = i_;
        std::string value;
        for (;;) {
            // The search runs from the right, so marks inside the value survive: a`b` after the
            // opening mark gives a`b. What follows the last mark on that line is dropped.
            const auto close = body.rfind(mark);
            if (close != std::string_view::npos) {
                value.append(body.substr(0, close));
                return text_result(boost::system::in_place_value, std::move(value));
            }
            value.append(body);
            if (i_ + 1 >= lines_.size()) {
                return text_result(in_place_error, line_error(start, "unclosed verbatim value"));
            }
            // Added only when another line follows. A closing mark alone on its line therefore
            // leaves the value ending in "\n".
            value.push_back('\n');
            body = lines_[++i_];
        }
    }

    std::string plain(std::string_view raw) {
        std::string value(trim_right(raw));
        // A joined line may itself end in "\", which the next pass handles. Joined lines are not
        // checked for headers or comments, and a "\" on the last line is simply dropped. The
        // blanks before the "\" stay: "a \" followed by "  b" gives "a b".
        while (!value.empty() && value.back() == '\\') {
            value.pop_back();
            if (i_ + 1 >= lines_.size()) break;
            value.append(trim_right(trim_left(lines_[++i_])));
        }
        std::string_view v = value;
        // The cut comes after joining, so a "#" on the first line also discards the lines joined
        // to it. It also comes before the quotes are removed, so quotes do not shield these marks;
        // a value holding one needs the verbatim form.
        v = trim(v.substr(0, v.find_first_of("#;")));
        // The size test keeps a single quote character from counting as both ends of a pair.
        if (v.size() >= 2 && v.front() == v.back() && (v.front() == '"' || v.front() == '\'')) {
            v = v.substr(1, v.size() - 2);
        }
        return std::string(v);
    }

    std::vector<std::string_view> lines_;
    // Index of the line being read, shared by run() and the value readers; after a value it rests
    // on the last line used.
    std::size_t i_ = 0;
    ini_file file_;
};

}  // namespace

const ini_section* ini_file::section(std::string_view name) const {
    const auto it = sections.find(name);
    return it == sections.end() ? nullptr : &it->second;
}

// The pointer refers into this ini_file and is valid only as long as the entry exists.
const std::string* ini_file::value(std::string_view name, std::string_view key) const {
    const ini_section* s = section(name);
    if (s == nullptr) return nullptr;
    const auto it = s->find(key);
    return it == s->end() ? nullptr : &it->second;
}

ini_result parse_ini(std::string_view text) {
    // Left in place, the mark would hide a "[" or "#" at the start of the first line.
    if (text.starts_with(bom)) text.remove_prefix(bom.size());
    return parser(text).run();
}

}  // namespace setting
