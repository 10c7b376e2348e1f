#include "validate_service/bind.hpp"
#include "validate_service/records.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

using validate_service::BindJson;

validate_service::WalletCoinRelateion relation(const std::string& body) {
    validate_service::WalletCoinRelateion r;
    BindJson(body, r);
    return r;
}

TEST(BindJson, ReadsOnlyTheFirstValue) {
    validate_service::WalletCoinRelateion r;
    EXPECT_TRUE(BindJson(R"( {"coin_id":5,"platform_id":2} {"coin_id":9})", r));
    EXPECT_EQ(r.CoinId, 5);
    EXPECT_EQ(r.PlatformId, 2);

    EXPECT_EQ(relation(R"({"coin_id":5}garbage, "coin_id":7})").CoinId, 5);
}

TEST(BindJson, UnreadableBodiesSetNothing) {
    for (const std::string body : {"", "   ", "null", "5", R"("coin_id")", R"([{"coin_id":5}])",
                                   R"({"coin_id":5)", R"({"coin_id":5,})", R"({coin_id:5})",
                                   "{\"coin_id\":5,\"x\":\"\xff\"}", "{\"coin_id\":5,\"\xc3\x28\":1}"}) {
        validate_service::WalletCoinRelateion r;
        EXPECT_FALSE(BindJson(body, r)) << body;
        EXPECT_EQ(r.CoinId, 0) << body;
        EXPECT_EQ(r.PlatformId, 0) << body;
    }
}

TEST(BindJson, DeepNestingIsRefusedWithoutCrashing) {
    validate_service::EditCoin c;
    EXPECT_FALSE(BindJson(std::string(100000, '['), c));
    EXPECT_FALSE(BindJson(R"({"sid":"s","nickname":)" + std::string(100000, '['), c));
    EXPECT_FALSE(BindJson(R"({"sid":"s","nickname":)" + std::string(100, '[') + std::string(100, ']') + "}", c));
    EXPECT_TRUE(c.Sid.empty());
    EXPECT_FALSE(c.Nickname.present);
}

TEST(BindJson, KeyMatching) {
    // Letter case is ignored only when no key matches exactly.
    EXPECT_EQ(relation(R"({"COIN_ID":5})").CoinId, 5);
    EXPECT_EQ(relation(R"({"Coin_Id":5,"platform_ID":6})").PlatformId, 6);
    EXPECT_EQ(relation(R"({"coin_id":1,"COIN_ID":2})").CoinId, 1);
    EXPECT_EQ(relation(R"({"COIN_ID":2,"coin_id":1})").CoinId, 1);
    // The last of several equally good keys counts.
    EXPECT_EQ(relation(R"({"coin_id":1,"coin_id":2})").CoinId, 2);
    EXPECT_EQ(relation(R"({"Coin_Id":1,"COIN_ID":3})").CoinId, 3);
    EXPECT_EQ(relation(R"({"coin_id":1,"coin_id":"x"})").CoinId, 0);
    // Keys are compared after their escapes are decoded.
    EXPECT_EQ(relation(R"({"coin\u005fid":4})").CoinId, 4);
    // Unknown and near-miss keys are ignored.
    EXPECT_EQ(relation(R"({"coinid":4,"coin_id ":5,"x":{"coin_id":6}})").CoinId, 0);
}

TEST(BindJson, UnicodeLettersThatFoldToAscii) {
    validate_service::Chain c;
    BindJson(R"({"addre\u017Fs":"a","private_\u212Aey":"k","to\u212Aen":"t"})", c);
    EXPECT_EQ(c.Address, "a");
    EXPECT_EQ(c.Token, "t");
    EXPECT_EQ(c.PrivateKey, "k");
}

struct int_case {
    const char* literal;
    std::int64_t expected;
};

class IntegerMember : public ::testing::TestWithParam<int_case> {};

