/*
 * Feeds INI text held in string literals to setting::parse_ini and checks either the value found
 * under a section and key or the exact error text. Two tables carry most of the rules, one for
 * accepted text and one for refused text, and each row runs as a test of its own under the row's
 * name. The result holds either the parsed document or an error, so a test first asserts which of
 * the two it has and only then reads it. The global setting records are not touched here, so the
 * tests may run in any order.
 */
#include "setting/ini.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// One reading rule: the text, then the section, key and value it must give.
struct read_case {
    // Becomes the last part of the test name through the lambda at the end of the table, so it
    // must be unique there and use only letters, digits and underscores, as GoogleTest demands.
    const char* name;
    std::string text;
    std::string section;
    std::string key;
    std::string want;
};

// GoogleTest finds this by argument-dependent lookup when it prints the parameter, so it must stay
// in the same namespace as the struct. Without it a failing row would be shown as raw bytes.
std::ostream& operator<<(std::ostream& os, const read_case& c) { return os << c.name; }

class IniRead : public ::testing::TestWithParam<read_case> {};

TEST_P(IniRead, GivesValue) {
    const read_case& c = GetParam();
    const auto parsed = setting::parse_ini(c.text);
    // The streamed part is evaluated only when the assertion fails, so error() is not called on a
    // successful result.
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    // A null pointer means there is no such key, which differs from a pointer to an empty string:
    // the row empty_value expects the latter for "Key =".
    const std::string* got = (*parsed).value(c.section, c.key);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(*got, c.want);
}

// The order of steps decides many rows. An unquoted value is cut at the first # or ; even with no
// blank before it, and quotes are looked at afterwards: "a#b" in double quotes is cut to a quote
// and an a, which is no longer a pair and stays. A backquoted or triple-quoted value closes at the
// last mark on its line, so `a`b` c gives a`b and the tail is dropped. A trailing backslash joins
// lines, keeping blanks before it and dropping those that start the next line: "one \" and "
// two" give "one two".
INSTANTIATE_TEST_SUITE_P(
    Rules, IniRead,
    ::testing::Values(
        read_case{"plain", "[app]\nKey = value\n", "app", "Key", "value"},
        read_case{"colon_separates", "[app]\nKey: value\n", "app", "Key", "value"},
        read_case{"first_separator_wins", "[app]\nKey: a=b\n", "app", "Key", "a=b"},
        read_case{"first_separator_wins_equals", "[app]\nKey = a:b\n", "app", "Key", "a:b"},
        read_case{"blanks_around_name", "[app]\n \t Key \t= v\n", "app", "Key", "v"},
        read_case{"blanks_in_section_name", "[ app ]\nKey = v\n", "app", "Key", "v"},
        read_case{"comment_after_header", "[app] ; the app\nKey = v\n", "app", "Key", "v"},
        read_case{"empty_value", "[app]\nKey =\n", "app", "Key", ""},
        read_case{"inline_hash_cut", "[app]\nKey = abc # note\n", "app", "Key", "abc"},
        read_case{"inline_semicolon_cut", "[app]\nKey = abc;def\n", "app", "Key", "abc"},
        read_case{"hash_inside_secret_cut", "[app]\nJwtSecret = 23347$040412#x\n", "app",
                  "JwtSecret", "23347$040412"},
        read_case{"double_quotes_removed", "[app]\nKey = \"a b\"\n", "app", "Key", "a b"},
        read_case{"single_quotes_removed", "[app]\nKey = 'a b'\n", "app", "Key", "a b"},
        read_case{"unpaired_quotes_kept", "[app]\nKey = \"a b'\n", "app", "Key", "\"a b'"},
        read_case{"quotes_after_cut", "[app]\nKey = \"a#b\"\n", "app", "Key", "\"a"},
        read_case{"only_one_pair_removed", "[app]\nKey = \"\"a\"\"\n", "app", "Key", "\"a\""},
        read_case{"backquote_verbatim", "[app]\nKey = `a#b;c`  # note\n", "app", "Key", "a#b;c"},
        read_case{"backquote_last_mark", "[app]\nKey = `a`b` c\n", "app", "Key", "a`b"},
        read_case{"backquote_keeps_blanks", "[app]\nKey = ` a `\n", "app", "Key", " a "},
        read_case{"triple_quote_verbatim", "[app]\nKey = \"\"\"x;y\"\"\"\n", "app", "Key", "x;y"},
        read_case{"triple_quote_last_mark", "[app]\nKey = \"\"\"a\"\"\"b\"\"\"\n", "app", "Key",
                  "a\"\"\"b"},
        read_case{"backquote_multi_line", "[app]\nKey = `one\ntwo # kept\nthree` tail\nB = 2\n",
                  "app", "Key", "one\ntwo # kept\nthree"},
        read_case{"triple_quote_multi_line", "[app]\nKey = \"\"\"one\n  two\"\"\"\nB = 2\n", "app",
                  "Key", "one\n  two"},
        read_case{"after_multi_line_goes_on", "[app]\nKey = `one\ntwo`\nB = 2\n", "app", "B", "2"},
        read_case{"continuation", "[app]\nKey = one \\\n    two\n", "app", "Key", "one two"},
        read_case{"continuation_twice", "[app]\nKey = a,\\\n b,\\\n c\n", "app", "Key", "a,b,c"},
        read_case{"continuation_then_cut", "[app]\nKey = a\\\nb # c\n", "app", "Key", "ab"},
        read_case{"continuation_at_end", "[app]\nKey = a\\", "app", "Key", "a"},
        read_case{"bom_skipped", "\xEF\xBB\xBF[app]\nKey = v\n", "app", "Key", "v"},
        read_case{"crlf_lines", "[app]\r\nKey = v\r\nB = w\r\n", "app", "Key", "v"},
        read_case{"comments_and_blanks", "# c\n; c\n\n  # indented\n[app]\n\t; c\nKey = v\n", "app",
                  "Key", "v"},
        read_case{"later_duplicate_wins", "[app]\nKey = 1\nKey = 2\n", "app", "Key", "2"},
        read_case{"section_given_twice", "[app]\nA = 1\n[db]\nB = 2\n[app]\nKey = 3\n", "app",
                  "A", "1"},
        read_case{"no_final_newline", "[app]\nKey = v", "app", "Key", "v"}),
    [](const ::testing::TestParamInfo<read_case>& info) { return std::string(info.param.name); });

