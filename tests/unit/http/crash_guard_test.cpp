/*
 * Checks how exceptions thrown by request handlers turn into replies, reports and log lines. The
 * first tests call the helpers for masking, classifying and report text directly; the Guarded
 * fixture then sends requests through a router whose routes mostly throw. Its serve() keeps what
 * went to stderr in report and what went to stdout in log, and the tests compare these with the
 * returned context. The mode is set by a global call, so SetUp resets it before each test.
 */
#include "http/crash_guard.hpp"

#include "fixture.hpp"
#include "http/mode.hpp"
#include "http/request_logger.hpp"
#include "http/router.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

using http_test::make_ctx;

TEST(MaskedHeaderLines, HidesCredentialsOnly) {
    auto ctx = make_ctx("GET", "/",
                        {{"Host", "example"},
                         {"Authorization", "Bearer secret-1"},
                         {"token", "secret-2"},
                         {"X-Token-Hint", "visible"},
                         {"TOKEN", "secret-3"}});
    // Names keep their spelling and only the values become *. TOKEN was given last but is expected
    // right after token, ahead of X-Token-Hint, so equal names in any case are listed together.
    // X-Token-Hint stays readable because merely containing "token" is not enough.
    EXPECT_EQ(http::masked_header_lines(ctx.request()),
              "Host: example\r\nAuthorization: *\r\ntoken: *\r\nTOKEN: *\r\n"
              "X-Token-Hint: visible\r\n");
}

struct broken_case {
    const char* error;
    bool broken;
};

class BrokenConnection : public ::testing::TestWithParam<broken_case> {};

TEST_P(BrokenConnection, Tells) {
    EXPECT_EQ(http::is_broken_connection(GetParam().error), GetParam().broken);
}

// Case does not matter, but the phrase must be complete: "broken  pipe" with two spaces, or a
// reset without "by peer", does not count.
INSTANTIATE_TEST_SUITE_P(Cases, BrokenConnection,
                         ::testing::Values(broken_case{"write tcp 1.2.3.4:80: broken pipe", true},
                                           broken_case{"read: Connection Reset By Peer", true},
                                           broken_case{"BROKEN PIPE", true},
                                           broken_case{"broken  pipe", false},
                                           broken_case{"connection reset", false},
                                           broken_case{"", false},
                                           broken_case{"division by zero", false}));

TEST(CrashReport, HeadersOnlyWhenGiven) {
    auto ctx = make_ctx("GET", "/", {{"Token", "secret"}});
    std::string with =
        http::crash_report("2020/01/02 - 15:04:05", "boom", "frame\n", &ctx.request());
    EXPECT_NE(with.find("2020/01/02 - 15:04:05"), std::string::npos);
    EXPECT_NE(with.find("Token: *\r\n"), std::string::npos);
    EXPECT_EQ(with.find("secret"), std::string::npos);
    EXPECT_NE(with.find("boom\nframe\n"), std::string::npos);
    // A null request leaves the header lines out; message and frames remain.
    std::string without = http::crash_report("t", "boom", "frame\n", nullptr);
    EXPECT_EQ(without.find("Token"), std::string::npos);
    EXPECT_NE(without.find("boom\nframe\n"), std::string::npos);
}

/// A router whose routes throw in different ways, behind the logger and the guard.
class Guarded : public ::testing::Test {
protected:
    void SetUp() override {
        http::set_mode(http::mode::release);
        // The logger is registered ahead of the guard, so it can still write its line with the
        // final status after a fault has been caught.
        r.use(http::request_logger());
        r.use(http::crash_guard());
        r.handle("GET", "/throw", "throw",
                 {[](http::context&) -> void { throw std::runtime_error("handler fault"); }});
        // An int does not derive from std::exception, so a catch clause for that type alone would
        // miss it.
        r.handle("GET", "/int", "int", {[](http::context&) -> void { throw 42; }});
        r.handle("GET", "/after-reply", "after", {[](http::context& ctx) -> void {
                     ctx.reply(200, "application/json", "{\"code\":0}");
                     throw std::runtime_error("late fault");
                 }});
        r.handle("GET", "/pipe", "pipe", {[](http::context& ctx) -> void {
                     ctx.reply(200, "application/json", "{}");
                     throw std::runtime_error("write tcp: broken pipe");
                 }});
        r.handle("GET", "/ok", "ok",
                 {[](http::context& ctx) { ctx.reply(200, "text/plain", "ok"); }});
        // The second stage notes in the fixture that it ran, which must not happen once the first
        // has thrown.
        r.handle("GET", "/then", "then",
                 {[](http::context&) -> void { throw std::runtime_error("first"); },
                  [this](http::context&) { ran_after = true; }});
    }

