// The checks the handlers make before any table is touched. No database is
// open here: a handler that reached a query would answer something else.

#include "routers/api/v1/chain.hpp"
#include "routers/api/v1/wallet.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

struct early_case {
    const char* name;
    std::function<void(http::context&)> handler;
    const char* id;     ///< the ":id" route parameter, or null for none
    const char* token;  ///< the Token header, or null for none
    const char* body;
    const char* reply;
};

std::string run(const early_case& c) {
    http::request_type req{http::bhttp::verb::post, "/api/x", 11};
    if (c.token) req.set("Token", c.token);
    req.body() = c.body;
    req.prepare_payload();
    http::context ctx(std::move(req), "127.0.0.1");
    if (c.id) ctx.set_params({{"id", c.id}});
    c.handler(ctx);
    return ctx.response().body();
}

class EarlyReply : public ::testing::TestWithParam<early_case> {};

TEST_P(EarlyReply, AnswersBeforeAnyQuery) {
    EXPECT_EQ(run(GetParam()), GetParam().reply);
}

constexpr const char* kValidation =
    "{\"code\":20001,\"msg\":\"Validation failed.\",\"data\":null}\n";
constexpr const char* kAuth =
    "{\"code\":40001,\"msg\":\"The user auth was incorrect.\",\"data\":null}\n";

INSTANTIATE_TEST_SUITE_P(
    Handlers, EarlyReply,
    ::testing::Values(
        // The id check comes before the caller on the wallet routes.
        early_case{"GetWalletZero", v1::GetWallet, "0", "t", "", kValidation},
        early_case{"GetWalletText", v1::GetWallet, "abc", "t", "", kValidation},
        early_case{"DeleteWalletNegative", v1::DeleteWallet, "-3", "t", "", kValidation},
        // The body comes before the caller on PUT /api/wallet.
        early_case{"EditWalletNoId", v1::EditWallet, nullptr, "t",
                   R"({"name":"a","download_url":"http://a","introduce":"i"})",
                   "{\"code\":10002,\"msg\":\"The id is required\",\"data\":null}\n"},
        early_case{
            "EditWalletBadUrl", v1::EditWallet, nullptr, "t",
            R"({"id":3,"name":"a","download_url":"example","introduce":"i"})",
            "{\"code\":10002,\"msg\":\"The download_url should be a valid url\",\"data\":null}\n"},
        // Without a caller every other route is refused, whatever the input.
        early_case{"AddWalletNoCaller", v1::AddWallet, nullptr, nullptr, "{broken", kAuth},
        early_case{"GetWalletsNoCaller", v1::GetWallets, nullptr, nullptr, "", kAuth},
        early_case{"GetChainBadIdNoCaller", v1::GetChain, "0", nullptr, "", kAuth},
        early_case{"AddChainNoCaller", v1::AddChain, nullptr, nullptr, "", kAuth},
        early_case{"EditChainNoCaller", v1::EditChain, nullptr, nullptr, "{}", kAuth},
        early_case{"DeleteChainNoCaller", v1::DeleteChain, "x", nullptr, "", kAuth},
        early_case{"GetChainsNoCaller", v1::GetChains, nullptr, nullptr, "", kAuth}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
