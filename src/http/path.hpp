#pragma once
// Path helpers shared by the router and the file server.

#include <string>
#include <string_view>

namespace http {

/// Cleans a decoded URL path: makes it absolute, merges repeated slashes and
/// resolves "." and ".." (never above "/"). A trailing slash is kept, except
/// that the result of cleaning "/" or an empty path is "/".
std::string clean_path(std::string_view path);

/// Percent-encodes a decoded path for a Location header: unreserved characters,
/// sub-delimiters, ':', '@' and '/' stay, everything else is escaped.
std::string escape_path(std::string_view path);

}  // namespace http
