#pragma once
// The statement builder: turns a description of a read or a write into SQL
// text plus its bound values. Pure (no server, no settings), so every form
// can be checked by its text.
//
// Every name the builder forms itself is back-quoted, with back-quotes inside
// the name doubled: the qualified table (`db`.`table`), the columns of filter
// maps (`db`.`table`.`col`), ORDER BY, the INSERT and SET column lists and the
// column of an IN list. Text that a table function gives (a condition such as
// "id = ?", a select list such as "id, pj_name", a GROUP BY list) is sent as
// written, so it must never contain outside input: values always go through `?`.

#include "models/value.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace models {

/// `name` back-quoted, inner back-quotes doubled: a`b -> `a``b`.
std::string quote(std::string_view name);

/// A table in a given database.
struct table_name {
    std::string database;
    std::string table;

    /// "db.table", for messages.
    std::string str() const;
    /// "`db`.`table`", as statements name it.
    std::string sql() const;

    friend bool operator==(const table_name&, const table_name&) = default;
};

/// SQL text with one bound value per `?`.
struct statement {
    std::string sql;
    std::vector<value> args;
};

/// One condition in the text it is sent as, parentheses included.
struct condition {
    std::string sql;
    std::vector<value> args;
};
using conditions = std::vector<condition>;

/// "(text)": a condition written by a table function, e.g. "id = ?".
condition where_text(std::string_view text, std::vector<value> args = {});

/// One "(`db`.`t`.`col` = ?)" per entry ("... IS NULL" for a null value),
/// in the map's order. An empty map gives no condition.
conditions where_map(const table_name& t, const value_map& filter);

/// As where_map, for columns in a given order (a record used as condition).
/// Every entry is written, empty values included.
conditions where_fields(const table_name& t, const column_values& fields);

/// `a` followed by `b`.
conditions operator+(conditions a, const conditions& b);

/// A read, described step by step:
///   select_query(t).select("id").where(where_text("id = ?", {id}))
///   select_query(t).where(where_map(t, maps)).page(limit, offset)
/// `columns` and `group_by` are written as given.
struct select_query {
    table_name table;
    std::string columns = "*";
    conditions filters;
    std::string group_by;      ///< empty: no GROUP BY
    std::int64_t limit = -1;   ///< written when >= 0
    std::int64_t offset = -1;  ///< written when >= 0 and a LIMIT was written

    explicit select_query(table_name t) : table(std::move(t)) {}

    select_query& select(std::string list) { columns = std::move(list); return *this; }
    /// Adds conditions (joined by AND with the ones before).
    select_query& where(condition c) { filters.push_back(std::move(c)); return *this; }
    select_query& where(const conditions& cs) { filters.insert(filters.end(), cs.begin(), cs.end()); return *this; }
    select_query& group(std::string list) { group_by = std::move(list); return *this; }
    select_query& page(std::int64_t limit_, std::int64_t offset_) { limit = limit_; offset = offset_; return *this; }
};

/// SELECT cols FROM T [WHERE ...] [GROUP BY ...] ORDER BY T.pk ASC LIMIT 1
/// (limit and offset of `q` are not used).
statement lookup_sql(const select_query& q, std::string_view pk);

/// SELECT cols FROM T [WHERE ...] [GROUP BY ...] [LIMIT n [OFFSET m]]
statement list_sql(const select_query& q);

/// SELECT count(*) FROM T [WHERE ...] (columns, group_by, limit, offset unused).
statement count_sql(const select_query& q);

/// INSERT INTO T (`a`,`b`) VALUES (?,?), columns in the given order.
statement insert_sql(const table_name& t, const column_values& columns);

/// UPDATE T SET `a` = ?, `b` = ? [WHERE ...], assignments in column-name
/// order. An empty `set` gives an empty statement (nothing to send).
/// An empty `where` updates every row: table functions always give one.
statement update_sql(const table_name& t, const value_map& set, const conditions& where);

/// DELETE FROM T [WHERE ...]. An empty `where` deletes every row: table
/// functions always give one.
statement delete_sql(const table_name& t, const conditions& where);

/// The ids of `ids` that are not 0, each once, in first-seen order.
std::vector<std::int64_t> distinct_nonzero(const std::vector<std::int64_t>& ids);

/// SELECT * FROM target WHERE (`column` IN (?,...)) [AND extra...] with one
/// `?` per distinct non-zero id. Without any such id the statement is empty:
/// the caller sends nothing and has no rows.
statement in_sql(const table_name& target, std::string_view column,
                 const std::vector<std::int64_t>& ids, const conditions& extra = {});

/// The entries of `map` whose key is one of `columns` (the record's columns);
/// the rest name nothing and are dropped.
value_map keep_columns(const value_map& map, const std::vector<std::string_view>& columns);

}  // namespace models
