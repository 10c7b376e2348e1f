/*
 * Checks the functions that describe a file to an HTTP client: byte ranges, date headers, content
 * types and directory listings. These are tested as plain calls, value in and value out, with no
 * file opened and no state shared between tests. Most checks are driven by tables, where a new
 * case is one more row; dates are also written and read back, and listings are compared as
 * complete HTML text.
 */
#include "http/file_meta.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using http::range_request;
using kind = http::range_request::kind;

// ---- Range ---------------------------------------------------------------------

struct range_case {
    // Becomes the suffix of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    const char* header;
    std::uint64_t size;
    // A header that cannot be parsed is expected to give whole, as if it were absent. One that
    // parses but selects no byte of the file, like "bytes=1000-" on 1000 bytes, gives
    // unsatisfiable.
    kind what;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;  ///< start, length
};

class ParseRange : public ::testing::TestWithParam<range_case> {};

TEST_P(ParseRange, Reads) {
    auto const& c = GetParam();
    range_request r = http::parse_range(c.header, c.size);
    EXPECT_EQ(r.what, c.what);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> got;
    for (auto const& br : r.ranges) got.emplace_back(br.start, br.length);
    // For the other two kinds the ranges are not compared, so their rows leave the list empty.
    if (c.what == kind::partial) {
        EXPECT_EQ(got, c.ranges);
    }
}

