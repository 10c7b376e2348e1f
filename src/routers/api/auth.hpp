#pragma once
// POST /auth: an account of the admin table proves its user name and password
// and receives a signed token.

#include "app/app.hpp"
#include "http/context.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace api {

/// The login form, read from the request body only.
struct auth {
    std::string Username;  ///< form field "username"
    std::string Password;  ///< form field "password"
};

/// Longest accepted value of either field, in Unicode code points.
inline constexpr std::size_t kMaxFieldSize = 50;

/// Code points of `text` (UTF-8); each byte of an invalid sequence counts as one.
std::size_t CodePoints(std::string_view text) noexcept;

/// `text` without Unicode white space at either end.
std::string_view TrimSpace(std::string_view text) noexcept;

/// Tests every rule of both fields, in order: Username required, Username
/// at most 50 code points, then the same for Password. "required" looks at the
/// trimmed value, the size rule at the value as received. Returns the failed
/// rules as ("Field.Rule", message), empty when the form is valid. The
/// messages never contain the field values.
std::vector<app::failure> Validate(const auth& form);

/// The login handler:
/// - a failed rule: each logged through MarkErrors, then HTTP 400 "请求参数错误";
/// - the database fails: HTTP 500 "Token鉴权失败";
/// - no such pair (compared as received, untrimmed): HTTP 401 "Token错误";
/// - signing fails: HTTP 500 "Token生成失败";
/// - else HTTP 200 {"code":200,"data":{"token":...},"msg":"ok"}.
/// The token and the password are never logged or stored.
void GetAuth(http::context& ctx);

}  // namespace api
