#pragma once
// Form fields of a request body. Only the body is read: fields in the URL's
// query never count as form fields.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace http {

class context;

/// The fields of one body, in the order they appeared.
class form {
public:
    using field = std::pair<std::string, std::string>;

    form() = default;
    explicit form(std::vector<field> fields) : fields_(std::move(fields)) {}

    /// The value of the first field called `name` (exact, case-sensitive);
    /// empty when there is no such field.
    std::string value(std::string_view name) const;
    /// True when a field called `name` is present (possibly with an empty value).
    bool has(std::string_view name) const noexcept;
    const std::vector<field>& fields() const noexcept { return fields_; }

private:
    std::vector<field> fields_;
};

/// Parses `body` by its Content-Type header value:
/// - "application/x-www-form-urlencoded": pairs split at '&' or ';', '+' read
///   as a blank, percent escapes decoded; a pair with a broken escape is
///   skipped, the others still count.
/// - "multipart/form-data" with a boundary parameter (quoted or not): each
///   part named by its Content-Disposition "form-data" name gives a field;
///   file parts (those with a filename) are not fields. A body whose parts
///   cannot be delimited, or that lacks the closing delimiter, gives no
///   fields at all.
/// - anything else (JSON, no Content-Type, ...): no fields.
/// The media type is matched without regard to case; parameters such as a
/// charset are ignored. Never fails.
form parse_form(std::string_view content_type, std::string_view body);

/// parse_form of the request's Content-Type and body.
form parse_form(const context& ctx);

/// The first body field called `name`, or empty. Parses the body on each
/// call; use parse_form when several fields are read.
std::string form_value(const context& ctx, std::string_view name);

}  // namespace http
