#pragma once
// Login tokens: compact HS256 JSON Web Tokens.

#include <boost/system/error_code.hpp>
#include <boost/system/result.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace util {

enum class token_error {
    signing_failed = 1,  ///< the HMAC could not be computed
};

const boost::system::error_category& token_category() noexcept;
boost::system::error_code make_error_code(token_error e) noexcept;

/// Seconds since 1970-01-01 UTC.
using clock_fn = std::int64_t (*)();

/// Signs a token for `username`, keyed with the bytes of setting::AppSetting.JwtSecret.
/// Header {"alg":"HS256","typ":"JWT"}; claims in this order: "aud" (the user
/// name, left out when empty), "exp" (now + 86400), "iat", "iss" ("korrin"),
/// "nbf", "sub" ("login"), the clock read separately for each time. The
/// password is not part of the token. Parts are base64url without padding.
/// Neither the token nor the password is logged.
boost::system::result<std::string> GenerateToken(std::string_view username, std::string_view password);

/// As above with the clock given (tests pin the time through this).
boost::system::result<std::string> GenerateToken(std::string_view username, std::string_view password,
                                                 clock_fn now);

/// base64url of `bytes` without '=' padding.
std::string Base64Url(std::string_view bytes);

}  // namespace util

namespace boost::system {
template <>
struct is_error_code_enum<util::token_error> : std::true_type {};
}  // namespace boost::system
