/*
 * Runs a router in process and checks how a request target ends as a handler call, a 404 or a
 * redirect to the other slash form. Stages and handlers of the shared fixture push their names
 * into one trace, and handlers also reply with their name, so a test can read from the reply which
 * route won and from the trace what ran, in which order. The table-driven routing suites derive
 * from that fixture, so each case starts with a newly built router. Path cleaning and escaping are
 * tested on their own first, without a router.
 */
#include "http/router.hpp"

#include "fixture.hpp"
#include "http/mode.hpp"
#include "http/path.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using http::bhttp::field;
using http_test::header_of;
using http_test::make_ctx;

// ---- path cleaning -----------------------------------------------------------

struct clean_case {
    const char* in;
    const char* want;
};

class CleanPath : public ::testing::TestWithParam<clean_case> {};

TEST_P(CleanPath, Cleans) {
    EXPECT_EQ(http::clean_path(GetParam().in), GetParam().want);
}

// A trailing slash survives cleaning, as in "/a/b//" to "/a/b/", but a final "." segment leaves
// none behind: "/a/./b/." gives "/a/b". A ".." at the root is dropped instead of climbing further,
// so "/../../x" gives "/x". Only a segment that is exactly ".." counts; "..a" is an ordinary name.
INSTANTIATE_TEST_SUITE_P(
    Cases, CleanPath,
    ::testing::Values(clean_case{"", "/"}, clean_case{"/", "/"}, clean_case{"//", "/"},
                      clean_case{"a/b", "/a/b"}, clean_case{"/a//b///c", "/a/b/c"},
                      clean_case{"/a/./b/.", "/a/b"}, clean_case{"/a/b/../c", "/a/c"},
                      clean_case{"/../../x", "/x"}, clean_case{"/a/../..", "/"},
                      clean_case{"/a/b/", "/a/b/"}, clean_case{"/a/b//", "/a/b/"},
                      clean_case{"/..a/b..", "/..a/b.."}));

// Escaping works on bytes, so "é" becomes its two UTF-8 bytes, %C3%A9. A percent sign is escaped
// as well, so the input must be a decoded path; one that is already escaped would be escaped
// twice. CR and LF must not pass through, since they would end a header line that carries the
// path.
TEST(EscapePath, KeepsPathCharactersAndEscapesTheRest) {
    EXPECT_EQ(http::escape_path("/a b/c%d/é?#"), "/a%20b/c%25d/%C3%A9%3F%23");
    EXPECT_EQ(http::escape_path("/x:y@z/-._~!$&'()*+,;="), "/x:y@z/-._~!$&'()*+,;=");
    EXPECT_EQ(http::escape_path("/a\r\nb"), "/a%0D%0Ab");
}

// ---- routing -------------------------------------------------------------------

/// A router like the service's: a global stage that records every request, a
/// catch-all file route, a group with its own stage, and routes with parameters.
class Routing : public ::testing::Test {
protected:
    void SetUp() override {
        http::set_mode(http::mode::release);
        r.use([this](http::context& ctx) {
            trace.push_back("global");
            ctx.next();
        });
        // Routes are kept per method, so HEAD needs its own registration; a GET route does not
        // answer for it.
        r.handle("GET", "/upload/images/*filepath", "files", {reply_with("files")});
        r.handle("HEAD", "/upload/images/*filepath", "files", {reply_with("files")});
        r.handle("POST", "/auth", "auth", {reply_with("auth")});
        auto api = r.group("/api", {[this](http::context& ctx) {
                               trace.push_back("group");
                               ctx.next();
                           }});
        api.handle("GET", "/coins", "coins", {reply_with("coins")});
        api.handle("PUT", "/coin", "edit", {reply_with("edit")});
        // The parameter route is registered before the literal one on purpose: "/api/coin/list"
        // must still reach the literal route, so precedence cannot depend on registration order.
        api.handle("GET", "/coin/:id", "one", {reply_with("one")});
        api.handle("GET", "/coin/list", "literal", {reply_with("literal")});
        // Same method and path as the "coins" route above. The first registration stays in force,
        // which the match table checks by expecting the body "coins".
        api.handle("GET", "/coins", "second", {reply_with("second")});  // ignored
        api.handle("GET", "/chain/:id/coin/:coin", "two", {reply_with("two")});
    }

    // The name is captured by value because the stage outlives this call. The fixture is captured
    // by pointer, so the stage may run only while the fixture exists.
    http::stage reply_with(std::string name) {
        return [this, name](http::context& ctx) {
            trace.push_back(name);
            ctx.reply(200, "text/plain", name);
        };
    }

