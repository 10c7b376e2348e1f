#pragma once
// File-serving rules that need no file: content types, byte ranges, HTTP dates
// and directory listings.

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace http {

/// Content-Type for a file name's extension (any letter case); empty when the
/// table has none.
std::string_view mime_by_extension(std::string_view file_name);

/// Content-Type guessed from a file's first bytes (up to 512): common image
/// formats, PDF, HTML, XML, plain text, else "application/octet-stream".
std::string_view sniff_content_type(std::string_view head);

struct byte_range {
    std::uint64_t start = 0;
    std::uint64_t length = 0;
};

struct range_request {
    enum class kind {
        whole,          ///< no usable Range header (absent or malformed): send the whole file
        partial,        ///< `ranges` holds the satisfiable ranges, in request order
        unsatisfiable,  ///< well-formed, but no range overlaps the file
    };
    kind what = kind::whole;
    std::vector<byte_range> ranges;
};

/// Reads a Range header value ("bytes=0-99,-20") against a file of `size` bytes.
range_request parse_range(std::string_view header, std::uint64_t size);

/// IMF-fixdate ("Sun, 06 Nov 1994 08:49:37 GMT").
std::string http_date(std::time_t t);
/// Reads an IMF-fixdate; nullopt for anything else.
std::optional<std::time_t> parse_http_date(std::string_view text);

/// One directory entry for a listing.
struct dir_entry {
    std::string name;
    bool is_dir = false;
};

/// The HTML listing of a directory: "<pre>", one "<a href=...>name</a>" line per
/// entry sorted by name (directories with a trailing "/"), "</pre>".
std::string directory_listing(std::vector<dir_entry> entries);

}  // namespace http
