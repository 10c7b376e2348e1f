#pragma once
// The "url" rule of request records.

#include <string_view>

namespace validate_service {

/// True when `text`, cut at its first '#', is a non-empty absolute URI:
/// a scheme (a letter, then letters, digits, '+', '-' or '.') and ':', then
///  - "//" authority ([userinfo@]host[:port], host possibly "[...]") and a path,
///  - or a path starting with '/',
///  - or any other (opaque) text, such as the "x@y" of "mailto:x@y".
/// Fails on any control character, a malformed '%' escape in the userinfo,
/// host or path, a character a host may not hold (such as a blank), a '['
/// without its ']', and a port that is not all digits. The part after the
/// first '?' is not examined beyond the control-character check.
bool IsUrl(std::string_view text) noexcept;

}  // namespace validate_service
