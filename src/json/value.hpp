#pragma once
// The JSON value that replies are built from. Records turn themselves into
// an `object` (members in field order); maps become a `sorted` object.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace json {

class value;

/// Members in the order they are written.
using object = std::vector<std::pair<std::string, value>>;
using array = std::vector<value>;

/// A 32-bit real, written in the shortest form that reads back as the same float.
struct f32 {
    float v;
};

/// A stored JSON document, written as that document (compacted, HTML-escaped).
/// Writing fails when `text` is not one valid JSON value.
struct raw {
    std::string text;
};

class value {
public:
    using storage = std::variant<std::nullptr_t, bool, std::int64_t, double, f32, std::string, raw,
                                 array, object>;

    value() noexcept : v_(nullptr) {}
    value(std::nullptr_t) noexcept : v_(nullptr) {}
    value(bool b) noexcept : v_(b) {}
    value(int i) noexcept : v_(static_cast<std::int64_t>(i)) {}
    value(long i) noexcept : v_(static_cast<std::int64_t>(i)) {}
    value(long long i) noexcept : v_(static_cast<std::int64_t>(i)) {}
    value(double d) noexcept : v_(d) {}
    value(f32 f) noexcept : v_(f) {}
    value(std::string s) noexcept : v_(std::move(s)) {}
    value(std::string_view s) : v_(std::string(s)) {}
    value(const char* s) : v_(std::string(s)) {}
    value(raw r) noexcept : v_(std::move(r)) {}
    value(array a) noexcept : v_(std::move(a)) {}
    value(object o) noexcept : v_(std::move(o)) {}

    const storage& get() const noexcept { return v_; }
    storage& get() noexcept { return v_; }

private:
    storage v_;
};

/// An object built as a map: members sorted by name (byte order), as map-built
/// objects are written (envelopes of the status writer, list payloads, ...).
object sorted(object members);

}  // namespace json
