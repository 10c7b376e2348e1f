/*
 * Checks how form fields are read from a request body. The content type decides the path:
 * URL-encoded text is split into pairs and decoded, multipart text is cut at its boundary, and
 * another type gives no fields. Names may repeat, and the first usable occurrence counts. Broken
 * input never raises an error here; it shows up as missing fields, so value() gives an empty
 * string both for an absent field and for an empty one, and has() tells them apart.
 */
#include "http/form.hpp"

#include "http/context.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr std::string_view kForm = "application/x-www-form-urlencoded";

// ---- URL-encoded bodies -----------------------------------------------------

struct url_case {
    const char* name;
    const char* body;
    const char* field;
    // An empty string stands for a field that is empty as well as for one that is absent or
    // dropped.
    const char* want;
};

class UrlEncoded : public ::testing::TestWithParam<url_case> {};

TEST_P(UrlEncoded, ReadsField) {
    const auto& c = GetParam();
    EXPECT_EQ(http::parse_form(kForm, c.body).value(c.field), c.want);
}

// Splitting comes before decoding. In the percent row %2B and %26 turn into "+" and "&" only
// afterwards, so they are neither read as a blank nor taken as a separator. A pair with a broken
// escape is dropped whole, not kept in part: "ab%4" gives nothing, and after "username=%" the
// later "username=late" becomes the first usable one.
INSTANTIATE_TEST_SUITE_P(
    Cases, UrlEncoded,
    ::testing::Values(
        url_case{"plain", "username=alice&password=pw", "password", "pw"},
        url_case{"plus_is_blank", "username=a+b", "username", "a b"},
        url_case{"percent", "username=%E4%BD%A0%2B%26x", "username", "\xE4\xBD\xA0+&x"},
        url_case{"encoded_key", "user%6Eame=bob", "username", "bob"},
        url_case{"first_occurrence", "username=one&username=two", "username", "one"},
        url_case{"semicolon_separates", "a=1;username=semi", "username", "semi"},
        url_case{"no_equals_is_empty", "username&password=x", "username", ""},
        url_case{"empty_pairs_skipped", "&&username=x&&", "username", "x"},
        url_case{"absent", "password=x", "username", ""},
        url_case{"case_sensitive_name", "Username=x", "username", ""},
        url_case{"value_keeps_equals", "username=a=b", "username", "a=b"},
        url_case{"quote_stays_data", "username=%27+OR+%271%27%3D%271", "username", "' OR '1'='1"},
        // A broken escape spoils only its own pair.
        url_case{"broken_escape_skipped", "username=%zz&password=ok", "password", "ok"},
        url_case{"broken_escape_value", "username=%zz&password=ok", "username", ""},
        url_case{"truncated_escape", "username=ab%4", "username", ""},
        url_case{"broken_first_then_good", "username=%&username=late", "username", "late"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FormContentType, MediaTypeMatchedWithoutCaseAndParameters) {
    // Only the part before the semicolon names the type; letter case and the charset parameter
    // make no difference.
    EXPECT_EQ(http::parse_form("Application/X-WWW-Form-Urlencoded; charset=UTF-8", "username=x")
                  .value("username"),
              "x");
}

TEST(FormContentType, OtherTypesGiveNoFields) {
    // The type with one extra letter shows that the whole name is compared and not just its
    // beginning.
    for (std::string_view ct : {"", "application/json", "text/plain", "application/x-www-form-urlencodedx",
                                "multipart/mixed; boundary=b"}) {
        EXPECT_TRUE(http::parse_form(ct, "username=x").fields().empty()) << ct;
    }
    EXPECT_TRUE(http::parse_form("application/json", R"({"username":"x"})").fields().empty());
}

// ---- multipart bodies -------------------------------------------------------

std::string part(std::string_view disposition, std::string_view content, std::string_view boundary = "XyZ") {
    // Builds one part: delimiter line, header, blank line, content. The line break after the
    // content belongs to the next delimiter, so it does not come back as part of the value.
    return "--" + std::string(boundary) + "\r\nContent-Disposition: " + std::string(disposition) + "\r\n\r\n" +
           std::string(content) + "\r\n";
}

// The two extra hyphens mark the last delimiter. The boundary must be the one given to part(), or
// the body counts as unfinished.
std::string close(std::string_view boundary = "XyZ") { return "--" + std::string(boundary) + "--\r\n"; }

TEST(Multipart, ReadsNamedParts) {
    // The password holds a line break and "--XY", which falls short of the full delimiter "--XyZ".
    std::string body = part(R"(form-data; name="username")", "alice") +
                       part(R"(form-data; name="password")", "p\r\nw--XY") + close();
    auto f = http::parse_form("multipart/form-data; boundary=XyZ", body);
    EXPECT_EQ(f.value("username"), "alice");
    // Line breaks and boundary-like text inside a value are content.
    EXPECT_EQ(f.value("password"), "p\r\nw--XY");
    EXPECT_EQ(f.fields().size(), 2u);
}

TEST(Multipart, QuotedBoundaryAndPreambleAndEpilogue) {
    // This boundary contains a blank and a semicolon, so the header has to quote it; cutting
    // parameters at each semicolon would break it. Text before the first delimiter and after the
    // last is ignored.
    std::string body = "preamble text\r\n" + part(R"(form-data; name="username")", "bob", "a b;c") +
                       close("a b;c") + "epilogue";
    auto f = http::parse_form(R"(multipart/form-data; boundary="a b;c")", body);
    EXPECT_EQ(f.value("username"), "bob");
}

TEST(Multipart, BareLineFeedsAccepted) {
    // Besides the bare line feeds, this body has an unquoted name, a header name in lower case and
    // no line end after the closing delimiter; all of these are accepted.
    std::string body =
        "--b\nContent-Disposition: form-data; name=username\n\nbob\n--b\n"
        "content-disposition: form-data; name=\"password\"\n\nsecret\n--b--";
    auto f = http::parse_form("multipart/form-data; boundary=b", body);
    EXPECT_EQ(f.value("username"), "bob");
    EXPECT_EQ(f.value("password"), "secret");
}

TEST(Multipart, EmptyValueAndExtraHeaders) {
    // The first part puts another header ahead of the disposition and folds the disposition onto a
    // second line that starts with a blank, so the name is found only if folded lines are joined.
    std::string body =
        "--b\r\nContent-Type: text/plain\r\nContent-Disposition: form-data;\r\n name=\"username\"\r\n\r\n"
        "\r\n--b\r\nContent-Disposition: form-data; name=\"password\"\r\n\r\n--b--\r\n";
    auto f = http::parse_form("multipart/form-data; boundary=b", body);
    // Needed beside the value check, because value() gives the same empty string for a field that
    // is missing.
    EXPECT_TRUE(f.has("username"));
    EXPECT_EQ(f.value("username"), "");
    EXPECT_TRUE(f.has("password"));  // empty content right after the header block
    EXPECT_EQ(f.value("password"), "");
}

TEST(Multipart, FilePartsAndUnnamedPartsAreNotFields) {
    // Only the last of the five parts is a field. The file part uses the name username as well and
    // comes first, so if it were counted its bytes would win over "real". A part marked attachment
    // is refused even though it has a name.
    std::string body = part(R"(form-data; name="username"; filename="u.txt")", "file-bytes") +
                       part(R"(form-data; name="avatar"; filename*=UTF-8''a.png)", "png") +
                       part("form-data", "no name") + part(R"(attachment; name="password")", "x") +
                       part(R"(form-data; name="username")", "real") + close();
    auto f = http::parse_form("multipart/form-data; boundary=XyZ", body);
    EXPECT_EQ(f.value("username"), "real");
    EXPECT_FALSE(f.has("avatar"));
    EXPECT_FALSE(f.has("password"));
    EXPECT_EQ(f.fields().size(), 1u);
}

TEST(Multipart, FirstOccurrenceWins) {
    std::string body = part(R"(form-data; name="username")", "one") +
                       part(R"(form-data; name="username")", "two") + close();
    EXPECT_EQ(http::parse_form("multipart/form-data; boundary=XyZ", body).value("username"), "one");
}

struct broken_case {
    const char* name;
    const char* content_type;
    std::string body;
};

class MultipartBroken : public ::testing::TestWithParam<broken_case> {};

// A broken body gives nothing at all, not the parts read so far: in no_closing_delimiter the
// username part is complete, yet it is thrown away.
TEST_P(MultipartBroken, GivesNoFields) {
    const auto& c = GetParam();
    EXPECT_TRUE(http::parse_form(c.content_type, c.body).fields().empty());
}

// A well-formed body for boundary b, so the rows that use it can fail only because of their
// content type.
const std::string kGood = "--b\r\nContent-Disposition: form-data; name=\"username\"\r\n\r\nbob\r\n--b--\r\n";

// The last row passes its length, 5, because the text begins with a zero byte and would otherwise
// come out empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, MultipartBroken,
    ::testing::Values(
        broken_case{"no_boundary", "multipart/form-data", kGood},
        broken_case{"empty_boundary", "multipart/form-data; boundary=", kGood},
        broken_case{"unterminated_quote", "multipart/form-data; boundary=\"b", kGood},
        broken_case{"other_boundary", "multipart/form-data; boundary=c", kGood},
        broken_case{"no_closing_delimiter", "multipart/form-data; boundary=b",
                    "--b\r\nContent-Disposition: form-data; name=\"username\"\r\n\r\nbob\r\n"},
        broken_case{"cut_in_headers", "multipart/form-data; boundary=b",
                    "--b\r\nContent-Disposition: form-data; name=\"user"},
        broken_case{"header_without_colon", "multipart/form-data; boundary=b",
                    "--b\r\nnot a header\r\n\r\nbob\r\n--b--\r\n"},
        broken_case{"empty_body", "multipart/form-data; boundary=b", ""},
        broken_case{"only_close", "multipart/form-data; boundary=b", "--b--\r\n"},
        broken_case{"garbage", "multipart/form-data; boundary=b", std::string("\0\xff--b", 5)}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- from a request ---------------------------------------------------------

http::context make(std::string target, std::string content_type, std::string body) {
    http::request_type req{http::bhttp::verb::post, target, 11};
    // An empty type leaves the header out altogether, which is how the request without a type is
    // made.
    if (!content_type.empty()) req.set(http::bhttp::field::content_type, content_type);
    req.body() = std::move(body);
    // Sets Content-Length from the body, so it has to follow the assignment above.
    req.prepare_payload();
    return http::context(std::move(req), "127.0.0.1");
}

TEST(FormValue, ReadsBodyNotQuery) {
    // The query holds both names but the body is empty, so nothing may be found: values from the
    // URL, which often end up in logs, are not accepted as form fields.
    auto only_query = make("/auth?username=q&password=q", std::string(kForm), "");
    EXPECT_EQ(http::form_value(only_query, "username"), "");
    auto both = make("/auth?username=q", std::string(kForm), "username=body");
    EXPECT_EQ(http::form_value(both, "username"), "body");
    // Without a content type the body is not guessed at, even when it looks like a form.
    auto no_type = make("/auth", "", "username=x");
    EXPECT_EQ(http::form_value(no_type, "username"), "");
}

}  // namespace
