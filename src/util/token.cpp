/*
 * Builds a signed JSON Web Token. A fixed header and the JSON claims are encoded with Base64Url
 * and joined by a dot, that text is signed with HMAC-SHA256 under AppSetting.JwtSecret, and the
 * encoded MAC follows as the third part. The secret is read on each call, so the settings must be
 * loaded first. A signing failure is returned as a token_error through its own error category.
 */
#include "util/token.hpp"

#include "json/writer.hpp"
#include "setting/setting.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <chrono>

namespace util {
namespace {

// One day.
constexpr std::int64_t token_lifetime_seconds = 86400;

class token_category_impl : public boost::system::error_category {
public:
    const char* name() const noexcept override { return "token"; }
    std::string message(int ev) const override {
        switch (static_cast<token_error>(ev)) {
            case token_error::signing_failed:
                return "the token could not be signed";
        }
        // Reached for numbers outside the enum, since an error_code can carry any int.
        return "unknown token error";
    }
};

std::int64_t system_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// With a clock at 1000 the token has exp 87400 and iat and nbf 1000. An empty username leaves out
// "aud" altogether. The clock is called once for each of the three times.
std::string claims(std::string_view username, clock_fn now) {
    std::string out = "{";
    if (!username.empty()) {
        out += "\"aud\":";
        json::append_string(out, username);
        out += ',';
    }
    out += "\"exp\":" + std::to_string(now() + token_lifetime_seconds);
    out += ",\"iat\":" + std::to_string(now());
    out += ",\"iss\":\"korrin\"";
    out += ",\"nbf\":" + std::to_string(now());
    out += ",\"sub\":\"login\"}";
    return out;
}

}  // namespace

const boost::system::error_category& token_category() noexcept {
    // Categories without an id compare by address, so one shared instance has to serve all calls.
    static const token_category_impl category;
    return category;
}

// Lets a token_error turn into an error_code, which GenerateToken relies on when it returns one
// directly.
boost::system::error_code make_error_code(token_error e) noexcept {
    return {static_cast<int>(e), token_category()};
}

std::string Base64Url(std::string_view bytes) {
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    // Rounded up to whole groups of four; a shorter last group uses less.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        // The casts through unsigned char keep bytes above 127 from being sign-extended into the
        // upper bits.
        const std::uint32_t n = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
                                static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
                                static_cast<unsigned char>(bytes[i + 2]);
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        out += alphabet[(n >> 6) & 63];
        out += alphabet[n & 63];
    }
    // One or two bytes may remain. They give two or three characters without "=" padding: "M"
    // becomes "TQ".
    const std::size_t left = bytes.size() - i;
    if (left == 0) return out;
    std::uint32_t n = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (left == 2) n |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
    if (left == 2) out += alphabet[(n >> 6) & 63];
    return out;
}

boost::system::result<std::string> GenerateToken(std::string_view username, std::string_view password) {
    return GenerateToken(username, password, &system_seconds);
}

boost::system::result<std::string> GenerateToken(std::string_view username,
                                                 std::string_view /*password: never part of the token*/,
                                                 clock_fn now) {
    std::string token = Base64Url(R"({"alg":"HS256","typ":"JWT"})");
    token += '.';
    token += Base64Url(claims(username, now));

    const std::string& secret = setting::AppSetting.JwtSecret;
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int mac_length = 0;
    // The MAC covers the header, the dot and the claims exactly as they stand in token, so nothing
    // may be altered or appended before this call.
    const unsigned char* signed_mac =
        HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
             reinterpret_cast<const unsigned char*>(token.data()), token.size(), mac, &mac_length);
    if (signed_mac == nullptr) return token_error::signing_failed;

    token += '.';
    // The 32 bytes of SHA-256 become 43 characters.
    token += Base64Url(std::string_view(reinterpret_cast<const char*>(mac), mac_length));
    return token;
}

}  // namespace util
