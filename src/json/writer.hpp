#pragma once
// The JSON writer for replies: compact text, HTML-safe strings, numbers in the
// shortest form that reads back to the same value.

#include "json/value.hpp"

#include <boost/system/error_code.hpp>
#include <boost/system/result.hpp>

#include <string>
#include <string_view>
#include <system_error>

namespace json {

/// Why a value could not be written.
enum class write_error {
    invalid_document = 1,  ///< a `raw` whose text is not exactly one JSON value
    non_finite_number,     ///< NaN or an infinity, which JSON cannot express
};

const boost::system::error_category& write_category() noexcept;
boost::system::error_code make_error_code(write_error e) noexcept;

/// Writes `v` as compact JSON (no blanks between tokens). Objects keep their
/// member order. Fails only for a non-finite number or an invalid `raw`
/// document; nothing is partially returned then.
boost::system::result<std::string> serialize(const value& v);

/// Appends `s` to `out` as a quoted JSON string: valid UTF-8 as is, `"` `\`
/// and control characters escaped, `<` `>` `&` U+2028 U+2029 as \u escapes,
/// each byte of an invalid UTF-8 sequence as \ufffd.
void append_string(std::string& out, std::string_view s);

/// Appends the number forms `serialize` uses. Both fail (leaving `out`
/// unchanged) only for NaN and infinities.
boost::system::error_code append_number(std::string& out, double d);
boost::system::error_code append_number(std::string& out, f32 f);

/// Validates `text` as one JSON value and appends it compacted: blanks outside
/// strings dropped, string bytes and escapes kept, `<` `>` `&` U+2028 U+2029
/// inside strings escaped, number literals kept as written. On failure `out`
/// is left unchanged.
boost::system::error_code append_raw(std::string& out, std::string_view text);

}  // namespace json

namespace boost::system {
template <>
struct is_error_code_enum<::json::write_error> : std::true_type {};
}  // namespace boost::system
