/*
 * Looks up administrators in the gli_admin table by name and password or by access token. Each
 * lookup builds its statement with the query builder, takes the row with the lowest uid and passes
 * database errors on to the caller.
 */
#include "models/auth.hpp"

#include "models/db.hpp"
#include "models/models.hpp"

namespace models {

table_name Auth::TableName() {
    return admin_table("gli_admin");
}

// Reads five columns by name, so the query must select them all; GetUserInfo keeps the default "*"
// for this reason.
Auth Auth::from_row(const row& r) {
    Auth a;
    a.Uid = r.i64("uid");
    a.Username = r.str("username");
    a.Password = r.str("password");
    a.Group = r.str("group");
    a.PlatformId = r.i64("platform_id");
    return a;
}

result<bool> CheckAuth(std::string_view username, std::string_view password) {
    const auto t = Auth::TableName();
    // Both conditions always: leaving out an empty one would let a password
    // alone (or nothing at all) match some account.
    auto found = query_first(lookup_sql(
        select_query(t).select("uid").where(where_fields(t, {{"username", username}, {"password", password}})),
        "uid"));
    return exists(found, "uid");
}

result<bool> CheckToken(std::string_view token) {
    auto found = query_first(lookup_sql(
        select_query(Auth::TableName()).select("uid").where(where_text("access_token = ?", {token})), "uid"));
    // A missing row arrives here as an error too, so a caller has to test the result itself and
    // not just the bool.
    if (!found) return found.error();
    return true;
}

result<Auth> GetUserInfo(std::string_view token) {
    auto found = query_first(
        lookup_sql(select_query(Auth::TableName()).where(where_text("access_token = ?", {token})), "uid"));
    if (!found) return found.error();
    return Auth::from_row(*found);
}

}  // namespace models
