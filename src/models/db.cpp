/*
 * Executes statements on pooled connections and returns rows, counts or write results. Reads run
 * directly and writes inside their own transaction, but both pass through execute, which borrows a
 * connection and may retry once if it breaks. Failures are logged with the caller's source
 * location, except for a lookup that finds no row. A statement with empty SQL counts as an empty
 * success and never borrows a connection.
 */
#include "models/db.hpp"

#include "models/pool.hpp"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

namespace models {

namespace {

std::string stamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // Fills the local struct, whereas localtime would share one result between threads.
    localtime_r(&now, &local);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S", &local);
    return buf;
}

// "models/wallet.cpp:42": enough to find the table function, without the
// build machine's directories.
std::string where(const std::source_location& loc) {
    std::string_view file = loc.file_name();
    if (auto src = file.rfind("/src/"); src != std::string_view::npos) {
        // Skips the 5 characters of the last "/src/", leaving "models/wallet.cpp"; a path without
        // it is cut to the bare file name.
        file.remove_prefix(src + 5);
    } else if (auto slash = file.rfind('/'); slash != std::string_view::npos) {
        file.remove_prefix(slash + 1);
    }
    return std::string(file) + ":" + std::to_string(loc.line());
}

// One write per line so lines of concurrent requests never interleave.
void put_line(std::string line) {
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
    // Makes the line visible at once even when stdout is a file or pipe and therefore
    // block-buffered.
    std::fflush(stdout);
}

void log_failure(const error& e, const std::source_location& loc) {
    if (e.no_row) return;
    put_line(stamp() + " " + where(loc) + " " + e.message);
}

std::string show(const value& v) {
    return std::visit(
        [](const auto& x) -> std::string {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::nullptr_t>) {
                return "NULL";
            } else if constexpr (std::is_same_v<T, std::string>) {
                std::string out = "'";
                for (char c : x) {
                    // Doubles quotes as SQL does, so O'Neil prints as 'O''Neil'. This text is only
                    // for the log; the statement itself sends its arguments bound.
                    if (c == '\'') out += '\'';
                    out += c;
                }
                return out + "'";
            } else {
                return std::to_string(x);
            }
        },
        v.get());
}

void log_statement(const statement& st, std::chrono::steady_clock::duration took, std::uint64_t rows,
                   const std::source_location& loc) {
    std::string line = stamp() + " " + where(loc) + " ";
    char ms[32];
    std::snprintf(ms, sizeof ms, "[%.2fms] ",
                  std::chrono::duration<double, std::milli>(took).count());
    line += ms;
    line += st.sql;
    line += " [";
    for (std::size_t i = 0; i < st.args.size(); ++i) {
        if (i != 0) line += ", ";
        line += show(st.args[i]);
    }
    line += "] [" + std::to_string(rows) + " rows affected or returned]";
    put_line(std::move(line));
}

enum class mode { read, write };

// Runs `st` once on `conn`; `retry_safe` tells whether a broken-connection
// failure may be tried again (true unless the failure came at COMMIT).
result<query_result> run_once(connection& conn, const statement& st, mode m, bool& retry_safe) {
    retry_safe = true;
    if (m == mode::read) return conn.run(st);

    // A failure here leaves retry_safe true, as the statement has not run yet.
    if (auto begun = conn.command("START TRANSACTION"); !begun) return begun.error();
    auto ran = conn.run(st);
    if (!ran) {
        // Keeps the connection clean for its next borrower; a broken one is
        // closed anyway and the server drops its transaction with it.
        if (!conn.broken()) (void)conn.command("ROLLBACK");
        return ran;
    }
    if (auto committed = conn.command("COMMIT"); !committed) {
        // When the link drops during COMMIT, the server may already have applied it, so running
        // the statement again could insert a row twice.
        retry_safe = false;
        if (!conn.broken()) (void)conn.command("ROLLBACK");
        return committed.error();
    }
    return ran;
}

// Makes at most two attempts. The second happens only if the first failed, its connection broke
// and the failure did not come at COMMIT; an SQL error on a working connection is returned at
// once.
result<query_result> execute(const statement& st, mode m) {
    pool* p = current_pool();
    if (p == nullptr) return error{0, "sql: database is closed", false};
    for (int attempt = 0;; ++attempt) {
        auto borrowed = p->acquire(attempt > 0);
        if (!borrowed) return borrowed.error();
        bool retry_safe = true;
        auto r = run_once(**borrowed, st, m, retry_safe);
        // Read while the connection is still held, because the reset gives it up. The reset also
        // comes before a retry, so the second attempt does not wait for a slot this one occupies.
        const bool broke = (*borrowed)->broken();
        borrowed->reset();  // a broken connection is closed here, freeing its slot
        if (r || !broke || !retry_safe || attempt > 0) return r;
    }
}

}  // namespace

result<std::vector<row>> query(const statement& st, trace t, std::source_location loc) {
    if (st.sql.empty()) return std::vector<row>{};
    // The clock starts before the borrow, so the logged time includes waiting for a connection and
    // any retry.
    const auto started = std::chrono::steady_clock::now();
    auto r = execute(st, mode::read);
    if (!r) {
        log_failure(r.error(), loc);
        return r.error();
    }
    if (t == trace::on) log_statement(st, std::chrono::steady_clock::now() - started, r->rows.size(), loc);
    return std::move(r->rows);
}

// query fetches the full result and the rest is dropped here, so a row limit belongs in the
// statement.
result<row> query_first(const statement& st, trace t, std::source_location loc) {
    auto rows = query(st, t, loc);
    if (!rows) return rows.error();
    if (rows->empty()) return make_no_row();
    return std::move(rows->front());
}

result<std::int64_t> query_count(const statement& st, std::source_location loc) {
    auto first = query_first(st, trace::off, loc);
    if (!first) return first.error();
    // The typed zero selects access by position, so the count needs no column name.
    return first->i64(std::size_t{0});
}

result<write_result> write(const statement& st, std::source_location loc) {
    if (st.sql.empty()) return write_result{};
    auto r = execute(st, mode::write);
    if (!r) {
        log_failure(r.error(), loc);
        return r.error();
    }
    return write_result{r->affected_rows, r->insert_id};
}

// Takes the whole result so a lookup can be nested in the call. A row gives true when its key is
// above 0, a missing row gives false, and other errors pass through.
result<bool> exists(const result<row>& r, std::string_view key) {
    if (r) return r->i64(key) > 0;
    if (r.error().no_row) return false;
    return r.error();
}

result<void> done(const result<write_result>& r) {
    if (!r) return r.error();
    return {};
}

}  // namespace models
