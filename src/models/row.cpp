/*
 * Reads cells of a result row and converts them to the type asked for. Each typed getter finds a
 * cell by name or position and passes a pointer to one of the converters at the top, where null
 * stands for an absent cell. The converters try the stored types in turn and fall through to zero
 * or an empty string for NULL, so the getters need no error path.
 */
#include "models/row.hpp"

#include <charconv>

namespace models {

namespace {

std::int64_t to_i64(const row::cell* c) {
    if (c == nullptr) return 0;
    if (const auto* i = std::get_if<std::int64_t>(c)) return *i;
    // The cast drops the fraction toward zero: 3.9 gives 3 and -2.7 gives -2.
    if (const auto* f = std::get_if<float>(c)) return static_cast<std::int64_t>(*f);
    if (const auto* d = std::get_if<double>(c)) return static_cast<std::int64_t>(*d);
    if (const auto* s = std::get_if<std::string>(c)) {
        std::int64_t out = 0;
        auto [ptr, ec] = std::from_chars(s->data(), s->data() + s->size(), out);
        // The whole text must be a number that fits: "12" gives 12, while "12.5", "12 " and a
        // value too large for 64 bits give 0.
        if (ec != std::errc() || ptr != s->data() + s->size()) return 0;
        return out;
    }
    return 0;
}

double to_f64(const row::cell* c) {
    if (c == nullptr) return 0;
    if (const auto* d = std::get_if<double>(c)) return *d;
    if (const auto* f = std::get_if<float>(c)) return *f;
    if (const auto* i = std::get_if<std::int64_t>(c)) return static_cast<double>(*i);
    if (const auto* s = std::get_if<std::string>(c)) {
        double out = 0;
        auto [ptr, ec] = std::from_chars(s->data(), s->data() + s->size(), out);
        // As with integers, trailing characters spoil the value: "1.5" gives 1.5, "1.5x" gives 0.
        if (ec != std::errc() || ptr != s->data() + s->size()) return 0;
        return out;
    }
    return 0;
}

float to_f32(const row::cell* c) {
    if (c != nullptr) {
        // A stored float is returned untouched; other types are converted to double first and then
        // narrowed.
        if (const auto* f = std::get_if<float>(c)) return *f;
    }
    return static_cast<float>(to_f64(c));
}

std::string to_str(const row::cell* c) {
    if (c == nullptr) return {};
    if (const auto* s = std::get_if<std::string>(c)) return *s;
    if (const auto* i = std::get_if<std::int64_t>(c)) return std::to_string(*i);
    char buf[64];
    if (const auto* f = std::get_if<float>(c)) {
        // Formatting the float itself gives the shortest text that reads back to it, so 0.1f
        // becomes "0.1". Widened to double first, it would show digits such as 0.10000000149.
        auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, *f);
        return ec == std::errc() ? std::string(buf, ptr) : std::string();
    }
    if (const auto* d = std::get_if<double>(c)) {
        auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, *d);
        return ec == std::errc() ? std::string(buf, ptr) : std::string();
    }
    return {};
}

}  // namespace

std::ptrdiff_t row::index_of(std::string_view column) const noexcept {
    // A default-constructed row has no column list.
    if (!columns_) return -1;
    for (std::size_t i = 0; i < columns_->size(); ++i) {
        // The comparison is case-sensitive, and when two columns share a name the first one wins.
        if ((*columns_)[i] == column) return static_cast<std::ptrdiff_t>(i);
    }
    return -1;
}

const row::cell* row::at(std::size_t index) const noexcept {
    // This also covers a name whose position has no cell, so find can pass its index on unchecked.
    if (index >= cells_.size()) return nullptr;
    return &cells_[index];
}

const row::cell* row::find(std::string_view column) const noexcept {
    const auto i = index_of(column);
    if (i < 0) return nullptr;
    return at(static_cast<std::size_t>(i));
}

bool row::is_null(std::string_view column) const noexcept {
    const cell* c = find(column);
    // An absent column counts as NULL here; index_of tells the two apart.
    return c == nullptr || std::holds_alternative<std::monostate>(*c);
}
bool row::is_null(std::size_t index) const noexcept {
    const cell* c = at(index);
    return c == nullptr || std::holds_alternative<std::monostate>(*c);
}

std::int64_t row::i64(std::string_view column) const { return to_i64(find(column)); }
std::int64_t row::i64(std::size_t index) const { return to_i64(at(index)); }
double row::f64(std::string_view column) const { return to_f64(find(column)); }
double row::f64(std::size_t index) const { return to_f64(at(index)); }
float row::f32(std::string_view column) const { return to_f32(find(column)); }
float row::f32(std::size_t index) const { return to_f32(at(index)); }
std::string row::str(std::string_view column) const { return to_str(find(column)); }
std::string row::str(std::size_t index) const { return to_str(at(index)); }

}  // namespace models
