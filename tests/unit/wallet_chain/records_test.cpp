#include "models/chain.hpp"
#include "models/wallet.hpp"

#include "json/writer.hpp"
#include "routers/api/v1/resource.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string text(const json::value& v) {
    auto out = json::serialize(v);
    return out ? *out : std::string("<unwritable>");
}

models::row make_row(std::vector<std::string> columns, std::vector<models::row::cell> cells) {
    return models::row(std::make_shared<const std::vector<std::string>>(std::move(columns)),
                       std::move(cells));
}

models::row chain_row(float fee) {
    return make_row(
        {"id", "platform", "address", "private_key", "execer", "token", "fee", "brower_url"},
        {std::int64_t{12}, std::string("para"), std::string("1Addr"), std::string("secret-key"),
         std::string("user.p.para"), std::string("PARA"), fee, std::string("https://b.example")});
}

TEST(ChainRecord, ReplyCarriesNeitherTheKeyNorAPrimaryKey) {
    const auto c = models::Chain::from_row(chain_row(0.01f));
    EXPECT_EQ(c.ID, 12);
    EXPECT_EQ(c.Id, 0);
    EXPECT_EQ(
        text(c.to_json()),
        R"({"id":12,"primary_key":0,"platform":"para","address":"1Addr","private_key":"",)"
        R"("execer":"user.p.para","token":"PARA","fee":0.01,"brower_url":"https://b.example"})");
}

TEST(ChainRecord, KeySetInMemoryIsStillNotWritten) {
    models::Chain c;
    c.PrivateKey = "secret-key";
    EXPECT_EQ(text(c.to_json()).find("secret-key"), std::string::npos);
}

struct fee_case {
    float fee;
    const char* printed;
};

// Names the case by its printed form ("1e-7" -> "1e_7"), so test names stay
// the same from run to run.
std::string fee_case_name(const ::testing::TestParamInfo<fee_case>& info) {
    std::string name = "Fee_";
    for (const char* p = info.param.printed; *p != '\0'; ++p) {
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    }
    return name;
}

class ChainFee : public ::testing::TestWithParam<fee_case> {};

TEST_P(ChainFee, PrintedInTheShortest32BitForm) {
    const auto c = models::Chain::from_row(chain_row(GetParam().fee));
    const auto out = text(c.to_json());
    EXPECT_NE(out.find(std::string("\"fee\":") + GetParam().printed + ","), std::string::npos)
        << out;
}

INSTANTIATE_TEST_SUITE_P(Fees, ChainFee,
                         ::testing::Values(fee_case{0.01f, "0.01"}, fee_case{0.1f, "0.1"},
                                           fee_case{1e-7f, "1e-7"}, fee_case{123.456f, "123.456"},
                                           fee_case{-2.5f, "-2.5"}, fee_case{3.0f, "3"},
                                           fee_case{0.0f, "0"}),
                         fee_case_name);

TEST(ChainRecord, NullColumnsReadAsZero) {
    const auto c =
        models::Chain::from_row(make_row({"id", "platform", "fee"}, {std::int64_t{5}, {}, {}}));
    EXPECT_EQ(text(c.to_json()),
              R"({"id":5,"primary_key":0,"platform":"","address":"","private_key":"",)"
              R"("execer":"","token":"","fee":0,"brower_url":""})");
}

TEST(WalletRecord, MembersInFieldOrder) {
    const auto w = models::Wallet::from_row(make_row(
        {"introduce", "download_url", "name", "id"},
        {std::string("intro"), std::string("x:/y#"), std::string("Seven"), std::int64_t{7}}));
    EXPECT_EQ(text(w.to_json()),
              R"({"id":7,"name":"Seven","download_url":"x:/y#","introduce":"intro"})");
}

TEST(ListPayload, ItemsThenTotal) {
    std::vector<models::Wallet> rows(1);
    rows[0].ID = 3;
    EXPECT_EQ(text(v1::ListPayload(v1::Items(rows), 9)),
              R"({"items":[{"id":3,"name":"","download_url":"","introduce":""}],"total":9})");
    EXPECT_EQ(text(v1::ListPayload({}, 0)), R"({"items":[],"total":0})");
}

}  // namespace
