/*
 * Checks how numbers in a query string or path become integers, and how page and size become an
 * offset and a limit. Requests are built in memory, so no server runs. Reading is lenient:
 * malformed text counts as 0 and values beyond 64 bits are clamped; PathId alone turns a result
 * below 1 into no value. GetPage and GetLimit also depend on the global AppSetting.PageSize, which
 * each paging test must set before calling them.
 */
#include "util/paging.hpp"

#include "setting/setting.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace {

constexpr std::int64_t max64 = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t min64 = std::numeric_limits<std::int64_t>::min();

// No route is matched here, so the context has no path parameters until a test calls set_params.
http::context get(const std::string& target) {
    return http::context(http::request_type{http::bhttp::verb::get, target, 11}, "127.0.0.1");
}

struct int_case {
    std::string text;
    std::int64_t expected;
};

class ParseIntTable : public ::testing::TestWithParam<int_case> {};

TEST_P(ParseIntTable, Reads) { EXPECT_EQ(util::ParseInt(GetParam().text), GetParam().expected); }

// Decimal only, unlike setting::parse_int: leading zeros do not mean octal ("00012" is 12) and
// "0x10" is malformed. The last two rows differ by a final x: the digits alone clamp to max64, but
// with the x the result is 0, so the text must be checked to its end even after the value has
// overflowed.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseIntTable,
    ::testing::Values(int_case{"", 0}, int_case{"0", 0}, int_case{"7", 7}, int_case{"+7", 7}, int_case{"-3", -3},
                      int_case{"00012", 12}, int_case{"-0", 0}, int_case{"+", 0}, int_case{"-", 0},
                      int_case{" 1", 0}, int_case{"1 ", 0}, int_case{"1.0", 0}, int_case{"abc", 0},
                      int_case{"0x10", 0}, int_case{"1e3", 0}, int_case{"--1", 0}, int_case{"+-1", 0},
                      int_case{"9223372036854775807", max64}, int_case{"9223372036854775808", max64},
                      int_case{"-9223372036854775808", min64}, int_case{"-9223372036854775809", min64},
                      int_case{"99999999999999999999999", max64},
                      int_case{"99999999999999999999999x", 0}));

TEST(QueryInt, FirstOccurrenceDecoded) {
    EXPECT_EQ(util::QueryInt(get("/a?platform_id=3&platform_id=4"), "platform_id"), 3);
    // A semicolon separates pairs just as & does, and %2B decodes to a real plus sign, so the
    // number read is "+9".
    EXPECT_EQ(util::QueryInt(get("/a?x=1;coin_id=%2B9"), "coin_id"), 9);
    EXPECT_EQ(util::QueryInt(get("/a?coin_id=+9"), "coin_id"), 0);  // '+' is a blank
    EXPECT_EQ(util::QueryInt(get("/a?coin_id="), "coin_id"), 0);
    EXPECT_EQ(util::QueryInt(get("/a"), "coin_id"), 0);
}

TEST(PathId, AtLeastOne) {
    // The id comes from the parameter set here; the x in the target is never used.
    const auto id_of = [](const char* segment) {
        http::context ctx = get("/api/coin/x");
        ctx.set_params({{"id", segment}});
        return util::PathId(ctx);
    };
    EXPECT_EQ(id_of("5"), std::optional<std::int64_t>(5));
    EXPECT_EQ(id_of("1"), std::optional<std::int64_t>(1));
    EXPECT_EQ(id_of("+7"), std::optional<std::int64_t>(7));
    // Clamping happens before the test for at least 1, so an oversized id is accepted as max64,
    // while the oversized negative one below clamps to min64 and is refused.
    EXPECT_EQ(id_of("99999999999999999999"), std::optional<std::int64_t>(max64));
    for (const char* bad : {"0", "-3", "abc", "", " 1", "1.0", "-99999999999999999999"}) {
        EXPECT_EQ(id_of(bad), std::nullopt) << bad;
    }
    EXPECT_EQ(util::PathId(get("/api/coin/5")), std::nullopt);  // no parameter at all
}

struct page_case {
    std::string query;
    std::int64_t offset;
    std::int64_t limit;
};

// GoogleTest calls this hook to print a row; the quotes keep the empty query visible.
void PrintTo(const page_case& c, std::ostream* os) { *os << '"' << c.query << '"'; }

class Paging : public ::testing::TestWithParam<page_case> {
protected:
    // Runs before every row, so the default size of 10 holds whatever an earlier test left in the
    // global.
    void SetUp() override { setting::AppSetting.PageSize = 10; }
};

TEST_P(Paging, OffsetAndLimit) {
    const http::context ctx = get("/api/coins?" + GetParam().query);
    EXPECT_EQ(util::GetPage(ctx), GetParam().offset);
    EXPECT_EQ(util::GetLimit(ctx), GetParam().limit);
}

// The offset is (page - 1) * size, with a page below 1 giving 0: page=3 and size=4 give 2 * 4 = 8.
// A size of 0 or unreadable text falls back to PageSize in both results, but a negative size does
// so only in the limit, hence -10 beside 10. The last row multiplies by 1 and must come out exact,
// one below the clamp.
INSTANTIATE_TEST_SUITE_P(
    Table, Paging,
    ::testing::Values(page_case{"", 0, 10}, page_case{"page=1", 0, 10}, page_case{"page=0", 0, 10},
                      page_case{"page=-2", 0, 10}, page_case{"page=abc", 0, 10}, page_case{"size=0", 0, 10},
                      page_case{"size=-5", 0, 10}, page_case{"size=x", 0, 10},
                      page_case{"page=3", 20, 10}, page_case{"page=3&size=10", 20, 10},
                      page_case{"page=3&size=4", 8, 4}, page_case{"page=3&size=x", 20, 10},
                      // A negative size pages backwards; the table layer leaves such an offset out.
                      page_case{"size=-5&page=3", -10, 10},
                      page_case{"page=2&size=%2B7", 7, 7}, page_case{"page=2&size=+7", 10, 10},
                      page_case{"page=2;size=3", 3, 3}, page_case{"page=2&page=5&size=3", 3, 3},
                      // Products beyond 64 bits are clamped, never wrapped.
                      page_case{"page=9223372036854775807&size=100", max64, 100},
                      page_case{"page=99999999999999999999", max64, 10},
                      page_case{"page=9223372036854775807&size=-5", min64, 10},
                      page_case{"page=9223372036854775807&size=1", max64 - 1, 1}));

TEST(Paging, PageSizeIsReadAtEachCall) {
    const http::context ctx = get("/api/coins?page=3");
    // A plain TEST does not run the fixture's SetUp, so the size is set here.
    setting::AppSetting.PageSize = 10;
    EXPECT_EQ(util::GetPage(ctx), 20);
    setting::AppSetting.PageSize = 25;
    // The same context now gives (3 - 1) * 25 = 50, so neither the size nor the offset may be
    // cached.
    EXPECT_EQ(util::GetPage(ctx), 50);
    EXPECT_EQ(util::GetLimit(ctx), 25);
}

}  // namespace