// Both ends of a range are inclusive, so "bytes=0-99" has length 100. An end past the file is
// clamped: "bytes=990-5000" on 1000 bytes stops at 999 and gives 10. A suffix counts from the end,
// so "bytes=-20" starts at 980. Ranges keep the order of the header. An item outside the file is
// dropped while others remain, but one malformed item makes the entire header count as absent.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseRange,
    ::testing::Values(
        range_case{"first_bytes", "bytes=0-99", 1000, kind::partial, {{0, 100}}},
        range_case{"open_end", "bytes=900-", 1000, kind::partial, {{900, 100}}},
        range_case{"end_clamped", "bytes=990-5000", 1000, kind::partial, {{990, 10}}},
        range_case{"suffix", "bytes=-20", 1000, kind::partial, {{980, 20}}},
        range_case{"suffix_longer_than_file", "bytes=-5000", 1000, kind::partial, {{0, 1000}}},
        range_case{"last_byte", "bytes=999-999", 1000, kind::partial, {{999, 1}}},
        range_case{"several_in_order",
                   "bytes=500-599, 0-9,-1",
                   1000,
                   kind::partial,
                   {{500, 100}, {0, 10}, {999, 1}}},
        range_case{"unit_any_case", "Bytes=0-0", 10, kind::partial, {{0, 1}}},
        range_case{"blanks_and_empty_items", " bytes= 1-2 ,, ", 10, kind::partial, {{1, 2}}},
        range_case{"unsatisfiable_items_dropped", "bytes=0-1,50-60", 10, kind::partial, {{0, 2}}},
        range_case{"start_past_end", "bytes=1000-", 1000, kind::unsatisfiable, {}},
        range_case{"zero_suffix", "bytes=-0", 1000, kind::unsatisfiable, {}},
        range_case{"empty_file", "bytes=0-", 0, kind::unsatisfiable, {}},
        range_case{"absent", "", 1000, kind::whole, {}},
        range_case{"other_unit", "items=0-1", 1000, kind::whole, {}},
        range_case{"no_dash", "bytes=5", 1000, kind::whole, {}},
        range_case{"end_before_start", "bytes=5-2", 1000, kind::whole, {}},
        range_case{"negative_start", "bytes=--5", 1000, kind::whole, {}},
        range_case{"not_digits", "bytes=a-b", 1000, kind::whole, {}},
        range_case{"signed", "bytes=+1-2", 1000, kind::whole, {}},
        range_case{"overflow", "bytes=0-99999999999999999999999", 1000, kind::whole, {}},
        range_case{"only_commas", "bytes=,", 1000, kind::whole, {}},
        range_case{"one_bad_spoils_all", "bytes=0-1,x", 1000, kind::whole, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- HTTP dates --------------------------------------------------------------------

TEST(HttpDate, WritesImfFixdate) {
    EXPECT_EQ(http::http_date(784111777), "Sun, 06 Nov 1994 08:49:37 GMT");
    EXPECT_EQ(http::http_date(0), "Thu, 01 Jan 1970 00:00:00 GMT");
    // A leap day in a century year, which exists because 2000 is divisible by 400.
    EXPECT_EQ(http::http_date(951782400), "Tue, 29 Feb 2000 00:00:00 GMT");
}

TEST(HttpDate, ReadsWhatItWrites) {
    // The last value is the final second of 2099 and does not fit in a signed 32-bit integer.
    for (std::time_t t : {std::time_t{0}, std::time_t{784111777}, std::time_t{1700000000},
                          std::time_t{4102444799}}) {
        EXPECT_EQ(http::parse_http_date(http::http_date(t)), t) << t;
    }
    EXPECT_EQ(http::parse_http_date("  Sun, 06 Nov 1994 08:49:37 GMT "), 784111777);
}

class BadHttpDate : public ::testing::TestWithParam<const char*> {};

TEST_P(BadHttpDate, IsRefused) {
    EXPECT_FALSE(http::parse_http_date(GetParam()).has_value());
}

// Only the one fixed format is accepted: the older forms with a full weekday name or a trailing
// year are refused, and so is any zone but GMT in these rows. Day 32, hour 24 and minute 60 fail
// instead of rolling over.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadHttpDate,
    ::testing::Values("", "yesterday", "Sunday, 06-Nov-94 08:49:37 GMT", "Sun Nov  6 08:49:37 1994",
                      "Sun, 06 Nov 1994 08:49:37 UTC", "Sun, 06 Foo 1994 08:49:37 GMT",
                      "Sun, 32 Nov 1994 08:49:37 GMT", "Sun, 06 Nov 1994 24:00:00 GMT",
                      "Sun, 06 Nov 1994 08:60:00 GMT", "Sun, 0x Nov 1994 08:49:37 GMT",
                      "\"an-entity-tag\""));

// ---- content types -----------------------------------------------------------------

struct mime_case {
    const char* name;
    const char* type;
};

class MimeByExtension : public ::testing::TestWithParam<mime_case> {};

TEST_P(MimeByExtension, Looks) {
    EXPECT_EQ(http::mime_by_extension(GetParam().name), GetParam().type);
}

// The extension is what follows the last dot of the last path component, in any case: "a.tar.gz"
// counts as gz, while "dir.png/file" has none. A missing, empty or unknown extension gives an
// empty string.
INSTANTIATE_TEST_SUITE_P(Cases, MimeByExtension,
                         ::testing::Values(mime_case{"a.png", "image/png"},
                                           mime_case{"A.PNG", "image/png"},
                                           mime_case{"/dir.d/x.JpEg", "image/jpeg"},
                                           mime_case{"logo.svg", "image/svg+xml"},
                                           mime_case{"index.html", "text/html; charset=utf-8"},
                                           mime_case{"a.tar.gz", "application/gzip"},
                                           mime_case{"notes.txt", "text/plain; charset=utf-8"},
                                           mime_case{"noext", ""}, mime_case{"dot.", ""},
                                           mime_case{"x.unknownext", ""},
                                           mime_case{"dir.png/file", ""}));

struct sniff_case {
    const char* name;
    // A std::string, since some samples contain NUL bytes; those are built with an explicit
    // length, as a plain literal would be cut at the first NUL.
    std::string head;
    const char* type;
};

class Sniff : public ::testing::TestWithParam<sniff_case> {};

TEST_P(Sniff, Guesses) {
    EXPECT_EQ(http::sniff_content_type(GetParam().head), GetParam().type);
}

// RIFF alone does not decide: the tag after the four size bytes tells WEBP from WAVE. A NUL among
// otherwise plain text makes it binary, but in the last row it sits at index 512, just past the
// bytes that are examined, so the text type stands. Empty input counts as text.
INSTANTIATE_TEST_SUITE_P(
    Cases, Sniff,
    ::testing::Values(
        sniff_case{"png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "image/png"},
        sniff_case{"jpeg", "\xFF\xD8\xFF\xE0 JFIF", "image/jpeg"},
        sniff_case{"gif", "GIF89a....", "image/gif"},
        sniff_case{"webp", std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), "image/webp"},
        sniff_case{"riff_not_webp", std::string("RIFF\x10\0\0\0WAVEfmt ", 16),
                   "application/octet-stream"},
        sniff_case{"icon", std::string("\0\0\1\0\1\0", 6), "image/x-icon"},
        sniff_case{"pdf", "%PDF-1.7\n", "application/pdf"},
        sniff_case{"html_after_blanks", " \r\n\t<!DOCTYPE html><p>", "text/html; charset=utf-8"},
        sniff_case{"html_tag_any_case", "<HtMl>", "text/html; charset=utf-8"},
        sniff_case{"html_comment", "<!--x", "text/html; charset=utf-8"},
        sniff_case{"tag_prefix_only", "<Pre>text", "text/plain; charset=utf-8"},
        sniff_case{"xml", "<?xml version=\"1.0\"?>", "text/xml; charset=utf-8"},
        sniff_case{"text", "hello, world\n", "text/plain; charset=utf-8"},
        sniff_case{"empty", "", "text/plain; charset=utf-8"},
        sniff_case{"binary", std::string("ab\0cd", 5), "application/octet-stream"},
        // Only the first 512 bytes count.
        sniff_case{"binary_after_512", std::string(512, 'a') + std::string(1, '\0'),
                   "text/plain; charset=utf-8"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- listings ------------------------------------------------------------------------

TEST(DirectoryListing, SortsMarksDirectoriesAndEscapes) {
    std::string html = http::directory_listing({{"b.png", false},
                                                {"a dir", true},
                                                {"<script>&\"x'.png", false},
                                                {"javascript:alert(1)", false}});
    // Entries are sorted by name, with "<" ahead of the letters, and a directory gets a trailing
    // slash. Each name is escaped twice in different ways: percent-encoded in the link, as HTML in
    // the visible text, so "&" becomes %26 and &amp;. Encoding the colon keeps a browser from
    // reading "javascript:" as a scheme.
    EXPECT_EQ(html,
              "<pre>\n"
              "<a href=\"%3Cscript%3E%26%22x%27.png\">&lt;script&gt;&amp;&#34;x&#39;.png</a>\n"
              "<a href=\"a%20dir/\">a dir/</a>\n"
              "<a href=\"b.png\">b.png</a>\n"
              "<a href=\"javascript%3Aalert%281%29\">javascript:alert(1)</a>\n"
              "</pre>\n");
}

TEST(DirectoryListing, EmptyDirectory) {
    EXPECT_EQ(http::directory_listing({}), "<pre>\n</pre>\n");
}

}  // namespace
