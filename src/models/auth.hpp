#pragma once
// The administrator record and its lookups. The service only reads the admin
// table; another system writes its rows and their access tokens.

#include "models/builder.hpp"
#include "models/error.hpp"
#include "models/row.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace models {

/// One row of gli_admin in the admin database. Never sent to a client, so it
/// has no JSON form.
struct Auth {
    std::int64_t Uid = 0;  ///< primary key
    std::string Username;
    std::string Password;
    std::string Group;
    std::int64_t PlatformId = 0;

    static table_name TableName();
    static Auth from_row(const row& r);
};

/// True when a row has exactly this user name and password (the column
/// collation decides equality) and its uid is above 0. No row: false, no error.
/// Both columns are always compared, so an empty user name or password
/// matches only rows that hold an empty one.
result<bool> CheckAuth(std::string_view username, std::string_view password);

/// True when some row's access_token equals `token`; no row is an error
/// (with `no_row` set), like every database failure.
result<bool> CheckToken(std::string_view token);

/// The row whose access_token equals `token`; no row is an error.
result<Auth> GetUserInfo(std::string_view token);

}  // namespace models
