/*
 * Assembles SQL text and its bound values side by side from table names, conditions and column
 * lists. The statement functions start from a head, then let append_where and append_group add the
 * optional clauses. Values are bound by position, so each piece must add its arguments in the same
 * order as its question marks appear in the text. An empty statement means there is nothing to
 * send.
 */
#include "models/builder.hpp"

#include <algorithm>
#include <unordered_set>

namespace models {

namespace {

void append_args(std::vector<value>& to, const std::vector<value>& from) {
    to.insert(to.end(), from.begin(), from.end());
}

// " WHERE (a) AND (b)", or nothing.
void append_where(statement& st, const conditions& where) {
    if (where.empty()) return;
    st.sql += " WHERE ";
    bool first = true;
    for (const auto& c : where) {
        if (!first) st.sql += " AND ";
        first = false;
        st.sql += c.sql;
        append_args(st.args, c.args);
    }
}

std::string qualified_column(const table_name& t, std::string_view column) {
    return t.sql() + "." + quote(column);
}

// A template over iterators, so the same code serves the sorted filter map and the ordered column
// list.
conditions equalities(const table_name& t, auto begin, auto end) {
    conditions out;
    for (auto it = begin; it != end; ++it) {
        const auto& [column, v] = *it;
        if (v.is_null()) {
            // In SQL "= NULL" is not true for any row, so a null needs IS NULL, which has no
            // question mark and thus adds no argument.
            out.push_back({"(" + qualified_column(t, column) + " IS NULL)", {}});
        } else {
            out.push_back({"(" + qualified_column(t, column) + " = ?)", {v}});
        }
    }
    return out;
}

std::string select_head(const select_query& q) {
    return "SELECT " + q.columns + " FROM " + q.table.sql();
}

void append_group(statement& st, const select_query& q) {
    if (!q.group_by.empty()) st.sql += " GROUP BY " + q.group_by;
}

}  // namespace

std::string quote(std::string_view name) {
    std::string out;
    out.reserve(name.size() + 2);
    out += '`';
    for (char c : name) {
        if (c == '`') out += '`';
        out += c;
    }
    out += '`';
    return out;
}

std::string table_name::str() const {
    return database + "." + table;
}

// Quotes the two parts separately, since a dot inside the back-quotes would count as part of a
// name.
std::string table_name::sql() const {
    return quote(database) + "." + quote(table);
}

// The parentheses keep a text such as "a = ? OR b = ?" together once other conditions are joined
// to it with AND.
condition where_text(std::string_view text, std::vector<value> args) {
    return {"(" + std::string(text) + ")", std::move(args)};
}

conditions where_map(const table_name& t, const value_map& filter) {
    return equalities(t, filter.begin(), filter.end());
}

conditions where_fields(const table_name& t, const column_values& fields) {
    return equalities(t, fields.begin(), fields.end());
}

conditions operator+(conditions a, const conditions& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Ordering by the key makes the choice repeatable when several rows match: the one with the lowest
// key is returned.
statement lookup_sql(const select_query& q, std::string_view pk) {
    statement st{select_head(q), {}};
    append_where(st, q.filters);
    append_group(st, q);
    st.sql += " ORDER BY " + qualified_column(q.table, pk) + " ASC LIMIT 1";
    return st;
}

statement list_sql(const select_query& q) {
    statement st{select_head(q), {}};
    append_where(st, q.filters);
    append_group(st, q);
    // A limit of 0 is still written and yields no rows; only a negative one means unlimited.
    // OFFSET sits inside this branch because MySQL does not accept it without LIMIT.
    if (q.limit >= 0) {
        st.sql += " LIMIT " + std::to_string(q.limit);
        if (q.offset >= 0) st.sql += " OFFSET " + std::to_string(q.offset);
    }
    return st;
}

statement count_sql(const select_query& q) {
    statement st{"SELECT count(*) FROM " + q.table.sql(), {}};
    append_where(st, q.filters);
    return st;
}

// Names, marks and arguments grow in one loop and so stay aligned: columns a and b give "(`a`,`b`)
// VALUES (?,?)" with the value of a bound first.
statement insert_sql(const table_name& t, const column_values& columns) {
    statement st{"INSERT INTO " + t.sql() + " (", {}};
    std::string marks;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i != 0) {
            st.sql += ',';
            marks += ',';
        }
        st.sql += quote(columns[i].first);
        marks += '?';
        st.args.push_back(columns[i].second);
    }
    st.sql += ") VALUES (" + marks + ")";
    return st;
}

statement update_sql(const table_name& t, const value_map& set, const conditions& where) {
    // Without assignments the text would end in a bare SET, which is not valid SQL.
    if (set.empty()) return {};
    statement st{"UPDATE " + t.sql() + " SET ", {}};
    bool first = true;
    for (const auto& [column, v] : set) {
        if (!first) st.sql += ", ";
        first = false;
        st.sql += quote(column) + " = ?";
        st.args.push_back(v);
    }
    // Must follow the loop above, because the SET values come before the WHERE values in the
    // argument list.
    append_where(st, where);
    return st;
}

statement delete_sql(const table_name& t, const conditions& where) {
    statement st{"DELETE FROM " + t.sql(), {}};
    append_where(st, where);
    return st;
}

std::vector<std::int64_t> distinct_nonzero(const std::vector<std::int64_t>& ids) {
    std::vector<std::int64_t> out;
    std::unordered_set<std::int64_t> seen;
    for (auto id : ids) {
        // insert().second is false for an id already seen, so {3, 0, 3, 5} becomes {3, 5}.
        if (id == 0 || !seen.insert(id).second) continue;
        out.push_back(id);
    }
    return out;
}

statement in_sql(const table_name& target, std::string_view column,
                 const std::vector<std::int64_t>& ids, const conditions& extra) {
    const auto distinct = distinct_nonzero(ids);
    // "IN ()" is a syntax error in MySQL, so a caller must check for the empty statement before
    // sending it.
    if (distinct.empty()) return {};
    std::string list;
    std::vector<value> args;
    for (std::size_t i = 0; i < distinct.size(); ++i) {
        if (i != 0) list += ',';
        list += '?';
        args.emplace_back(static_cast<long long>(distinct[i]));
    }
    condition in{"(" + quote(column) + " IN (" + list + "))", std::move(args)};
    statement st{"SELECT * FROM " + target.sql(), {}};
    // The IN condition goes first and `extra` after it, each carrying its own arguments. For ids
    // {3, 0, 3, 5} the text has "IN (?,?)" and the arguments start with 3 and 5.
    append_where(st, conditions{std::move(in)} + extra);
    return st;
}

value_map keep_columns(const value_map& map, const std::vector<std::string_view>& columns) {
    value_map out;
    for (const auto& [key, v] : map) {
        // Names are compared exactly, letter case included, so a key that differs only in case is
        // dropped.
        if (std::find(columns.begin(), columns.end(), key) != columns.end()) out.emplace(key, v);
    }
    return out;
}

}  // namespace models