// [App] and [app] are two separate sections, and a key that differs only in case is absent, not
// matched loosely.
TEST(Ini, NamesAreCaseSensitive) {
    const auto parsed = setting::parse_ini("[App]\nname_sources = a\n[app]\nName_Sources = b\n");
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    EXPECT_EQ(*(*parsed).value("app", "Name_Sources"), "b");
    EXPECT_EQ((*parsed).value("app", "name_sources"), nullptr);
    EXPECT_EQ(*(*parsed).value("App", "name_sources"), "a");
}

TEST(Ini, KeysBeforeFirstSectionStayInDefaultSection) {
    const auto parsed = setting::parse_ini("Key = top\n[app]\nOther = 1\n");
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    // The empty string is the section name under which keys above the first header are found; they
    // do not serve as a fallback for other sections.
    EXPECT_EQ(*(*parsed).value("", "Key"), "top");
    EXPECT_EQ((*parsed).value("app", "Key"), nullptr);
}

TEST(Ini, VerbatimValueKeepsSeparatorsOutOfFollowingLines) {
    // The lines swallowed by an open backquote are not read as keys or sections.
    const auto parsed = setting::parse_ini("[app]\nKey = `a\n[db]\nB = 1`\n");
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    EXPECT_EQ(*(*parsed).value("app", "Key"), "a\n[db]\nB = 1");
    // Proves that the "[db]" line was taken as value text and opened no section.
    EXPECT_EQ((*parsed).section("db"), nullptr);
}

struct bad_case {
    const char* name;
    std::string text;
    std::string want;  // the whole error text
};

std::ostream& operator<<(std::ostream& os, const bad_case& c) { return os << c.name; }

class IniInvalid : public ::testing::TestWithParam<bad_case> {};

TEST_P(IniInvalid, IsRefusedWithLine) {
    const bad_case& c = GetParam();
    const auto parsed = setting::parse_ini(c.text);
    // Must be fatal: error() may be read only when the result holds no value.
    ASSERT_FALSE(parsed.has_value());
    EXPECT_EQ(parsed.error(), c.want);
}

INSTANTIATE_TEST_SUITE_P(
    Errors, IniInvalid,
    ::testing::Values(
        bad_case{"no_separator", "[app]\njust words\n",
                 "line 2: neither a section header, a key nor a comment"},
        bad_case{"unclosed_section", "[app\nKey = v\n", "line 1: unclosed section header"},
        bad_case{"text_after_section", "[app] x\n", "line 1: text after section header"},
        bad_case{"empty_section_name", "[ ]\n", "line 1: empty section name"},
        bad_case{"empty_key", "[app]\n = v\n", "line 2: empty key name"},
        bad_case{"unclosed_backquote", "[app]\nA = 1\nKey = `abc\ndef\n",
                 "line 3: unclosed verbatim value"},
        bad_case{"unclosed_triple_quote", "[app]\nKey = \"\"\"abc\"\"\n",
                 "line 2: unclosed verbatim value"}),
    [](const ::testing::TestParamInfo<bad_case>& info) { return std::string(info.param.name); });

// A line without a separator may be a misplaced password, and Setup prints the error text when
// loading fails, so the message gives only the line number and the reason.
TEST(Ini, ErrorDoesNotRepeatTheLine) {
    const auto parsed = setting::parse_ini("[database]\nhunter2secret\n");
    ASSERT_FALSE(parsed.has_value());
    // Searches for the first part of the word only, so a shortened quotation of the line would be
    // caught as well.
    EXPECT_EQ(parsed.error().find("hunter2"), std::string::npos);
}

}  // namespace