    /// Serves one request; stdout (the log line) and stderr (the report) are captured.
    http::context serve(std::string_view target, http_test::header_list const& headers = {}) {
        auto ctx = make_ctx("GET", target, headers);
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        r.serve(ctx);
        // Fetching the text also ends the capture. gtest allows one capture per stream at a time,
        // so both must end before serve() can be called again.
        report = ::testing::internal::GetCapturedStderr();
        log = ::testing::internal::GetCapturedStdout();
        return ctx;
    }

    http::router r;
    std::string report;
    std::string log;
    bool ran_after = false;
};

TEST_F(Guarded, FaultAnswers500WithEmptyBodyAndReports) {
    auto ctx = serve("/throw");
    EXPECT_EQ(ctx.status(), 500u);
    EXPECT_EQ(ctx.response().body(), "");
    EXPECT_TRUE(ctx.written());
    EXPECT_FALSE(ctx.dropped());
    EXPECT_NE(report.find("handler fault"), std::string::npos) << report;
    EXPECT_NE(log.find(" | 500 | "), std::string::npos) << log;
}

TEST_F(Guarded, NonStandardExceptionIsCaughtToo) {
    auto ctx = serve("/int");
    EXPECT_EQ(ctx.status(), 500u);
    EXPECT_FALSE(report.empty());
}

TEST_F(Guarded, NoFurtherStageRunsAfterAFault) {
    auto ctx = serve("/then");
    EXPECT_EQ(ctx.status(), 500u);
    EXPECT_FALSE(ran_after);
}

// The route replied before it threw, so status and body stay as they were and the fault shows up
// in the report.
TEST_F(Guarded, ReplyAlreadySetIsSentAsIs) {
    auto ctx = serve("/after-reply");
    EXPECT_EQ(ctx.status(), 200u);
    EXPECT_EQ(ctx.response().body(), "{\"code\":0}");
    EXPECT_NE(report.find("late fault"), std::string::npos);
}

TEST_F(Guarded, BrokenConnectionIsRecordedAndDropped) {
    auto ctx = serve("/pipe");
    EXPECT_TRUE(ctx.dropped());
    // ASSERT ends the test here when the count is wrong, before errors()[0] is read.
    ASSERT_EQ(ctx.errors().size(), 1u);
    EXPECT_EQ(ctx.errors()[0], "write tcp: broken pipe");
    EXPECT_NE(ctx.status(), 500u);
    // The logger prints the recorded error after its line.
    EXPECT_NE(log.find("\nwrite tcp: broken pipe\n"), std::string::npos) << log;
}

TEST_F(Guarded, NextRequestIsServedNormally) {
    serve("/throw");
    auto ctx = serve("/ok");
    EXPECT_EQ(ctx.status(), 200u);
    EXPECT_EQ(ctx.response().body(), "ok");
    // The first request did produce a report; serve() has since replaced it with the empty output
    // of the second.
    EXPECT_TRUE(report.empty());
}

TEST_F(Guarded, DebugReportShowsMaskedHeaders) {
    http::set_mode(http::mode::debug);
    serve("/throw", {{"Token", "tok-secret"}, {"Authorization", "auth-secret"}, {"Accept", "x/y"}});
    // The mode outlives the fixture, so it is put back as soon as the request is done.
    http::set_mode(http::mode::release);
    EXPECT_NE(report.find("Token: *\r\n"), std::string::npos) << report;
    EXPECT_NE(report.find("Authorization: *\r\n"), std::string::npos) << report;
    EXPECT_NE(report.find("Accept: x/y\r\n"), std::string::npos) << report;
    // Both credentials contain "secret", so one search covers the two values.
    EXPECT_EQ(report.find("secret"), std::string::npos) << report;
}

TEST_F(Guarded, ReleaseReportHasNoHeaders) {
    serve("/throw", {{"Accept", "x/y"}});
    EXPECT_EQ(report.find("Accept"), std::string::npos) << report;
}

}  // namespace
