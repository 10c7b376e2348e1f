/*
 * Reads and writes wallet rows by building a statement, running it and reducing the outcome to a
 * record, a list, a number or plain success. Lookups and lists fill records through from_row, and
 * the writes drop their row counts. Values reach the statements as bound parameters, while column
 * names and condition texts are fixed here.
 */
#include "models/wallet.hpp"

namespace models {

namespace {

// An entry the caller left out is sent as NULL, which the NOT NULL columns
// refuse: a failed insert rather than a thrown lookup.
value entry(const value_map& data, std::string_view column) {
    auto it = data.find(column);
    return it == data.end() ? value{} : it->second;
}

}  // namespace

table_name Wallet::TableName() {
    return catalogue_table("coin_platform");
}

Wallet Wallet::from_row(const row& r) {
    Wallet w;
    w.ID = r.i64("id");
    w.Name = r.str("name");
    w.DownloadUrl = r.str("download_url");
    w.Introduce = r.str("introduce");
    return w;
}

json::object Wallet::to_json() const {
    return {{"id", ID}, {"name", Name}, {"download_url", DownloadUrl}, {"introduce", Introduce}};
}

result<bool> ExistWalletById(std::int64_t id) {
    // Only the id is selected because exists tests that column for a value above 0.
    return exists(query_first(lookup_sql(
        select_query(Wallet::TableName()).select("id").where(where_text("id = ?", {id})), "id")));
}

result<std::int64_t> GetWalletTotal(const value_map& maps) {
    // The name is read from the settings at each call, so one copy serves both the query and its
    // filter.
    const auto t = Wallet::TableName();
    return query_count(count_sql(select_query(t).where(where_map(t, maps))));
}

result<std::vector<Wallet>> GetWallets(std::int64_t offset, std::int64_t limit,
                                       const value_map& maps) {
    const auto t = Wallet::TableName();
    return all_of<Wallet>(
        query(list_sql(select_query(t).where(where_map(t, maps)).page(limit, offset))));
}

result<Wallet> GetWallet(std::int64_t id) {
    // A missing row shows only as a record whose ID is 0, so callers must check it.
    return one_or_empty<Wallet>(query_first(
        lookup_sql(select_query(Wallet::TableName()).where(where_text("id = ?", {id})), "id")));
}

result<void> AddWallet(const value_map& data) {
    // done drops insert_id, so the caller does not learn the new key.
    return done(
        write(insert_sql(Wallet::TableName(), {{"name", entry(data, "name")},
                                               {"download_url", entry(data, "download_url")},
                                               {"introduce", entry(data, "introduce")}})));
}

result<void> EditWallet(std::int64_t id, const value_map& data) {
    return done(write(update_sql(Wallet::TableName(),
                                 keep_columns(data, {"name", "download_url", "introduce"}),
                                 {where_text("id = ?", {id})})));
}

result<void> DeleteWallet(std::int64_t id) {
    // The affected row count is dropped, so deleting an id that has no row also reports success.
    return done(write(delete_sql(Wallet::TableName(), {where_text("id = ?", {id})})));
}

}  // namespace models