    // Clearing the trace first lets one test serve several requests and compare each trace
    // separately. The context is returned so that status, headers and parameters can be read
    // afterwards.
    http::context serve(std::string_view method, std::string_view target,
                        http_test::header_list const& headers = {}) {
        trace.clear();
        auto ctx = make_ctx(method, target, headers);
        r.serve(ctx);
        return ctx;
    }

    http::router r;
    // Names of the stages and handlers that ran during the latest serve call, in order.
    std::vector<std::string> trace;
};

struct route_case {
    const char* method;
    const char* target;
    const char* handler;
    const char* param;  ///< name=value of the first parameter, or ""
};

class RouteMatch : public Routing, public ::testing::WithParamInterface<route_case> {};

// The handler is recognised by the body, which is its own name. Only the first parameter is
// compared, and a route without parameters must give an empty string, so a stray parameter would
// fail the case.
TEST_P(RouteMatch, ChoosesHandlerAndParameters) {
    auto const& c = GetParam();
    auto ctx = serve(c.method, c.target);
    EXPECT_EQ(ctx.status(), 200u);
    EXPECT_EQ(ctx.response().body(), c.handler);
    std::string first;
    if (!ctx.params().empty()) first = ctx.params()[0].first + "=" + ctx.params()[0].second;
    EXPECT_EQ(first, c.param);
}

