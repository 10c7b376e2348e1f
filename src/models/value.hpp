#pragma once
// Bound values: what a `?` of a statement stands for. Values never become
// part of the SQL text; they travel to the server as parameters.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace models {

/// One bound value. `float` is kept apart from `double` so a FLOAT column
/// receives exactly the float it was given (0.01f stays 0.01f).
class value {
public:
    using storage = std::variant<std::nullptr_t, std::int64_t, double, float, std::string>;

    value() noexcept : v_(nullptr) {}
    value(std::nullptr_t) noexcept : v_(nullptr) {}
    value(int i) noexcept : v_(static_cast<std::int64_t>(i)) {}
    value(long i) noexcept : v_(static_cast<std::int64_t>(i)) {}
    value(long long i) noexcept : v_(static_cast<std::int64_t>(i)) {}
    value(double d) noexcept : v_(d) {}
    value(float f) noexcept : v_(f) {}
    value(std::string s) noexcept : v_(std::move(s)) {}
    value(std::string_view s) : v_(std::string(s)) {}
    value(const char* s) : v_(std::string(s)) {}

    bool is_null() const noexcept { return std::holds_alternative<std::nullptr_t>(v_); }
    const storage& get() const noexcept { return v_; }

    friend bool operator==(const value&, const value&) = default;

private:
    storage v_;
};

/// Column name -> value. Filter maps (one equality per entry; null means
/// IS NULL) and the value maps of updates. Kept sorted by column name, which
/// is the order updates write their assignments in.
using value_map = std::map<std::string, value, std::less<>>;

/// Columns with their values in a fixed order (the field order of a record),
/// for inserts and for conditions built from a record.
using column_values = std::vector<std::pair<std::string, value>>;

}  // namespace models
