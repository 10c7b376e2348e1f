/*
 * Checks the exact text that json::serialize, append_string and append_raw produce, mostly with
 * tables in which a row is one test. Values go through write, which reports a failed serialization
 * and hands back a marker string, so the comparison after it still runs. Cases that expect an
 * error call json::serialize themselves and look at the result. Expected strings are compared byte
 * for byte, so a change in spacing, member order or escape spelling shows up here.
 */
#include "json/writer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

// The streamed message is evaluated just when the expectation fails, because gtest puts it in the
// failing branch, so error() is not asked of a successful result.
std::string write(const json::value& v) {
    auto r = json::serialize(v);
    EXPECT_TRUE(r.has_value()) << r.error().message();
    return r ? *r : std::string("<failed>");
}

// ---- numbers ---------------------------------------------------------------

struct number_case {
    // Built implicitly from the literal in a row, so the C++ type of that literal (double,
    // json::f32, int, long long) decides which kind of number is tested.
    json::value v;
    const char* expected;
};

class NumberForm : public ::testing::TestWithParam<number_case> {};

TEST_P(NumberForm, WritesShortestFormWithPlainOrExponentNotation) {
    EXPECT_EQ(write(GetParam().v), GetParam().expected);
}

// Pins both switches of notation: 1e-6 is written out as 0.000001 while 1e-7 keeps its exponent,
// and 1e20 gets its 20 zeros while 1e21 becomes 1e+21. Large exponents carry a plus sign, and
// negative zero keeps its minus. The sum 0.1 + 0.2 needs 17 digits to read back as the same
// double, so it must not be shortened to 0.3.
INSTANTIATE_TEST_SUITE_P(
    Doubles, NumberForm,
    ::testing::Values(number_case{0.0, "0"}, number_case{-0.0, "-0"}, number_case{1.0, "1"},
                      number_case{-2.5, "-2.5"}, number_case{0.1, "0.1"},
                      number_case{0.1 + 0.2, "0.30000000000000004"},
                      number_case{1e-6, "0.000001"}, number_case{1.25e-6, "0.00000125"},
                      number_case{1e-7, "1e-7"}, number_case{1.5e-7, "1.5e-7"},
                      number_case{-1.5e-7, "-1.5e-7"}, number_case{1e-300, "1e-300"},
                      number_case{1e20, "100000000000000000000"},
                      // Shortest digits padded with zeros, not the exact binary value.
                      number_case{1.339632563481315e20, "133963256348131500000"},
                      number_case{1e21, "1e+21"}, number_case{123456789e20, "1.23456789e+28"},
                      number_case{1.2345e22, "1.2345e+22"}, number_case{1e300, "1e+300"},
                      number_case{123456.789, "123456.789"}));

// Digits must be the shortest that identify the float, not the double it widens to: 0.1f as a
// double is about 0.10000000149, yet 0.1 is expected.
INSTANTIATE_TEST_SUITE_P(
    Floats, NumberForm,
    ::testing::Values(number_case{json::f32{0.01f}, "0.01"}, number_case{json::f32{0.0f}, "0"},
                      number_case{json::f32{-0.0f}, "-0"}, number_case{json::f32{1e-7f}, "1e-7"},
                      number_case{json::f32{1e-6f}, "0.000001"},
                      number_case{json::f32{16777216.0f}, "16777216"},
                      number_case{json::f32{3.4e38f}, "3.4e+38"},
                      number_case{json::f32{0.1f}, "0.1"}));

// The ends of the 64-bit range would show a detour through double, which rounds the maximum up to
// 9223372036854775808. The casts fix the argument type, since std::int64_t is long on some
// platforms and long long on others.
INSTANTIATE_TEST_SUITE_P(
    Integers, NumberForm,
    ::testing::Values(number_case{0, "0"}, number_case{-7, "-7"},
                      number_case{static_cast<long long>(std::numeric_limits<std::int64_t>::min()),
                                  "-9223372036854775808"},
                      number_case{static_cast<long long>(std::numeric_limits<std::int64_t>::max()),
                                  "9223372036854775807"}));