// The query is cut off and the path decoded and cleaned before matching: "/api/%63oins" becomes
// "/api/coins", and "/api/./x/../coins" does too. Parameter values are decoded, so "a%20b" arrives
// as "a b". A catch-all value keeps its leading slash, so "/upload/images/" still matches, with
// the value "/".
INSTANTIATE_TEST_SUITE_P(
    Cases, RouteMatch,
    ::testing::Values(route_case{"GET", "/api/coins", "coins", ""},
                      route_case{"GET", "/api/coins?page=2", "coins", ""},
                      route_case{"GET", "/api//coins", "coins", ""},
                      route_case{"GET", "/api/./x/../coins", "coins", ""},
                      route_case{"GET", "/api/%63oins", "coins", ""},
                      route_case{"PUT", "/api/coin", "edit", ""},
                      route_case{"GET", "/api/coin/42", "one", "id=42"},
                      route_case{"GET", "/api/coin/a%20b", "one", "id=a b"},
                      route_case{"GET", "/api/coin/list", "literal", ""},
                      route_case{"GET", "/api/chain/7/coin/9", "two", "id=7"},
                      route_case{"GET", "/upload/images/", "files", "filepath=/"},
                      route_case{"GET", "/upload/images/a/b.png", "files", "filepath=/a/b.png"},
                      route_case{"GET", "/upload/images/a/", "files", "filepath=/a/"},
                      route_case{"GET", "/upload/images//x/./y/../z.png", "files",
                                 "filepath=/x/z.png"},
                      route_case{"HEAD", "/upload/images/a.png", "files", "filepath=/a.png"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// The match table looks at the first parameter only, so the second one of a two-parameter route is
// checked here by name.
TEST_F(Routing, SecondParameterIsKept) {
    auto ctx = serve("GET", "/api/chain/7/coin/9");
    EXPECT_EQ(ctx.param("id"), "7");
    EXPECT_EQ(ctx.param("coin"), "9");
}

// "/auth" lies outside the group, so its trace has no "group" entry.
TEST_F(Routing, ChainRunsGlobalThenGroupThenHandler) {
    serve("GET", "/api/coins");
    EXPECT_EQ(trace, (std::vector<std::string>{"global", "group", "coins"}));
    serve("POST", "/auth");
    EXPECT_EQ(trace, (std::vector<std::string>{"global", "auth"}));
}

struct miss_case {
    const char* method;
    const char* target;
};

class NotFound : public Routing, public ::testing::WithParamInterface<miss_case> {};

// The exact trace matters as much as the status: a path below "/api" that matches no route must
// not run the group's stage.
TEST_P(NotFound, AnswersPlain404AfterGlobalStagesOnly) {
    auto ctx = serve(GetParam().method, GetParam().target);
    EXPECT_EQ(ctx.status(), 404u);
    EXPECT_EQ(ctx.response().body(), "404 page not found");
    EXPECT_EQ(header_of(ctx, field::content_type), "text/plain");
    EXPECT_EQ(trace, std::vector<std::string>{"global"});  // the group stage never runs
}

// "/api/coin/" gets no redirect because "/api/coin" exists for PUT only, and the other slash form
// is looked up for the request's own method. The "%2e%2e" target is decoded before cleaning, so it
// climbs out of the file route to "/conf/app.ini", which has no route.
INSTANTIATE_TEST_SUITE_P(
    Cases, NotFound,
    ::testing::Values(miss_case{"GET", "/api/nothing"},
                      miss_case{"POST", "/api/coins"},    // exists for GET only: no 405
                      miss_case{"DELETE", "/api/coins"},  // no route of the method at all
                      miss_case{"POST", "/api/coins/"},   // the slash form exists for GET only
                      miss_case{"GET", "/api/coin/"},     // empty ":id" and no GET /api/coin
                      miss_case{"GET", "/"},
                      miss_case{"GET", "/upload/images/%2e%2e/%2e%2e/conf/app.ini"},
                      miss_case{"GET", "/upload/images/../../conf/app.ini"}, miss_case{"GET", "*"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

struct redirect_case {
    const char* method;
    const char* target;
    // nullptr sends no prefix header at all, which differs from sending one with the value "/".
    const char* prefix;  ///< X-Forwarded-Prefix, or nullptr
    unsigned status;
    const char* location;
};

class SlashRedirect : public Routing, public ::testing::WithParamInterface<redirect_case> {};

// The redirect is answered after the global stage and without any handler or group stage, hence
// the empty body and the one-entry trace.
TEST_P(SlashRedirect, RedirectsToTheOtherForm) {
    auto const& c = GetParam();
    http_test::header_list headers;
    if (c.prefix != nullptr) headers.emplace_back("X-Forwarded-Prefix", c.prefix);
    auto ctx = serve(c.method, c.target, headers);
    EXPECT_EQ(ctx.status(), c.status);
    EXPECT_EQ(header_of(ctx, field::location), c.location);
    EXPECT_EQ(ctx.response().body(), "");
    EXPECT_EQ(trace, std::vector<std::string>{"global"});
}

// GET gets 301 while PUT gets 307, which obliges the client to repeat the same method and body.
// The location is built from the cleaned path and the query is appended untouched, so "%20" stays
// as sent. A prefix is brought to one leading slash and no trailing one: "proxy//deep/" gives
// "/proxy/deep". Backslashes are removed as well, since browsers may read them as slashes.
INSTANTIATE_TEST_SUITE_P(
    Cases, SlashRedirect,
    ::testing::Values(
        redirect_case{"GET", "/api/coins/", nullptr, 301, "/api/coins"},
        redirect_case{"PUT", "/api/coin/", nullptr, 307, "/api/coin"},
        redirect_case{"GET", "/upload/images", nullptr, 301, "/upload/images/"},
        redirect_case{"GET", "/api/coins/?page=2&size=%20x", nullptr, 301,
                      "/api/coins?page=2&size=%20x"},
        redirect_case{"GET", "//api//coins/", nullptr, 301, "/api/coins"},
        redirect_case{"GET", "/api/coins/", "/proxy", 301, "/proxy/api/coins"},
        redirect_case{"GET", "/api/coins/", "proxy//deep/", 301, "/proxy/deep/api/coins"},
        redirect_case{"GET", "/api/coins/", "/", 301, "/api/coins"},
        // A forged prefix cannot point the client at another host.
        redirect_case{"GET", "/api/coins/", "//evil.example", 301, "/evil.example/api/coins"},
        redirect_case{"GET", "/api/coins/", "/\\\\evil", 301, "/evil/api/coins"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// Aborting skips the stages that have not started, but those already inside next() still get
// control back. That is why "logger-after" appears and "handler" does not. A separate router keeps
// the fixture's global stage out of the sequence.
TEST_F(Routing, StageThatAbortsStopsTheChain) {
    http::router r2;
    std::vector<std::string> seen;
    r2.use([&](http::context& ctx) {
        seen.push_back("logger");
        ctx.next();
        seen.push_back("logger-after");
    });
    r2.handle("GET", "/x", "x",
              {[&](http::context& ctx) {
                   seen.push_back("check");
                   ctx.reply(401, "application/json", "{}");
                   ctx.abort();
               },
               [&](http::context&) { seen.push_back("handler"); }});
    auto ctx = make_ctx("GET", "/x");
    r2.serve(ctx);
    EXPECT_EQ(seen, (std::vector<std::string>{"logger", "check", "logger-after"}));
    EXPECT_EQ(ctx.status(), 401u);
}

// A stage that just returns is not the end of the chain: the next one runs afterwards. To stop a
// request, a stage has to call abort().
TEST_F(Routing, StageWithoutNextLetsTheChainGoOn) {
    http::router r2;
    std::vector<std::string> seen;
    r2.handle("GET", "/x", "x",
              {[&](http::context&) { seen.push_back("a"); },
               [&](http::context&) { seen.push_back("b"); }});
    auto ctx = make_ctx("GET", "/x");
    r2.serve(ctx);
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b"}));
}

}  // namespace
