/*
 * Pins down which platform a caller may act on, as decided by the auth_service functions from the
 * caller's group, its own platform and what the request names. Each parameterised suite has a
 * table of cases; the test body builds a Caller, and for the query rules a GET context, then
 * compares the function's answer with the expected value. Nothing is shared between cases, so they
 * can run in any order. Across the tables 0 and an empty optional are different answers: the first
 * stands for all platforms in the query rules, the second for no platform at all.
 */
#include "service/auth_service/auth_service.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace {

using auth_service::Caller;

// The target carries path and query string together, so the tested functions have to find
// platform_id in it themselves. 11 is Beast's notation for HTTP/1.1.
http::context get(const std::string& target) {
    return http::context(http::request_type{http::bhttp::verb::get, target, 11}, "127.0.0.1");
}

// Uid and Username are the same for every caller, so differing results can come only from the
// group, the platform or the request.
Caller caller(std::string group, std::int64_t platform) {
    models::Auth a;
    a.Uid = 1;
    a.Username = "u";
    a.Group = std::move(group);
    a.PlatformId = platform;
    return Caller{std::move(a)};
}

constexpr const char* kAdmin = "administrator";
// Typed as the optional that the expectations use, so it can stand beside plain numbers in the
// tables and never compares equal to 0.
constexpr std::optional<std::int64_t> none = std::nullopt;

// ---------------------------------------------------------------- administrator

struct group_case {
    // Becomes the last part of the test's name, as in
    // Table/AdministratorGroup.ExactBytesOnly/exact, so it must be unique within its table and
    // hold only letters, digits and underscores.
    const char* name;
    std::string group;
    bool admin;
};

class AdministratorGroup : public ::testing::TestWithParam<group_case> {};

TEST_P(AdministratorGroup, ExactBytesOnly) {
    const auto& c = GetParam();
    // Platform 3 is arbitrary but not zero; the expected answer depends on the group alone.
    const Caller who = caller(c.group, 3);
    EXPECT_EQ(who.IsAdmin(), c.admin);
    // AdminOnly must agree with IsAdmin for every group, so both are checked against the same
    // flag.
    EXPECT_EQ(auth_service::AdminOnly(who), c.admin);
}

