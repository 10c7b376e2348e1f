/*
 * Reads and writes one table of chain accounts, with each function building a single statement and
 * passing it to the shared query and write helpers. Reads come back as Chain records, while writes
 * take a map of column names to values, filtered or completed through kColumns. No state is kept
 * between calls.
 */
#include "models/chain.hpp"

namespace models {

namespace {

// Shared by both writes: the insert walks it in this order and the edit uses it as its filter, so
// a new column must be added here before either can store it. The id is left out because AddChain
// supplies it.
constexpr std::string_view kColumns[] = {"platform", "address", "private_key", "execer",
                                         "token",    "fee",     "brower_url"};

// Gives an absent column a default value, so the insert names all eight columns even when the map
// holds only a few.
value entry(const value_map& data, std::string_view column) {
    auto it = data.find(column);
    return it == data.end() ? value{} : it->second;
}

}  // namespace

table_name Chain::TableName() {
    return catalogue_table("wallet_chain");
}

Chain Chain::from_row(const row& r) {
    Chain c;
    c.ID = r.i64("id");
    c.Platform = r.str("platform");
    c.Address = r.str("address");
    c.Execer = r.str("execer");
    c.Token = r.str("token");
    c.Fee = r.f32("fee");
    c.BrowerUrl = r.str("brower_url");
    return c;
}

// ID, filled from the row, goes out as "id", while Id goes out as "primary_key": a row read with
// id 7 gives 7 and 0.
json::object Chain::to_json() const {
    return {{"id", ID},           {"primary_key", Id},     {"platform", Platform},
            {"address", Address}, {"private_key", ""},     {"execer", Execer},
            {"token", Token},     {"fee", json::f32{Fee}}, {"brower_url", BrowerUrl}};
}

// The select must keep "id", because exists reads that column back and tests it for being above 0.
result<bool> ExistChainById(std::int64_t id) {
    return exists(query_first(lookup_sql(
        select_query(Chain::TableName()).select("id").where(where_text("id = ?", {id})), "id")));
}

// Builds its condition just as GetChains does, so for the same map the total fits the pages.
result<std::int64_t> GetChainTotal(const value_map& maps) {
    const auto t = Chain::TableName();
    return query_count(count_sql(select_query(t).where(where_map(t, maps))));
}

result<std::vector<Chain>> GetChains(std::int64_t offset, std::int64_t limit,
                                     const value_map& maps) {
    const auto t = Chain::TableName();
    return all_of<Chain>(
        query(list_sql(select_query(t).where(where_map(t, maps)).page(limit, offset))));
}

result<Chain> GetChain(std::int64_t id) {
    return one_or_empty<Chain>(query_first(
        lookup_sql(select_query(Chain::TableName()).where(where_text("id = ?", {id})), "id")));
}

result<void> AddChain(const value_map& data) {
    // The id column comes first and is 0: the database assigns the key.
    column_values columns{{"id", 0}};
    for (auto column : kColumns) columns.emplace_back(std::string(column), entry(data, column));
    return done(write(insert_sql(Chain::TableName(), columns)));
}

result<void> EditChain(std::int64_t id, const value_map& data) {
    return done(write(update_sql(Chain::TableName(),
                                 keep_columns(data, {std::begin(kColumns), std::end(kColumns)}),
                                 {where_text("id = ?", {id})})));
}

// done drops the affected-row count, so an id that matches no row still reports success.
result<void> DeleteChain(std::int64_t id) {
    return done(write(delete_sql(Chain::TableName(), {where_text("id = ?", {id})})));
}

}  // namespace models