TEST_P(IntegerMember, OnlyIntegerLiteralsWithinRange) {
    // platform_id is a control: a bad neighbour must not stop it being read.
    const auto r = relation(std::string(R"({"coin_id":)") + GetParam().literal + R"(,"platform_id":7})");
    EXPECT_EQ(r.CoinId, GetParam().expected);
    EXPECT_EQ(r.PlatformId, 7);
}

INSTANTIATE_TEST_SUITE_P(
    Table, IntegerMember,
    ::testing::Values(int_case{"5", 5}, int_case{"-4", -4}, int_case{"0", 0}, int_case{"-0", 0},
                      int_case{R"("5")", 0}, int_case{"1.5", 0}, int_case{"1e2", 0}, int_case{"1E2", 0},
                      int_case{"2.0", 0}, int_case{"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
                      int_case{"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
                      int_case{"9223372036854775808", 0}, int_case{"-9223372036854775809", 0},
                      int_case{"null", 0}, int_case{"true", 0}, int_case{"[1]", 0}, int_case{R"({"a":1})", 0}));

TEST(BindJson, TextMembers) {
    validate_service::Wallet w;
    BindJson(R"({"name":"a\"b\u0026\u00e9 ","download_url":null,"introduce":12})", w);
    EXPECT_EQ(w.Name, "a\"b&\xc3\xa9 ");
    EXPECT_EQ(w.DownloadUrl, "");
    EXPECT_EQ(w.Introduce, "");
}

TEST(BindJson, RealMembers) {
    validate_service::EditCoin c;
    BindJson(R"({"publish_count":12,"circulate_count":-1.5e3})", c);
    EXPECT_EQ(c.PublishCount, 12.0);
    EXPECT_EQ(c.CirculateCount, -1500.0);

    for (const char* zero : {"1e400", "-1e400", R"("1")", "null", "false"}) {
        validate_service::EditCoin z;
        BindJson(std::string(R"({"publish_count":)") + zero + "}", z);
        EXPECT_EQ(z.PublishCount, 0.0) << zero;
    }
}

TEST(BindJson, ChainFeeIsThirtyTwoBit) {
    const auto fee = [](const char* literal) {
        validate_service::Chain c;
        BindJson(std::string(R"({"fee":)") + literal + "}", c);
        return c.Fee;
    };
    EXPECT_EQ(fee("0.01"), 0.01f);
    EXPECT_EQ(fee("3"), 3.0f);
    EXPECT_EQ(fee("3.4e38"), 3.4e38f);
    EXPECT_EQ(fee("1e39"), 0.0f);  // beyond the float range, though a fine double
    EXPECT_EQ(fee("-1e39"), 0.0f);
}

TEST(BindJson, RawDocumentsKeepTheirBytes) {
    validate_service::EditCoin c;
    BindJson(R"({"nickname" :  { "en" : [1, 2 ],"x":"]}\"" }  ,"sid":"s","introduce":null})", c);
    EXPECT_TRUE(c.Nickname.present);
    EXPECT_EQ(c.Nickname.text, R"({ "en" : [1, 2 ],"x":"]}\"" })");
    EXPECT_EQ(c.Sid, "s");
    EXPECT_TRUE(c.Introduce.present);
    EXPECT_EQ(c.Introduce.text, "null");

    validate_service::EditCoin s;
    BindJson(R"({"nickname":"","introduce":-1.50E+2})", s);
    EXPECT_EQ(s.Nickname.text, R"("")");
    EXPECT_EQ(s.Introduce.text, "-1.50E+2");

    validate_service::EditCoin absent;
    BindJson(R"({"sid":"s"})", absent);
    EXPECT_FALSE(absent.Nickname.present);
}

TEST(BindJson, EmbeddedMembersShareTheFlatObject) {
    validate_service::EditWallet w;
    BindJson(R"({"id":3,"name":"n","download_url":"http://x","introduce":"i"})", w);
    EXPECT_EQ(w.Id, 3);
    EXPECT_EQ(w.Name, "n");
    EXPECT_EQ(w.DownloadUrl, "http://x");
    EXPECT_EQ(w.Introduce, "i");
}

}  // namespace
