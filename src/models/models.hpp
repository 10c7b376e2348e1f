#pragma once
// Database access: the pool, the statement builder, the runners and the
// records of every table, each in one file of this module.
//
// How a resource file is written (models/wallet.hpp/.cpp, say):
//
//   struct Wallet : Model {                      // Model gives ID (column id)
//       std::string Name;                        // column name
//       std::string DownloadUrl;                 // column download_url
//
//       static table_name TableName() { return catalogue_table("coin_platform"); }
//       static Wallet from_row(const row& r) {   // NULL and absent columns read as zero
//           Wallet w;
//           w.ID = r.i64("id");
//           w.Name = r.str("name");
//           w.DownloadUrl = r.str("download_url");
//           return w;
//       }
//       json::object to_json() const {           // members in field order
//           return {{"id", ID}, {"name", Name}, {"download_url", DownloadUrl}};
//       }
//   };
//
//   result<Wallet> GetWallet(std::int64_t id) {   // lookup: no row -> empty record
//       return one_or_empty<Wallet>(query_first(lookup_sql(
//           select_query(Wallet::TableName()).where(where_text("id = ?", {id})), "id")));
//   }
//   result<bool> ExistWalletById(std::int64_t id) {
//       return exists(query_first(lookup_sql(
//           select_query(Wallet::TableName()).select("id").where(where_text("id = ?", {id})), "id")));
//   }
//   result<std::vector<Wallet>> GetWallets(std::int64_t offset, std::int64_t limit, const value_map& maps) {
//       const auto t = Wallet::TableName();
//       return all_of<Wallet>(query(list_sql(select_query(t).where(where_map(t, maps)).page(limit, offset))));
//   }
//   result<std::int64_t> GetWalletTotal(const value_map& maps) {
//       const auto t = Wallet::TableName();
//       return query_count(count_sql(select_query(t).where(where_map(t, maps))));
//   }
//   result<void> AddWallet(const value_map& data) {          // columns in field order
//       return done(write(insert_sql(Wallet::TableName(),
//           {{"name", data.at("name")}, {"download_url", data.at("download_url")}})));
//   }
//   result<void> EditWallet(std::int64_t id, const value_map& data) {  // SET sorted by column
//       return done(write(update_sql(Wallet::TableName(),
//           keep_columns(data, {"name", "download_url"}), {where_text("id = ?", {id})})));
//   }
//   result<void> DeleteWallet(std::int64_t id) {
//       return done(write(delete_sql(Wallet::TableName(), {where_text("id = ?", {id})})));
//   }
//
// A reference filled by a second query (a relation's coin): collect the ids of
// the page, send in_sql(Coin::TableName(), "id", ids, extra conditions) through
// query() (nothing is sent when no id is non-zero) and match rows by id.
// Condition texts and select lists are sent as written: never build them from
// input; every value goes through `?`.

#include "models/builder.hpp"
#include "models/db.hpp"
#include "models/error.hpp"
#include "models/row.hpp"
#include "models/value.hpp"

#include <cstdint>
#include <string_view>

namespace models {

/// The base of every catalogue record: the key, column id, JSON "id".
struct Model {
    std::int64_t ID = 0;
};

/// `table` in the catalogue database (setting Name_Sources), read at each call.
table_name catalogue_table(std::string_view table);

/// `table` in the admin database (setting Name_Manage), read at each call.
table_name admin_table(std::string_view table);

/// Opens the process-wide pool from setting::DatabaseSetting (Type must be
/// "mysql") and proves it with one connection and a ping; that connection
/// stays in the pool. Replaces a pool opened before (start-up and tests only).
result<void> Open();

/// Open(), or "models.Setup err: <error>" on the standard log and exit 1.
void Setup();

}  // namespace models