// The trailing_nul case passes the length 14, the 13 letters plus the NUL. Without it the string
// constructor would stop at the NUL and build the exact name, which is expected to pass.
INSTANTIATE_TEST_SUITE_P(Table, AdministratorGroup,
                         ::testing::Values(group_case{"exact", "administrator", true},
                                           group_case{"capital_first", "Administrator", false},
                                           group_case{"upper", "ADMINISTRATOR", false},
                                           group_case{"trailing_blank", "administrator ", false},
                                           group_case{"leading_blank", " administrator", false},
                                           group_case{"trailing_nul",
                                                      std::string("administrator\0", 14), false},
                                           group_case{"prefix", "admin", false},
                                           group_case{"longer", "administrators", false},
                                           group_case{"empty", "", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- B1, B2

struct query_case {
    const char* name;
    std::string group;
    // The caller's own PlatformId; 0 means that it has none.
    std::int64_t own;
    std::string target;
    // Empty when an ordinary caller has no platform of its own, whatever the query names.
    std::optional<std::int64_t> want;
};

std::string case_name(const ::testing::TestParamInfo<query_case>& info) {
    return info.param.name;
}

class PlatformB1 : public ::testing::TestWithParam<query_case> {};

TEST_P(PlatformB1, ChoosesPlatform) {
    const auto& c = GetParam();
    EXPECT_EQ(auth_service::PlatformB1(get(c.target), caller(c.group, c.own)), c.want);
}

// Separates an absent key from a present but unusable one: with own platform 5, no platform_id
// gives 1, while an empty value, "abc" or "3.0" gives 0. In the semicolon case ';' ends the pair
// x=1 and %37 decodes to the digit 7, so the answer is 7. Negative numbers pass through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Table, PlatformB1,
    ::testing::Values(
        // An administrator without platform_id sees platform 1, not its own.
        query_case{"admin_absent_is_one", kAdmin, 5, "/api/coins", 1},
        query_case{"admin_other_key_only", kAdmin, 5, "/api/coins?page=2", 1},
        query_case{"admin_named", kAdmin, 5, "/api/coins?platform_id=3", 3},
        query_case{"admin_zero_is_all", kAdmin, 5, "/api/coins?platform_id=0", 0},
        query_case{"admin_empty_is_all", kAdmin, 5, "/api/coins?platform_id=", 0},
        query_case{"admin_bare_key_is_all", kAdmin, 5, "/api/coins?platform_id", 0},
        query_case{"admin_not_number_is_all", kAdmin, 5, "/api/coins?platform_id=abc", 0},
        query_case{"admin_fraction_is_all", kAdmin, 5, "/api/coins?platform_id=3.0", 0},
        query_case{"admin_first_counts", kAdmin, 5, "/api/coins?platform_id=3&platform_id=4", 3},
        // A pair with a broken escape is dropped, as if the key were absent.
        query_case{"admin_broken_escape_is_absent", kAdmin, 5, "/api/coins?platform_id=%zz", 1},
        query_case{"admin_semicolon_escape", kAdmin, 5, "/api/coins?x=1;platform_id=%37", 7},
        query_case{"admin_negative_kept", kAdmin, 5, "/api/coins?platform_id=-2", -2},
        // Ordinary callers always get their own platform, whatever they name.
        query_case{"ordinary_absent", "Administrator", 3, "/api/coins", 3},
        query_case{"ordinary_names_other", "", 3, "/api/coins?platform_id=9", 3},
        query_case{"ordinary_names_all", "", 3, "/api/coins?platform_id=0", 3},
        query_case{"ordinary_without_platform", "", 0, "/api/coins?platform_id=9", none},
        query_case{"ordinary_without_platform_absent", "", 0, "/api/coins", none}),
    case_name);

// A fixture of its own lets this rule have a separate table, since the same input can need another
// answer: an administrator on platform 5 who names nothing gets 5 here but 1 under PlatformB1.
class PlatformB2 : public ::testing::TestWithParam<query_case> {};

TEST_P(PlatformB2, ChoosesPlatform) {
    const auto& c = GetParam();
    EXPECT_EQ(auth_service::PlatformB2(get(c.target), caller(c.group, c.own)), c.want);
}

// Unlike in the table above, an empty value counts as absent and falls back to the caller's own
// platform, so "platform_id=" gives 5 and not 0. In the repeated-key case the first value, 3,
// decides and the empty second one does not trigger the fallback. An administrator whose own
// platform is 0 gets 0, where an ordinary caller gets the empty optional.
INSTANTIATE_TEST_SUITE_P(
    Table, PlatformB2,
    ::testing::Values(
        // An administrator without platform_id sees its own platform.
        query_case{"admin_absent_is_own", kAdmin, 5, "/api/recommend-coins", 5},
        query_case{"admin_empty_is_own", kAdmin, 5, "/api/recommend-coins?platform_id=", 5},
        query_case{"admin_bare_key_is_own", kAdmin, 5, "/api/recommend-coins?platform_id", 5},
        query_case{"admin_broken_escape_is_own", kAdmin, 5, "/api/recommend-coins?platform_id=%zz",
                   5},
        query_case{"admin_own_zero_is_all", kAdmin, 0, "/api/recommend-coins", 0},
        query_case{"admin_named", kAdmin, 5, "/api/recommend-coins?platform_id=3", 3},
        query_case{"admin_zero_is_all", kAdmin, 5, "/api/recommend-coins?platform_id=0", 0},
        // Present, not empty, not a number: read as an integer, which is 0.
        query_case{"admin_not_number_is_all", kAdmin, 5, "/api/recommend-coins?platform_id=abc", 0},
        query_case{"admin_first_counts", kAdmin, 5,
                   "/api/recommend-coins?platform_id=3&platform_id=", 3},
        query_case{"ordinary_names_other", "administrator ", 3,
                   "/api/recommend-coins?platform_id=9", 3},
        query_case{"ordinary_absent", "", 3, "/api/recommend-coins", 3},
        query_case{"ordinary_without_platform", "", 0, "/api/recommend-coins?platform_id=9", none}),
    case_name);

// ---------------------------------------------------------------- B3, B4

struct body_case {
    const char* name;
    std::string group;
    std::int64_t own;
    std::int64_t named;  // the body's platform_id, or the stored row's / named id for C and D
    // A plain integer, so these tables cannot express the empty optional; the ownership suite uses
    // it as a pass flag instead.
    std::int64_t want;
};

std::string body_name(const ::testing::TestParamInfo<body_case>& info) {
    return info.param.name;
}

class PlatformB3 : public ::testing::TestWithParam<body_case> {};

TEST_P(PlatformB3, ChoosesPlatform) {
    const auto& c = GetParam();
    // The named platform is handed over as a number already read from the body, so no request
    // context is needed.
    EXPECT_EQ(auth_service::PlatformB3(caller(c.group, c.own), c.named), c.want);
}

// For an administrator only 0 counts as not named: 0 falls back to the own platform 5, whereas -1
// is kept. An ordinary caller gets its own platform even when naming 9, and one without a platform
// gets 0 here, not an empty optional.
INSTANTIATE_TEST_SUITE_P(Table, PlatformB3,
                         ::testing::Values(body_case{"admin_named", kAdmin, 5, 9, 9},
                                           body_case{"admin_zero_is_own", kAdmin, 5, 0, 5},
                                           body_case{"admin_negative_named", kAdmin, 5, -1, -1},
                                           body_case{"ordinary_named_other", "", 3, 9, 3},
                                           body_case{"ordinary_zero", "", 3, 0, 3},
                                           body_case{"ordinary_without_platform", "Administrator",
                                                     0, 9, 0}),
                         body_name);

// The administrator's own platform plays no part: 5 and 0 both give 0. An ordinary caller without
// a platform must give the empty optional, because a 0 would be indistinguishable from the
// administrator's answer.
TEST(PlatformB4, AdministratorAllOrdinaryOwn) {
    EXPECT_EQ(auth_service::PlatformB4(caller(kAdmin, 5)), 0);
    EXPECT_EQ(auth_service::PlatformB4(caller(kAdmin, 0)), 0);
    EXPECT_EQ(auth_service::PlatformB4(caller("", 3)), 3);
    EXPECT_EQ(auth_service::PlatformB4(caller("Administrator", 0)), none);
}

// ---------------------------------------------------------------- C, D

class OwnerAndNamed : public ::testing::TestWithParam<body_case> {};

// C and D share one rule: the administrator always passes, an ordinary
// caller only on its own platform (want is 1 for pass, 0 for refusal).
TEST_P(OwnerAndNamed, PassesOnlyOwnPlatform) {
    const auto& c = GetParam();
    const Caller who = caller(c.group, c.own);
    // Both functions run on the same inputs, so a change to one of them that breaks the shared
    // rule fails here.
    EXPECT_EQ(auth_service::OwnsRow(who, c.named), c.want == 1);
    EXPECT_EQ(auth_service::NamesOwnPlatform(who, c.named), c.want == 1);
}

// For ordinary callers the outcome is plain equality of the two ids, with no special meaning for
// 0: own 3 against 0 is refused, own 0 against 0 passes. The capitalised group shows that a near
// match of the administrator's name gets ordinary treatment here too.
INSTANTIATE_TEST_SUITE_P(
    Table, OwnerAndNamed,
    ::testing::Values(body_case{"admin_other", kAdmin, 5, 4, 1},
                      body_case{"admin_zero", kAdmin, 5, 0, 1},
                      body_case{"ordinary_own", "", 3, 3, 1},
                      body_case{"ordinary_other", "", 3, 4, 0},
                      body_case{"ordinary_zero_row", "", 3, 0, 0},
                      body_case{"capitalised_other", "Administrator", 3, 4, 0},
                      body_case{"ordinary_without_platform_zero_row", "", 0, 0, 1},
                      body_case{"ordinary_without_platform_other", "", 0, 4, 0}),
    body_name);

}  // namespace
