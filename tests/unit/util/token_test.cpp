/*
 * Takes the tokens of util::GenerateToken apart and checks each piece by independent means: split
 * at the dots, decode through OpenSSL, then compare the JSON text and recompute the signature.
 * Since util::Base64Url is not used for this, a mistake in it cannot cancel itself out. The
 * fixture puts the signing key into the global AppSetting.JwtSecret before each token test. A
 * fixed clock makes the claims exact, and one test uses the real clock and checks bounds.
 */
#include "util/token.hpp"

#include "setting/setting.hpp"

#include <boost/json/parse.hpp>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

std::vector<std::string> split(const std::string& s, char sep) {
    // Starts with one empty part so that back() is valid from the first character; n separators
    // give n + 1 parts, empty ones included.
    std::vector<std::string> out(1);
    for (const char c : s) {
        if (c == sep) {
            out.emplace_back();
        } else {
            out.back() += c;
        }
    }
    return out;
}

/// Independent base64url decoder (through OpenSSL's standard-alphabet one).
std::string decode(std::string part) {
    for (char& c : part) {
        if (c == '-') c = '+';
        if (c == '_') c = '/';
    }
    // A signature of 32 bytes has 43 characters, and 43 % 4 = 3 asks for one '='. The outer % 4
    // turns 4 into 0 when the length is already a multiple of four.
    const std::size_t pad = (4 - part.size() % 4) % 4;
    part.append(pad, '=');
    std::string out(part.size(), '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(part.data()), static_cast<int>(part.size()));
    EXPECT_GE(n, 0);
    // EVP_DecodeBlock counts padding as zero bytes: 44 characters give 33, and taking off one pad
    // leaves the 32 real ones.
    out.resize(static_cast<std::size_t>(n) - pad);
    return out;
}

std::string hmac(const std::string& key, const std::string& text) {
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(text.data()), text.size(), mac, &len);
    // Returns the raw MAC bytes, not hex, to match what decode gives for the third part.
    return std::string(reinterpret_cast<const char*>(mac), len);
}

// Seconds since the Unix epoch; the expected exp of 1700086400 is this plus 86400, one day.
std::int64_t fixed_clock() { return 1700000000; }

class Token : public ::testing::Test {
protected:
    // The explicit length keeps the bytes after the NUL; without it the key would be just "k".
    void SetUp() override { setting::AppSetting.JwtSecret = std::string("k\0ey", 4); }
};

TEST_F(Token, FormHeaderClaimsAndSignature) {
    const auto token = util::GenerateToken("alice", "pw-secret", &fixed_clock);
    ASSERT_TRUE(token.has_value());
    EXPECT_EQ(token->find('='), std::string::npos);
    const std::vector<std::string> parts = split(*token, '.');
    ASSERT_EQ(parts.size(), 3u);

    // Compared as text, so the order of the keys and the absence of blanks count too.
    EXPECT_EQ(decode(parts[0]), R"({"alg":"HS256","typ":"JWT"})");
    EXPECT_EQ(decode(parts[1]), R"({"aud":"alice","exp":1700086400,"iat":1700000000,"iss":"korrin",)"
                                R"("nbf":1700000000,"sub":"login"})");
    // Keyed with every byte of the secret, the embedded NUL included.
    EXPECT_EQ(decode(parts[2]), hmac(std::string("k\0ey", 4), parts[0] + "." + parts[1]));
    // This is the signature that a key cut at the NUL would give.
    EXPECT_NE(decode(parts[2]), hmac("k", parts[0] + "." + parts[1]));
}

TEST_F(Token, EmptyUserNameLeavesOutTheAudience) {
    const auto token = util::GenerateToken("", "", &fixed_clock);
    ASSERT_TRUE(token.has_value());
    // The aud claim is missing altogether, not present with an empty string.
    EXPECT_EQ(decode(split(*token, '.')[1]),
              R"({"exp":1700086400,"iat":1700000000,"iss":"korrin","nbf":1700000000,"sub":"login"})");
}

TEST_F(Token, UserNameIsEscapedAsJson) {
    const std::string name = "a\"b\\<c>&\xc3\xa9";
    const auto token = util::GenerateToken(name, "pw", &fixed_clock);
    ASSERT_TRUE(token.has_value());
    const std::string claims = decode(split(*token, '.')[1]);
    EXPECT_NE(claims.find(R"("aud":"a\"b\\\u003cc\u003e\u0026)"), std::string::npos) << claims;
    boost::system::error_code ec;
    const boost::json::value v = boost::json::parse(claims, ec);
    ASSERT_FALSE(ec) << claims;
    EXPECT_EQ(v.at("aud").as_string(), name);
}

TEST_F(Token, RealClockGivesOneDay) {
    const auto now = [] {
        return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    // Readings on both sides of the call enclose iat however long signing takes.
    const std::int64_t before = now();
    const auto token = util::GenerateToken("bob", "pw");
    const std::int64_t after = now();
    ASSERT_TRUE(token.has_value());
    const boost::json::value claims = boost::json::parse(decode(split(*token, '.')[1]));
    const std::int64_t exp = claims.at("exp").as_int64();
    const std::int64_t iat = claims.at("iat").as_int64();
    EXPECT_GE(iat, before);
    EXPECT_LE(iat, after);
    // Each time claim reads the clock on its own, so a second may tick between them.
    EXPECT_GE(exp - iat, 86399);
    // The difference can fall short of a day but not exceed it as long as exp reads the clock no
    // later than iat; swapping those reads could give 86401.
    EXPECT_LE(exp - iat, 86400);
    EXPECT_EQ(claims.at("aud").as_string(), "bob");
}

TEST(Base64Url, Vectors) {
    EXPECT_EQ(util::Base64Url(""), "");
    EXPECT_EQ(util::Base64Url("f"), "Zg");
    EXPECT_EQ(util::Base64Url("fo"), "Zm8");
    EXPECT_EQ(util::Base64Url("foo"), "Zm9v");
    EXPECT_EQ(util::Base64Url("foob"), "Zm9vYg");
    EXPECT_EQ(util::Base64Url("fooba"), "Zm9vYmE");
    // The bits of these three bytes form the groups 62, 63, 62, 63, the two values where the URL
    // alphabet differs from the standard one, which would give "+/+/".
    EXPECT_EQ(util::Base64Url("\xfb\xff\xbf"), "-_-_");
}

}  // namespace
