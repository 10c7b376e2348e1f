#pragma once
// Running built statements on the process-wide pool. Reads run as they are;
// every write runs in a transaction of its own (begin, statement, commit;
// rollback when the statement fails). Every failure other than "no row" is
// also written to standard output as one line with the time and the calling
// table function's file and line.
//
// A statement whose connection turns out to be broken (server gone, killed)
// is tried once more on a newly opened connection, unless the failure came at
// COMMIT, where the write may already have happened.

#include "models/builder.hpp"
#include "models/connection.hpp"
#include "models/error.hpp"
#include "models/row.hpp"

#include <cstdint>
#include <source_location>
#include <string_view>
#include <vector>

namespace models {

/// `on` writes the statement, its values, the time taken and the row count
/// to standard output (the statement log some lookups ask for).
enum class trace { off, on };

struct write_result {
    std::uint64_t affected_rows = 0;
    std::uint64_t insert_id = 0;  ///< the key the server assigned, if any
};

/// All rows of a read. An empty statement reads nothing and gives no rows.
result<std::vector<row>> query(const statement& st, trace t = trace::off,
                               std::source_location loc = std::source_location::current());

/// The first row of a read; an error with `no_row` set when there is none.
result<row> query_first(const statement& st, trace t = trace::off,
                        std::source_location loc = std::source_location::current());

/// The single integer of a count.
result<std::int64_t> query_count(const statement& st,
                                 std::source_location loc = std::source_location::current());

/// A write in its own transaction. An empty statement sends nothing.
result<write_result> write(const statement& st,
                           std::source_location loc = std::source_location::current());

// ---- record helpers: the empty-result rule ------------------------------

/// The record of a lookup; no row gives the empty record and no error.
template <class R>
result<R> one_or_empty(const result<row>& r) {
    if (r) return R::from_row(*r);
    if (r.error().no_row) return R{};
    return r.error();
}

/// The records of a list read (empty, never missing, when nothing matched).
template <class R>
result<std::vector<R>> all_of(const result<std::vector<row>>& r) {
    if (!r) return r.error();
    std::vector<R> out;
    out.reserve(r->size());
    for (const auto& one : *r) out.push_back(R::from_row(one));
    return out;
}

/// An existence test: yes when a row came back whose `key` is above 0;
/// no row is "no" without error.
result<bool> exists(const result<row>& r, std::string_view key = "id");

/// The write's outcome without its counts.
result<void> done(const result<write_result>& r);

}  // namespace models
