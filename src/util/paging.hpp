#pragma once
// Integer query values, the ":id" path check and paging.

#include "http/context.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace util {

/// Strict base-10: an optional '+' or '-', then one or more digits, nothing
/// else (no blanks, no fraction). Anything else, and empty text, gives 0; a
/// number beyond 64 bits gives the nearest bound.
std::int64_t ParseInt(std::string_view text) noexcept;

/// ParseInt of the first occurrence of `key` in the query (decoded); 0 when absent.
std::int64_t QueryInt(const http::context& ctx, std::string_view key);

/// The route parameter "id" read as ParseInt does; nullopt when it is below 1.
std::optional<std::int64_t> PathId(const http::context& ctx);

/// Row offset for the query's `page` and `size`: (page - 1) * size when
/// page > 0, else 0. A size of 0 (or absent/unreadable) means
/// setting::AppSetting.PageSize; a negative size stays negative. A product
/// beyond 64 bits is clamped to the nearest bound, which pages past every row.
std::int64_t GetPage(const http::context& ctx);

/// Row limit for the query's `size`: size when above 0, else setting::AppSetting.PageSize.
std::int64_t GetLimit(const http::context& ctx);

}  // namespace util