TEST(NumberForm, NonFiniteNumbersFail) {
    for (double d : {std::nan(""), std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity()}) {
        // The bad number follows a good element inside an array, so the error has to travel out of
        // the container instead of leaving partial text.
        auto r = json::serialize(json::array{1, d});
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error(), json::write_error::non_finite_number);
    }
    EXPECT_FALSE(json::serialize(json::f32{std::numeric_limits<float>::infinity()}).has_value());
}

// ---- strings ---------------------------------------------------------------

struct string_case {
    // Becomes part of the test's name, so it must be unique in the table and hold just letters,
    // digits and underscores.
    const char* name;
    // A std::string and not a char pointer, because a row may contain NUL bytes.
    std::string in;
    std::string expected;  // without the quotes
};

class StringEscape : public ::testing::TestWithParam<string_case> {};

TEST_P(StringEscape, EscapesAsRepliesNeed) {
    std::string out;
    json::append_string(out, GetParam().in);
    EXPECT_EQ(out, "\"" + GetParam().expected + "\"");
    // serialize and append_string agree.
    EXPECT_EQ(write(json::value(GetParam().in)), out);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, StringEscape,
    ::testing::Values(
        string_case{"plain", "abc 123", "abc 123"}, string_case{"empty", "", ""},
        string_case{"quote_backslash", "a\"b\\c/d", "a\\\"b\\\\c/d"},
        string_case{"named_controls", "\n\r\t", "\\n\\r\\t"},
        string_case{"other_controls", std::string("\x00\x01\x08\x0c\x1f", 5),
                    "\\u0000\\u0001\\u0008\\u000c\\u001f"},
        string_case{"del_passes", "\x7f", "\x7f"},
        string_case{"html", "a<b>&c", "a\\u003cb\\u003e\\u0026c"},
        string_case{"separators", "x\u2028y\u2029z", "x\\u2028y\\u2029z"},
        string_case{"other_e2_80", "\u2027\u202a\u2013", "\u2027\u202a\u2013"},
        string_case{"chinese", "请求参数错误", "请求参数错误"},
        string_case{"four_byte", "\U0001F600", "\U0001F600"},
        string_case{"stray_continuation", "a\x80z", "a\\ufffdz"},
        string_case{"lone_lead_bytes", "\xc3\xff", "\\ufffd\\ufffd"},
        string_case{"cut_short_each_byte", "\xe4\xb8z", "\\ufffd\\ufffdz"},
        string_case{"overlong", "\xc0\xaf", "\\ufffd\\ufffd"},
        string_case{"surrogate", "\xed\xa0\x80", "\\ufffd\\ufffd\\ufffd"},
        string_case{"beyond_max", "\xf4\x90\x80\x80", "\\ufffd\\ufffd\\ufffd\\ufffd"},
        string_case{"cut_at_end", "ok\xe4", "ok\\ufffd"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- raw documents ---------------------------------------------------------

struct raw_case {
    const char* name;
    std::string in;
    std::string expected;
};

class RawDocument : public ::testing::TestWithParam<raw_case> {};

TEST_P(RawDocument, IsCompactedAndHtmlEscaped) {
    EXPECT_EQ(write(json::raw{GetParam().in}), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RawDocument,
    ::testing::Values(
        raw_case{"blanks_dropped", " { \"a\" : [ 1 , 2 ] ,\n\t\"b\" : { } }\r\n",
                 R"({"a":[1,2],"b":{}})"},
        raw_case{"string_blanks_kept", R"({"k y": " v  w "})", R"({"k y":" v  w "})"},
        raw_case{"escapes_kept", R"(["\u00e9\n\"\\\/ \uD83D\uDE00"])",
                 R"(["\u00e9\n\"\\\/ \uD83D\uDE00"])"},
        raw_case{"html_in_strings", R"({"<k>":"a<b & c>"})",
                 R"({"\u003ck\u003e":"a\u003cb \u0026 c\u003e"})"},
        raw_case{"separators_in_strings", "[\"a\u2028b\u2029\"]", R"(["a\u2028b\u2029"])"},
        raw_case{"utf8_kept", R"({"zh":"币种"})", R"({"zh":"币种"})"},
        raw_case{"number_literals_kept", "[1.50, -0, 1E+02, 0.0e-0, 12345678901234567890]",
                 "[1.50,-0,1E+02,0.0e-0,12345678901234567890]"},
        raw_case{"literals", "[ true ,false, null ]", "[true,false,null]"},
        raw_case{"scalar_string", " \"x\" ", "\"x\""}, raw_case{"scalar_null", "null", "null"},
        raw_case{"nested_empty", "[[],[{}],{\"a\":[]}]", "[[],[{}],{\"a\":[]}]"}),
    [](const auto& info) { return std::string(info.param.name); });

class RawInvalid : public ::testing::TestWithParam<std::string> {};

TEST_P(RawInvalid, Fails) {
    // The document sits behind a valid member, so text already produced for "a" must not turn the
    // failure into a partial result.
    auto r = json::serialize(json::object{{"a", 1}, {"doc", json::raw{GetParam()}}});
    ASSERT_FALSE(r.has_value()) << *r;
    EXPECT_EQ(r.error(), json::write_error::invalid_document);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RawInvalid,
    ::testing::Values("", "   ", "plain words", "{", "[1,2", "{\"a\":1,}", "[1,]", "{\"a\" 1}",
                      "{1:2}", "[1 2]", "{} {}", "1 x", "\"unterminated", "\"ctrl\x01\"",
                      "\"bad \\x escape\"", "\"\\u12g4\"", "\"\\u12\"", "01", "1.", ".5", "-",
                      "1e", "1e+", "+1", "tru", "nul", "True", "[}", "{]", "]", "nullx",
                      "'single'"));

TEST(RawDocument, FailureLeavesOutputUntouched) {
    std::string out = "prefix";
    // The returned value tests true on failure, the reverse of the result of serialize. The input
    // breaks off inside a word after several valid tokens, so a writer that appends as it reads
    // would have to undo that output.
    EXPECT_TRUE(json::append_raw(out, "[1, {\"a\": tru"));
    EXPECT_EQ(out, "prefix");
}

TEST(RawDocument, DeepNestingIsHandled) {
    // At 100000 levels, code that recursed once per bracket would risk exhausting the stack. The
    // second check leaves out the closing half, so depth alone must not make a document pass.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    EXPECT_EQ(write(json::raw{deep}), deep);
    EXPECT_FALSE(json::serialize(json::raw{std::string(100000, '[')}).has_value());
}

// ---- containers ------------------------------------------------------------

TEST(Containers, ObjectKeepsMemberOrderAndSortedSortsByName) {
    json::object members{{"code", 1}, {"msg", "m"}, {"data", nullptr}};
    EXPECT_EQ(write(members), R"({"code":1,"msg":"m","data":null})");
    EXPECT_EQ(write(json::sorted(members)), R"({"code":1,"data":null,"msg":"m"})");
}

TEST(Containers, SortedUsesByteOrderAndIsStable) {
    // Names compare as unsigned bytes: the empty name, B (42), a (61), b (62), then E4. Signed
    // chars would put E4 first. Both b members survive, with 1 still ahead of 5.
    json::object members{{"b", 1}, {"\xe4\xb8\x80", 2}, {"B", 3}, {"a", 4}, {"b", 5}, {"", 6}};
    EXPECT_EQ(write(json::sorted(members)), "{\"\":6,\"B\":3,\"a\":4,\"b\":1,\"b\":5,\"\xe4\xb8\x80\":2}");
}

TEST(Containers, NestedValuesAndNames) {
    // Member names are escaped like string values, so a<b has to change as well as x&y.
    json::value v = json::object{
        {"items", json::array{json::object{{"id", 1}, {"a<b", "x&y"}}, true, nullptr}},
        {"total", 2},
        {"empty", json::array{}},
        {"obj", json::object{}}};
    EXPECT_EQ(write(v),
              R"({"items":[{"id":1,"a\u003cb":"x\u0026y"},true,null],"total":2,"empty":[],"obj":{}})");
}

TEST(Containers, InvalidDocumentDeepInsideFailsTheWhole) {
    json::value v = json::array{json::object{{"nickname", json::raw{"{\"en\":\"x\"}"}}},
                                json::object{{"nickname", json::raw{"not json"}}}};
    EXPECT_FALSE(json::serialize(v).has_value());
}

}  // namespace
