#pragma once
// The INI reader behind conf/app.ini.
//
// Reading rules:
// - a byte-order mark at the start is skipped; blank lines and lines whose
//   first non-blank character is "#" or ";" are comments;
// - "[name]" opens the section `name` (blanks inside the brackets trimmed; a
//   comment may follow the "]"); keys before the first header go to the
//   default section "", which the service does not read; a section given twice
//   is one section;
// - a key line is the name, the first "=" or ":" of the line, the value;
//   blanks around the name are removed; names are case-sensitive;
// - a value beginning with `"""` or "`" runs to the last matching mark on its
//   line and is taken verbatim; with no mark on that line it goes on over the
//   following lines (joined by "\n") up to the last mark on the first line that
//   has one;
// - any other value loses its trailing blanks; a trailing "\" joins the next
//   line (its leading blanks removed); then the value is cut before its first
//   "#" or ";", trimmed, and one pair of enclosing '...' or "..." is removed;
// - a key given twice in a section keeps its later value.
//
// Not valid: a line that is none of the above, a "[" without "]", text after
// a section's "]" that is not a comment, an empty section or key name, and a
// verbatim value still open at the end of the text. Error texts name the line
// but never repeat its contents, since a broken line may hold a secret.

#include <boost/system/result.hpp>

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace setting {

/// One section's keys and values.
using ini_section = std::map<std::string, std::string, std::less<>>;

/// A parsed INI text: sections by name ("" is the default section).
struct ini_file {
    std::map<std::string, ini_section, std::less<>> sections;

    /// The section called `name`, or nullptr when the text has none.
    const ini_section* section(std::string_view name) const;
    /// The value of `key` in section `name`, or nullptr when either is missing.
    const std::string* value(std::string_view name, std::string_view key) const;
};

/// The parsed file, or the error text such as "line 4: unclosed section header".
/// Read with `*r` and `r.error()`.
using ini_result = boost::system::result<ini_file, std::string>;

/// Parses `text` by the rules above.
ini_result parse_ini(std::string_view text);

}  // namespace setting
