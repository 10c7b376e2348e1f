/*
 * Checks the login form rules of api::Validate and the text helpers CodePoints and TrimSpace. For
 * the rules, keys reduces the result to the names of the failed rules in their reported order, so
 * a case fails on a wrong order as well as on a wrong set. Byte escapes spell out the non-ASCII
 * input, which keeps valid and broken UTF-8 visible in the tables.
 */
#include "routers/api/auth.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Also demands a non-empty message for each reported key, so the table tests cover messages
// without fixing their wording.
std::vector<std::string> keys(const api::auth& form) {
    std::vector<std::string> out;
    for (const auto& [key, message] : api::Validate(form)) {
        EXPECT_FALSE(message.empty()) << key;
        out.push_back(key);
    }
    return out;
}

using list = std::vector<std::string>;

struct rule_case {
    const char* name;
    std::string username;
    std::string password;
    // Empty when the form is to be accepted.
    list want;
};

class LoginRules : public ::testing::TestWithParam<rule_case> {};

TEST_P(LoginRules, ReportsEveryFailedRuleInOrder) {
    const auto& c = GetParam();
    EXPECT_EQ(keys({c.username, c.password}), c.want);
}

std::string repeat(std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// The limit is inclusive: 50 passes and 51 fails. The bytes in unicode_blanks_only are U+3000 and
// U+00A0, which count as blank like tabs and spaces. Rules of the username come before those of
// the password.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoginRules,
    ::testing::Values(
        rule_case{"valid", "alice", "secret", {}},
        rule_case{"both_empty", "", "", {"Username.Required", "Password.Required"}},
        rule_case{"password_empty", "alice", "", {"Password.Required"}},
        rule_case{"blanks_only", "   ", "\t\r\n", {"Username.Required", "Password.Required"}},
        rule_case{"unicode_blanks_only", "\xE3\x80\x80\xC2\xA0", "x", {"Username.Required"}},
        rule_case{"blanks_around_text", "  a  ", " b ", {}},
        rule_case{"fifty_chars", repeat("a", 50), repeat("b", 50), {}},
        rule_case{"fifty_one_chars", repeat("a", 51), "x", {"Username.MaxSize"}},
        rule_case{"password_too_long", "x", repeat("b", 51), {"Password.MaxSize"}},
        // Size counts code points, not bytes: 50 three-byte characters pass.
        rule_case{"fifty_cjk", repeat("\xE4\xBD\xA0", 50), "x", {}},
        rule_case{"fifty_one_cjk", repeat("\xE4\xBD\xA0", 51), "x", {"Username.MaxSize"}},
        // The size rule sees the value untrimmed, after "required" saw it trimmed.
        rule_case{"long_blanks", repeat(" ", 51), "x", {"Username.Required", "Username.MaxSize"}},
        rule_case{"all_four", repeat(" ", 60), repeat("\t", 60),
                  list{"Username.Required", "Username.MaxSize", "Password.Required", "Password.MaxSize"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LoginRules, MessagesDoNotCarryValues) {
    // Sixty characters break the size rule in both fields, so both messages exist. Three letters
    // in a row are searched for because a single s or p may occur in ordinary wording.
    for (const auto& [key, message] : api::Validate({std::string(60, 's'), std::string(60, 'p')})) {
        EXPECT_EQ(message.find("sss"), std::string::npos) << key;
        EXPECT_EQ(message.find("ppp"), std::string::npos) << key;
    }
}

struct count_case {
    const char* name;
    std::string text;
    std::size_t want;
};

class CodePoints : public ::testing::TestWithParam<count_case> {};

TEST_P(CodePoints, Counts) { EXPECT_EQ(api::CodePoints(GetParam().text), GetParam().want); }

// Counting is strict: a surrogate or a value past U+10FFFF is not one character but three or four
// separate bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, CodePoints,
    ::testing::Values(count_case{"empty", "", 0}, count_case{"ascii", "abc", 3},
                      count_case{"two_byte", "\xC3\xA9", 1}, count_case{"four_byte", "\xF0\x9F\x98\x80", 1},
                      // Each byte of an invalid sequence counts on its own.
                      count_case{"stray_continuation", "\x80\x80", 2},
                      count_case{"cut_sequence", "\xE4\xBD", 2},
                      count_case{"overlong", "\xC0\xAF", 2},
                      count_case{"surrogate", "\xED\xA0\x80", 3},
                      count_case{"beyond_max", "\xF4\x90\x80\x80", 4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TrimSpace, CutsUnicodeWhiteSpaceAtBothEnds) {
    EXPECT_EQ(api::TrimSpace(" \t a b \n"), "a b");
    EXPECT_EQ(api::TrimSpace("\xE2\x80\x83x\xE3\x80\x80"), "x");
    EXPECT_EQ(api::TrimSpace("\xE2\x80\x8B"), "\xE2\x80\x8B");  // zero width space is not white space
    // FF is not valid UTF-8; it has to stay, and must not stop the blank after it from being cut.
    EXPECT_EQ(api::TrimSpace("\xFF "), "\xFF");
    EXPECT_EQ(api::TrimSpace(" "), "");
}

}  // namespace
