// The refusals that need no database: an empty or missing Token header at the
// access check and in a handler, and the fixed lists that read no caller.

#include "e/e.hpp"
#include "middleware/auth/auth.hpp"
#include "routers/api/v1/coin.hpp"
#include "service/auth_service/auth_service.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

struct header {
    std::string name;
    std::string value;
};

// Builds a context around a GET. Fields go in with insert, which adds rather than replaces, so two
// Token headers in a row both reach the check in the order given.
http::context request(const std::vector<header>& headers) {
    http::request_type req{http::bhttp::verb::get, "/api/coins", 11};
    for (const auto& h : headers) req.insert(h.name, h.value);
    return http::context(std::move(req), "127.0.0.1");
}

std::string content_type(const http::context& ctx) {
    return std::string(ctx.response()[http::bhttp::field::content_type]);
}

class Stage : public ::testing::Test {
protected:
    // Fills the message table once, before the first test of the suite.
    static void SetUpTestSuite() { e::Setup(); }
};

struct token_case {
    const char* name;
    std::vector<header> headers;
};

class EmptyToken : public ::testing::TestWithParam<token_case> {
protected:
    // EmptyToken does not derive from Stage, so it fills the table itself; the 400 reply takes its
    // text from there.
    static void SetUpTestSuite() { e::Setup(); }
};

TEST_P(EmptyToken, RefusedWithCode400AndChainStops) {
    auto ctx = request(GetParam().headers);
    bool handler_ran = false;
    // The access check runs first and the lambda second, so handler_ran stays false only if the
    // check ends the chain.
    ctx.run({auth::AUTH(), [&](http::context&) { handler_ran = true; }});
    EXPECT_FALSE(handler_ran);
    // The HTTP status and the code in the body differ on purpose: 401 refuses the request, while
    // 400 is the table code that picks the message.
    EXPECT_EQ(ctx.status(), 401u);
    EXPECT_EQ(content_type(ctx), "application/json; charset=utf-8");
    EXPECT_EQ(ctx.response().body(), "{\"code\":400,\"data\":null,\"msg\":\"请求参数错误\"}\n");
}

INSTANTIATE_TEST_SUITE_P(
    Table, EmptyToken,
    ::testing::Values(token_case{"absent", {}}, token_case{"empty", {{"Token", ""}}},
                      token_case{"other_header_only",
                                 {{"X-Token", "abc"}, {"Authorization", "abc"}}},
                      // The first Token header counts, in any letter case, even when a
                      // later one holds a value.
                      token_case{"first_of_two_empty", {{"token", ""}, {"Token", "abc"}}},
                      token_case{"upper_case_empty", {{"TOKEN", ""}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Stage, HandlerWithoutTokenAnswersUserAuthIncorrect) {
    auto ctx = request({});
    // ReadCaller only looks for the caller and writes no reply. It is tried first because
    // RequireCaller writes one, after which written() could no longer show this.
    EXPECT_FALSE(auth_service::ReadCaller(ctx).has_value());
    EXPECT_FALSE(ctx.written());

    EXPECT_FALSE(auth_service::RequireCaller(ctx).has_value());
    // A refusal inside a handler is still HTTP 200. The failure shows only in the body, as code
    // 40001, unlike the 401 of the access check.
    EXPECT_EQ(ctx.status(), 200u);
    EXPECT_EQ(ctx.response().body(),
              "{\"code\":40001,\"msg\":\"The user auth was incorrect.\",\"data\":null}\n");
}

TEST_F(Stage, FixedListsExactBodies) {
    // The request carries no Token, yet the list comes back with code 0, so these handlers must
    // not start asking for a caller.
    auto chains = request({});
    v1::GetPrimaryChains(chains);
    EXPECT_EQ(chains.status(), 200u);
    EXPECT_EQ(content_type(chains), "application/json; charset=utf-8");
    EXPECT_EQ(
        chains.response().body(),
        "{\"code\":0,\"msg\":\"OK\",\"data\":{\"items\":[\"BTC\",\"ETH\",\"QZV\",\"DCR\"]}}\n");

    auto types = request({});
    v1::GetTypes(types);
    EXPECT_EQ(types.status(), 200u);
    EXPECT_EQ(types.response().body(),
              "{\"code\":0,\"msg\":\"OK\",\"data\":{\"items\":[\"coins\",\"er c20/token\"]}}\n");
}

}  // namespace
