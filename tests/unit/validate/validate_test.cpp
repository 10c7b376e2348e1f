#include "validate_service/validate.hpp"

#include "validate_service/bind.hpp"
#include "validate_service/records.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace validate_service;

template <class Record>
validation_result check(const std::string& body) {
    Record r;
    BindJson(body, r);
    return ValidateInputs(r);
}

template <class Record>
std::string first_of_empty() {
    return FirstMessage(check<Record>(""));
}

TEST(ValidateInputs, EmptyBodyNamesTheFirstMemberOfEachRecord) {
    EXPECT_EQ(first_of_empty<EditCoin>(), "The sid is required");
    EXPECT_EQ(first_of_empty<WalletCoinRelateion>(), "The coin_id is required");
    EXPECT_EQ(first_of_empty<Chain>(), "The platform is required");
    EXPECT_EQ(first_of_empty<EditChain>(), "The platform is required");
    EXPECT_EQ(first_of_empty<Wallet>(), "The name is required");
    EXPECT_EQ(first_of_empty<EditWallet>(), "The name is required");
    EXPECT_EQ(first_of_empty<SupportedChain>(), "The platform_id is required");
    EXPECT_EQ(first_of_empty<RecommendCoin>(), "The cid is required");
    EXPECT_EQ(first_of_empty<EditRecommendCoin>(), "The id is required");
    EXPECT_EQ(first_of_empty<SupportedCurrency>(), "The platform_id is required");
    EXPECT_EQ(first_of_empty<EditSupportedCurrency>(), "The id is required");
}

TEST(ValidateInputs, EveryFailingMemberIsReportedOnceInDeclarationOrder) {
    const validation_result r = check<EditCoin>("{}");
    EXPECT_FALSE(r.ok);
    const std::vector<std::string> keys = {
        "sid",    "name",    "nickname",    "icon",          "introduce",       "official",
        "paper",  "platform", "chain",      "release",       "area_search",     "publish_count",
        "circulate_count", "decimals", "address", "treaty", "platform_id", "id"};
    EXPECT_EQ(r.order, keys);
    ASSERT_EQ(r.messages.size(), keys.size());
    for (const auto& [key, list] : r.messages) {
        ASSERT_EQ(list.size(), 1u) << key;
        EXPECT_EQ(list[0], "The " + key + " is required");
    }

    const validation_result chain = check<EditChain>(R"({"platform":"p","brower_url":"nope"})");
    EXPECT_EQ(chain.order, (std::vector<std::string>{"address", "private_key", "execer", "token", "fee",
                                                     "brower_url", "id"}));
    EXPECT_EQ(chain.messages.at("brower_url"), std::vector<std::string>{"The brower_url should be a valid url"});
}

const std::string valid_coin = R"({"sid":"s","name":"n","nickname":null,"icon":"i","introduce":"",)"
                               R"("official":"o","paper":"p","platform":"pl","chain":"c","release":"r",)"
                               R"("area_search":"a","publish_count":1.5,"circulate_count":2,"decimals":8,)"
                               R"("address":"ad","treaty":1,"platform_id":3,"id":5})";

TEST(ValidateInputs, ACompleteCoinPasses) {
    const validation_result r = check<EditCoin>(valid_coin);
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.messages.empty());
    EXPECT_EQ(FirstMessage(r), "");
}

TEST(ValidateInputs, ZeroNumbersFailRequired) {
    std::string body = valid_coin;
    body.replace(body.find(R"("decimals":8)"), 12, R"("decimals":0)");
    const validation_result r = check<EditCoin>(body);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.order, std::vector<std::string>{"decimals"});
    EXPECT_EQ(FirstMessage(r), "The decimals is required");

    EXPECT_EQ(FirstMessage(check<EditChain>(R"({"platform":"p","address":"a","private_key":"k","execer":"e",)"
                                            R"("token":"t","fee":0.0,"brower_url":"http://b","id":1})")),
              "The fee is required");
}

TEST(ValidateInputs, NegativeNumbersAndBlankTextPass) {
    EXPECT_TRUE(check<WalletCoinRelateion>(R"({"coin_id":-4,"platform_id":1})").ok);
    EXPECT_TRUE(check<Wallet>(R"({"name":"   ","download_url":"x:/y#","introduce":" "})").ok);
}

TEST(ValidateInputs, StringNumberNamesItsMember) {
    const validation_result r = check<WalletCoinRelateion>(R"({"coin_id":"5","platform_id":1})");
    EXPECT_EQ(r.order, std::vector<std::string>{"coin_id"});
    EXPECT_EQ(FirstMessage(r), "The coin_id is required");
    EXPECT_TRUE(check<WalletCoinRelateion>(R"({"COIN_ID":5,"platform_id":1})").ok);
}

TEST(ValidateInputs, OnlyTheFirstFailingRuleIsReported) {
    EXPECT_EQ(FirstMessage(check<Wallet>(R"({"name":"n","download_url":"example","introduce":"i"})")),
              "The download_url should be a valid url");
    const validation_result empty = check<Wallet>(R"({"name":"n","download_url":"","introduce":"i"})");
    EXPECT_EQ(empty.messages.at("download_url"), std::vector<std::string>{"The download_url is required"});
    EXPECT_TRUE(check<Wallet>(R"({"name":"n","download_url":"http://example.com","introduce":"i"})").ok);
}

TEST(ValidateInputs, RawDocumentsNeedOnlyBePresent) {
    std::string body = valid_coin;
    body.replace(body.find(R"("nickname":null,)"), 16, "");
    EXPECT_EQ(FirstMessage(check<EditCoin>(body)), "The nickname is required");
}

TEST(FirstMessage, JoinsTheFirstMembersMessages) {
    validation_result r;
    r.ok = false;
    r.messages["b"] = {"The b is required"};
    r.messages["z"] = {"one", "two"};
    r.order = {"z", "b"};
    EXPECT_EQ(FirstMessage(r), "one two");
}

}  // namespace
