/*
 * Reads integers from a request's query and path and derives the row offset and limit from them.
 * ParseInt does the reading for the other functions and turns bad text into 0, which they treat
 * like a missing value: PathId refuses it, a page of 0 gives offset 0, and a size of 0 gives the
 * configured page size.
 */
#include "util/paging.hpp"

#include "setting/setting.hpp"

#include <limits>
#include <string>

namespace util {
namespace {

constexpr std::int64_t max_value = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t min_value = std::numeric_limits<std::int64_t>::min();

/// a * b, clamped to the 64-bit range instead of wrapping.
std::int64_t clamped_product(std::int64_t a, std::int64_t b) noexcept {
    std::int64_t out = 0;
    if (!__builtin_mul_overflow(a, b, &out)) return out;
    return (a < 0) != (b < 0) ? min_value : max_value;
}

}  // namespace

std::int64_t ParseInt(std::string_view text) noexcept {
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return 0;
    // Accumulate towards the sign's side so the most negative value fits.
    std::int64_t out = 0;
    bool overflow = false;
    for (const char c : text) {
        if (c < '0' || c > '9') return 0;
        // The loop goes on after an overflow so that a later non-digit still gives 0 rather than a
        // bound.
        if (overflow) continue;
        const std::int64_t digit = c - '0';
        if (__builtin_mul_overflow(out, 10, &out) ||
            __builtin_add_overflow(out, negative ? -digit : digit, &out)) {
            overflow = true;
        }
    }
    if (overflow) return negative ? min_value : max_value;
    return out;
}

std::int64_t QueryInt(const http::context& ctx, std::string_view key) {
    const std::optional<std::string> value = ctx.query(key);
    return value ? ParseInt(*value) : 0;
}

std::optional<std::int64_t> PathId(const http::context& ctx) {
    const std::int64_t id = ParseInt(ctx.param("id"));
    // Also refuses unreadable text, which ParseInt has turned into 0.
    if (id < 1) return std::nullopt;
    return id;
}

std::int64_t GetPage(const http::context& ctx) {
    const std::int64_t page = QueryInt(ctx, "page");
    std::int64_t size = QueryInt(ctx, "size");
    if (size == 0) size = setting::AppSetting.PageSize;
    // Returning here also keeps page - 1 from overflowing at the lowest value.
    if (page <= 0) return 0;
    // Page 3 with size 20 skips (3 - 1) * 20 = 40 rows.
    return clamped_product(page - 1, size);
}

std::int64_t GetLimit(const http::context& ctx) {
    const std::int64_t size = QueryInt(ctx, "size");
    // Negative sizes fall back too, whereas GetPage replaces only 0.
    return size > 0 ? size : setting::AppSetting.PageSize;
}

}  // namespace util
