// Validation and compaction of stored JSON documents.

#include "json/writer.hpp"

#include "json/text.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace json {

namespace {

// The four blanks JSON permits; std::isspace would also let vertical tab and form feed through.
bool is_blank(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }
bool is_hex(char c) noexcept {
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Walks the document once with an explicit stack (no recursion, so deep
// nesting cannot exhaust the stack) and writes the compact form as it goes.
class compactor {
public:
    compactor(std::string_view in, std::string& out) : in_(in), out_(out) {}

    // Each round skips blanks and lets the state decide what the next character may be. For "[1,
    // 2]" the states are value, value_or_end_array, after_value, value, after_value, after_value,
    // and the output is "[1,2]".
    bool run() {
        state st = state::value;
        while (true) {
            skip_blanks();
            if (pos_ == in_.size()) {
                break;
            }
            const char c = in_[pos_];
            switch (st) {
                case state::value_or_end_array:
                    // Accepted only straight after '['. After a comma the state is value, where
                    // ']' starts nothing, so "[]" passes and "[1,]" fails.
                    if (c == ']') {
                        close();
                        st = state::after_value;
                        break;
                    }
                    [[fallthrough]];
                case state::value:
                    if (!start_value(c, st)) {
                        return false;
                    }
                    break;
                case state::key_or_end_object:
                    // The same rule for objects: a comma leads to key, which insists on a quote,
                    // so a trailing comma before '}' is refused.
                    if (c == '}') {
                        close();
                        st = state::after_value;
                        break;
                    }
                    [[fallthrough]];
                case state::key:
                    if (c != '"' || !string()) {
                        return false;
                    }
                    st = state::colon;
                    break;
                case state::colon:
                    if (c != ':') {
                        return false;
                    }
                    emit_char();
                    st = state::value;
                    break;
                case state::after_value:
                    if (stack_.empty()) {
                        return false;  // text after the document
                    }
                    if (c == ',') {
                        emit_char();
                        st = stack_.back() == '{' ? state::key : state::value;
                    } else if ((c == '}' && stack_.back() == '{') ||
                               (c == ']' && stack_.back() == '[')) {
                        // The closed container is itself a finished value of its parent, so the
                        // state stays after_value.
                        close();
                    } else {
                        return false;
                    }
                    break;
            }
        }
        // Both tests are needed: blank input ends still in value, while "[1" ends in after_value
        // with a bracket open.
        return st == state::after_value && stack_.empty();
    }

private:
    enum class state { value, value_or_end_array, key_or_end_object, key, colon, after_value };

    void skip_blanks() {
        while (pos_ < in_.size() && is_blank(in_[pos_])) {
            ++pos_;
        }
    }

    void emit_char() { out_.push_back(in_[pos_++]); }

    // Callers have matched the bracket against the innermost open one, so the stack is not empty
    // here.
    void close() {
        stack_.pop_back();
        emit_char();
    }

    // A scalar is consumed whole here, but a container only has its opening bracket taken: its
    // contents come back through the loop in run(), which is what keeps nesting off the call
    // stack.
    bool start_value(char c, state& st) {
        if (c == '{' || c == '[') {
            stack_.push_back(c);
            emit_char();
            st = c == '{' ? state::key_or_end_object : state::value_or_end_array;
            return true;
        }
        st = state::after_value;
        if (c == '"') {
            return string();
        }
        if (c == '-' || is_digit(c)) {
            return number();
        }
        return literal("true") || literal("false") || literal("null");
    }

    // Does not look past the word: in "truex" the x is left for run(), which refuses it in
    // after_value.
    bool literal(std::string_view word) {
        if (in_.substr(pos_, word.size()) != word) {
            return false;
        }
        out_.append(word);
        pos_ += word.size();
        return true;
    }

    std::size_t digits() {
        const std::size_t start = pos_;
        while (pos_ < in_.size() && is_digit(in_[pos_])) {
            ++pos_;
        }
        return pos_ - start;
    }

    // The literal is kept exactly as written.
    bool number() {
        const std::size_t start = pos_;
        if (in_[pos_] == '-') {
            ++pos_;
        }
        // A leading zero stands alone. In "01" the number ends after the 0, and run() then refuses
        // the 1 in after_value.
        if (pos_ < in_.size() && in_[pos_] == '0') {
            ++pos_;
        } else if (digits() == 0) {
            return false;
        }
        if (pos_ < in_.size() && in_[pos_] == '.') {
            ++pos_;
            if (digits() == 0) {
                return false;
            }
        }
        if (pos_ < in_.size() && (in_[pos_] == 'e' || in_[pos_] == 'E')) {
            ++pos_;
            if (pos_ < in_.size() && (in_[pos_] == '+' || in_[pos_] == '-')) {
                ++pos_;
            }
            if (digits() == 0) {
                return false;
            }
        }
        out_.append(in_, start, pos_ - start);
        return true;
    }

    // Bytes and escapes are kept as written; only the characters that are
    // unsafe in HTML or JavaScript are turned into escapes.
    bool string() {
        emit_char();  // opening quote
        while (pos_ < in_.size()) {
            const auto b = static_cast<unsigned char>(in_[pos_]);
            if (b == '"') {
                emit_char();
                return true;
            }
            // JSON wants control characters inside strings escaped, so a raw newline or tab fails
            // the document.
            if (b < 0x20) {
                return false;
            }
            // The escape is consumed as a unit, so the quote in \" is not taken for the end of the
            // string.
            if (b == '\\') {
                if (!escape()) {
                    return false;
                }
                continue;
            }
            if (b == '<') {
                out_.append("\\u003c");
            } else if (b == '>') {
                out_.append("\\u003e");
            } else if (b == '&') {
                out_.append("\\u0026");
            } else if (detail::is_line_or_paragraph_separator(in_, pos_)) {
                // Both separators are three bytes in UTF-8 and differ only in the last, A8 or A9.
                // The helper has already checked that all three are present.
                out_.append(static_cast<unsigned char>(in_[pos_ + 2]) == 0xA8 ? "\\u2028"
                                                                               : "\\u2029");
                pos_ += 3;
                continue;
            } else {
                out_.push_back(static_cast<char>(b));
            }
            ++pos_;
        }
        return false;  // unterminated
    }

    bool escape() {
        if (pos_ + 1 >= in_.size()) {
            return false;
        }
        const char kind = in_[pos_ + 1];
        std::size_t len = 2;
        if (kind == 'u') {
            if (pos_ + 6 > in_.size()) {
                return false;
            }
            for (std::size_t k = 2; k < 6; ++k) {
                if (!is_hex(in_[pos_ + k])) {
                    return false;
                }
            }
            len = 6;
        } else if (std::string_view("\"\\/bfnrt").find(kind) == std::string_view::npos) {
            return false;
        }
        out_.append(in_, pos_, len);
        pos_ += len;
        return true;
    }

    std::string_view in_;
    std::string& out_;
    std::size_t pos_ = 0;
    // Open brackets, innermost last. The top one decides which closer fits and whether a comma
    // leads to a key or a value.
    std::vector<char> stack_;
};

}  // namespace

// The compactor writes while it checks, so a document that fails late has already left output
// behind. Cutting back to the starting length means the caller's earlier text survives and nothing
// partial is added. The text must not point into out, whose buffer can move as it grows.
boost::system::error_code append_raw(std::string& out, std::string_view text) {
    const std::size_t mark = out.size();
    compactor c(text, out);
    if (!c.run()) {
        out.resize(mark);
        return write_error::invalid_document;
    }
    return {};
}

}  // namespace json
