#pragma once
// URL text helpers shared by the router, the file server and the form readers.

#include <optional>
#include <string>
#include <string_view>

namespace http {

/// Cleans a decoded URL path: makes it absolute, merges repeated slashes and
/// resolves "." and ".." (never above "/"). A trailing slash is kept, except
/// that the result of cleaning "/" or an empty path is "/".
std::string clean_path(std::string_view path);

/// Percent-encodes `text`: unreserved characters (letters, digits, "-._~") and
/// the characters of `keep` stay, every other byte becomes "%XX" (upper case).
std::string percent_encode(std::string_view text, std::string_view keep = {});

/// Percent-encodes a decoded path for a Location header: unreserved characters,
/// sub-delimiters, ':', '@' and '/' stay, everything else is escaped.
std::string escape_path(std::string_view path);

/// Decodes one key or value of a query or URL-encoded form: "%XX" escapes are
/// decoded and '+' reads as a blank. nullopt for a broken escape.
std::optional<std::string> decode_form_component(std::string_view in);

}  // namespace http
