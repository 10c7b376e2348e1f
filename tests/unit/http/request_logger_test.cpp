/*
 * Checks request logging at two levels: the text formatters, fed from tables of values, and the
 * logging stage, run inside a router with standard output captured. The formatter tests start from
 * one fixed entry and override the fields a case needs, so their expected text never depends on
 * the clock. The stage tests cannot fix the time or the latency, so they search the captured
 * output for the status, client and path instead of comparing the whole line.
 */
#include "http/request_logger.hpp"

#include "fixture.hpp"
#include "http/mode.hpp"
#include "http/router.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::chrono_literals;

struct duration_case {
    std::chrono::nanoseconds d;
    const char* want;
};

class FormatDuration : public ::testing::TestWithParam<duration_case> {};

TEST_P(FormatDuration, Writes) {
    EXPECT_EQ(http::format_duration(GetParam().d), GetParam().want);
}

// The unit is the largest one that leaves a non-zero whole part, and trailing zeros of the
// fraction are dropped: 1500ns gives "1.5µs", 1'000'001ns gives "1.000001ms". From a minute up,
// the smaller units stay even when zero, as in "1h0m0s", and hours do not roll over into days:
// 90061s is 25 * 3600 + 60 + 1, so "25h1m1s". The minimum value is there because its magnitude,
// 2^63 ns, does not fit the signed 64-bit type, so simply negating it would overflow.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormatDuration,
    ::testing::Values(duration_case{0ns, "0s"}, duration_case{1ns, "1ns"},
                      duration_case{999ns, "999ns"}, duration_case{1000ns, "1µs"},
                      duration_case{1500ns, "1.5µs"}, duration_case{12'345ns, "12.345µs"},
                      duration_case{1'000'000ns, "1ms"}, duration_case{1'234'567ns, "1.234567ms"},
                      duration_case{1'000'001ns, "1.000001ms"},
                      duration_case{999'999'999ns, "999.999999ms"}, duration_case{1s, "1s"},
                      duration_case{2500ms, "2.5s"}, duration_case{1'000'000'001ns, "1.000000001s"},
                      duration_case{59s, "59s"}, duration_case{60s, "1m0s"},
                      duration_case{63s, "1m3s"}, duration_case{61500ms, "1m1.5s"},
                      duration_case{3600s, "1h0m0s"}, duration_case{90061s, "25h1m1s"},
                      duration_case{-1500ns, "-1.5µs"}, duration_case{-2s, "-2s"},
                      duration_case{std::chrono::nanoseconds::min(), "-2562047h47m16.854775808s"}));

// std::tm counts years from 1900 and months from zero, so 120 and 0 give 2020/01 in the expected
// lines.
std::tm sample_time() {
    std::tm t{};
    t.tm_year = 120;
    t.tm_mon = 0;
    t.tm_mday = 2;
    t.tm_hour = 15;
    t.tm_min = 4;
    t.tm_sec = 5;
    return t;
}

// Colour and the error list are left at their defaults, which the plain-line test relies on to see
// no escape codes and no extra lines.
http::log_entry sample_entry() {
    http::log_entry e;
    e.end = sample_time();
    e.status = 200;
    e.latency = 1'234'567ns;
    e.client_ip = "127.0.0.1";
    e.method = "GET";
    e.path = "/api/coins";
    return e;
}

// The latency is right-aligned to 13 characters and the client to 15, while the method is
// left-aligned to 7. "1.234567ms" has 10 characters and so gets 3 spaces of padding on top of the
// separator.
TEST(FormatLogLine, PlainLine) {
    EXPECT_EQ(http::format_log_line(sample_entry()),
              "[KORRIN] 2020/01/02 - 15:04:05 | 200 |    1.234567ms |       127.0.0.1 | GET      "
              "/api/coins\n");
}

struct line_case {
    const char* name;
    unsigned status;
    std::chrono::nanoseconds latency;
    const char* ip;
    const char* method;
    const char* path;
    const char* want_tail;  ///< the line after the time
};

class LogLineFields : public ::testing::TestWithParam<line_case> {};

// Only the part after the time varies, because each case keeps the end time of the sample entry.
TEST_P(LogLineFields, PadsEachField) {
    auto const& c = GetParam();
    auto e = sample_entry();
    e.status = c.status;
    e.latency = c.latency;
    e.client_ip = c.ip;
    e.method = c.method;
    e.path = c.path;
    EXPECT_EQ(http::format_log_line(e),
              std::string("[KORRIN] 2020/01/02 - 15:04:05") + c.want_tail);
}

// The widths are minimums: a longer address or method pushes the rest of the line to the right.
// 61'999'999'999ns prints as "1m1s" and not "1m2s", so the cut truncates and does not round.
INSTANTIATE_TEST_SUITE_P(
    Cases, LogLineFields,
    ::testing::Values(
        // "µs" is two characters wide although three bytes long.
        line_case{"micro_width", 404, 1500ns, "::1", "POST", "/auth",
                  " | 404 |         1.5µs |             ::1 | POST     /auth\n"},
        // Above a minute the time is cut to whole seconds.
        line_case{"over_a_minute_cut", 500, 61'999'999'999ns, "10.0.0.1", "DELETE", "/x?a=1",
                  " | 500 |          1m1s |        10.0.0.1 | DELETE   /x?a=1\n"},
        line_case{"exactly_a_minute_kept", 200, 60s, "1.2.3.4", "PUT", "/",
                  " | 200 |          1m0s |         1.2.3.4 | PUT      /\n"},
        line_case{"long_fields_not_cut", 200, 1ns, "2001:db8::1234:5678:9abc", "PROPFIND", "/p",
                  " | 200 |           1ns | 2001:db8::1234:5678:9abc | PROPFIND  /p\n"},
        line_case{"short_status", 99, 1ns, "", "GET", "/",
                  " |  99 |           1ns |                 | GET      /\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Cutting the line at the path leaves just the path and what follows it, so the test pins one
// error per line, in list order, each with its own newline.
TEST(FormatLogLine, ErrorsFollowTheLine) {
    auto e = sample_entry();
    e.errors = {"write: broken pipe", "second"};
    std::string line = http::format_log_line(e);
    EXPECT_EQ(line.substr(line.find("/api/coins")), "/api/coins\nwrite: broken pipe\nsecond\n");
}

struct colour_case {
    unsigned status;
    const char* method;
    const char* status_colour;
    const char* method_colour;
};

class LogLineColour : public ::testing::TestWithParam<colour_case> {};

// Each colour code comes right after the bar and covers the padding spaces too; the reset follows
// the field's trailing space. The codes add no visible width, so columns stay aligned with the
// plain form.
TEST_P(LogLineColour, WrapsStatusAndMethod) {
    auto const& c = GetParam();
    auto e = sample_entry();
    e.colour = true;
    e.status = c.status;
    e.method = c.method;
    std::string line = http::format_log_line(e);
    std::string status = std::to_string(c.status);
    EXPECT_NE(line.find(std::string(" |") + c.status_colour + " " + status + " \033[0m| "),
              std::string::npos)
        << line;
    // resize pads with spaces here, but would cut a longer name. The longest method in the table,
    // OPTIONS, has exactly 7 characters.
    std::string method(c.method);
    method.resize(7, ' ');
    EXPECT_NE(line.find(std::string(" |") + c.method_colour + " " + method + " \033[0m /api/coins"),
              std::string::npos)
        << line;
}

// The status colour goes by class: 2xx green, 3xx white, 4xx yellow and the rest red, which is why
// 100 shares its colour with 500. A method without a colour of its own, such as TRACE, gets the
// plain reset code.
INSTANTIATE_TEST_SUITE_P(Cases, LogLineColour,
                         ::testing::Values(colour_case{200, "GET", "\033[97;42m", "\033[97;44m"},
                                           colour_case{301, "POST", "\033[90;47m", "\033[97;46m"},
                                           colour_case{404, "PUT", "\033[90;43m", "\033[90;43m"},
                                           colour_case{500, "DELETE", "\033[97;41m", "\033[97;41m"},
                                           colour_case{100, "PATCH", "\033[97;41m", "\033[97;42m"},
                                           colour_case{200, "HEAD", "\033[97;42m", "\033[97;45m"},
                                           colour_case{200, "OPTIONS", "\033[97;42m",
                                                       "\033[90;47m"},
                                           colour_case{200, "TRACE", "\033[97;42m", "\033[0m"}));

// ---- the stage ---------------------------------------------------------------------

class LoggerStage : public ::testing::Test {
protected:
    void SetUp() override { http::set_mode(http::mode::release); }

    // The capture has to start before the request is served, and reading it also ends it. Google
    // Test allows one stdout capture at a time, so calls must not nest.
    std::string serve_logged(http::router const& r, http::context& ctx) {
        ::testing::internal::CaptureStdout();
        r.serve(ctx);
        return ::testing::internal::GetCapturedStdout();
    }
};

// The 401 is set by the handler, so the stage must write its line after the rest of the chain has
// run. The target is logged as received, with its double slash and "%20", although routing matched
// the cleaned path. The client is the first X-Forwarded-For entry with its spaces trimmed.
TEST_F(LoggerStage, LogsTheFinalStatusPathQueryAndClient) {
    http::router r;
    r.use(http::request_logger());
    r.handle("GET", "/api/coins", "coins",
             {[](http::context& ctx) { ctx.reply(401, "application/json", "{}"); }});
    auto ctx = http_test::make_ctx("GET", "/api//coins?page=1&size=%20",
                                   {{"X-Forwarded-For", " 203.0.113.9 , 10.0.0.1"}});
    std::string out = serve_logged(r, ctx);
    // rfind with position 0 can only match at the start, so this is a prefix test.
    EXPECT_EQ(out.rfind("[KORRIN] ", 0), 0u) << out;
    EXPECT_NE(out.find(" | 401 | "), std::string::npos) << out;
    EXPECT_NE(out.find(" |     203.0.113.9 | GET      /api//coins?page=1&size=%20\n"),
              std::string::npos)
        << out;
}

// No route is registered at all, so this shows that global stages also run for a miss and see its
// 404. X-Real-Ip supplies the client when X-Forwarded-For is absent.
TEST_F(LoggerStage, LogsRequestsThatMatchNoRoute) {
    http::router r;
    r.use(http::request_logger());
    auto ctx = http_test::make_ctx("POST", "/nothing", {{"X-Real-Ip", "198.51.100.2"}});
    std::string out = serve_logged(r, ctx);
    EXPECT_NE(out.find(" | 404 | "), std::string::npos) << out;
    EXPECT_NE(out.find("    198.51.100.2 | POST     /nothing\n"), std::string::npos) << out;
}

// With neither forwarding header present, the address the fixture gives the context is logged,
// padded from 8 to 15 characters.
TEST_F(LoggerStage, FallsBackToThePeerAddress) {
    http::router r;
    r.use(http::request_logger());
    auto ctx = http_test::make_ctx("GET", "/x");
    std::string out = serve_logged(r, ctx);
    EXPECT_NE(out.find("        10.0.0.7 | GET      /x\n"), std::string::npos) << out;
}

}  // namespace
