/*
 * Runs SQL on one MySQL connection through the C client and copies results into rows that own
 * their data. A statement passes through the prepared cache, argument binding, execution and
 * fetching, while plain commands and pings go straight to the handle. Client and server failures
 * are turned into error values, and those that mean a lost connection also set broken_, which the
 * holder checks before reusing the object. recent_ and cache_ describe the same set of statements
 * and must change together. The object takes no lock, so one thread at a time may use it.
 */
#include "models/connection.hpp"

#include <errmsg.h>
#include <mysql.h>

#include <atomic>
#include <cctype>
#include <charconv>
#include <cstring>
#include <mutex>

namespace models {

namespace {

// Atomic because connections on different threads share them. The increments are relaxed since no
// other data depends on their order.
std::atomic<std::uint64_t> executed_count{0};
std::atomic<std::uint64_t> prepared_count{0};

// The connector wants one library init per process and one thread init per
// thread that uses it (thread end when that thread exits).
struct thread_registration {
    thread_registration() { mysql_thread_init(); }
    ~thread_registration() { mysql_thread_end(); }
};

// The library init finishes before any caller passes call_once, and only then does the
// thread-local register the calling thread, once per thread. The methods that talk to the server
// call this first, because a connection may be used on another thread than the one that opened it.
void ensure_client_ready() {
    static std::once_flag library_once;
    std::call_once(library_once, [] { mysql_library_init(0, nullptr, nullptr); });
    static thread_local thread_registration registration;
}

// Codes that mean the server was not reached. open words these as dial failures with the address,
// while others, such as a refused login, keep the server's code and text.
bool is_connect_failure(unsigned code) {
    return code == CR_CONNECTION_ERROR || code == CR_CONN_HOST_ERROR || code == CR_UNKNOWN_HOST ||
           code == CR_IPSOCK_ERROR;
}

// "Can't connect to server on '127.0.0.1' (111)" -> "connect: connection refused":
// the system's reason reads better than the connector's wrapping of it.
std::string connect_detail(const std::string& message) {
    const auto open = message.rfind('(');
    if (open == std::string::npos || message.empty() || message.back() != ')') return message;
    int number = 0;
    const char* first = message.data() + open + 1;
    const char* last = message.data() + message.size() - 1;
    auto [ptr, ec] = std::from_chars(first, last, number);
    // The whole text between the last parentheses must be a positive number: "(111)" passes, while
    // "(using password: YES)" fails here and the message is returned unchanged.
    if (ec != std::errc() || ptr != last || number <= 0) return message;
    std::string reason = std::strerror(number);
    // The cast to unsigned char is needed because tolower is undefined for negative char values
    // other than EOF.
    if (!reason.empty()) reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
    return "connect: " + reason;
}

// Code 1062 with the text "Duplicate entry" becomes "Error 1062: Duplicate entry".
error make_error(unsigned code, const char* message) {
    return error{static_cast<int>(code), "Error " + std::to_string(code) + ": " + message, false};
}

// Per result column: the bound buffer and its indicators.
struct column_buffer {
    // Just one of i, f, d and bytes is in use for a column, chosen by type. The client writes into
    // these members through stored pointers, so a buffer must not move once it is bound.
    std::int64_t i = 0;
    float f = 0;
    double d = 0;
    std::string bytes;
    // The value's full length, even when it did not fit in the buffer; run compares the two to
    // detect a cut value.
    unsigned long length = 0;
    my_bool null = 0;
    my_bool truncated = 0;
    enum class kind { integer, single, real, bytes } type = kind::bytes;
};

// Text columns start with this much room; longer values are read again at
// their real length.
constexpr std::size_t initial_bytes = 256;

// Chooses the C type the client converts a column to, and points the bind at the matching member
// of buf. Both bind and buf have to stay in place until the last row is fetched.
void bind_column(const MYSQL_FIELD& field, MYSQL_BIND& bind, column_buffer& buf) {
    bind.is_null = &buf.null;
    bind.length = &buf.length;
    bind.error = &buf.truncated;
    switch (field.type) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_LONGLONG:
    case MYSQL_TYPE_YEAR:
        buf.type = column_buffer::kind::integer;
        bind.buffer_type = MYSQL_TYPE_LONGLONG;
        bind.buffer = &buf.i;
        bind.is_unsigned = (field.flags & UNSIGNED_FLAG) != 0;
        return;
    case MYSQL_TYPE_FLOAT:
        buf.type = column_buffer::kind::single;
        bind.buffer_type = MYSQL_TYPE_FLOAT;
        bind.buffer = &buf.f;
        return;
    case MYSQL_TYPE_DOUBLE:
    // The server sends DECIMAL as text and the client converts it here, so it carries a double's
    // precision, about 15 significant digits.
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
        buf.type = column_buffer::kind::real;
        bind.buffer_type = MYSQL_TYPE_DOUBLE;
        bind.buffer = &buf.d;
        return;
    // Covers text and blobs as well as dates and times, which the client formats as strings.
    default:
        buf.type = column_buffer::kind::bytes;
        buf.bytes.resize(initial_bytes);
        bind.buffer_type = MYSQL_TYPE_STRING;
        // Taken after the resize, which may move the string's storage.
        bind.buffer = buf.bytes.data();
        bind.buffer_length = static_cast<unsigned long>(buf.bytes.size());
        return;
    }
}

// Stores pointers into v rather than copies, so the argument must outlive the execute call. The
// const_casts are there because MYSQL_BIND has a non-const buffer pointer; the client only reads
// parameters.
void bind_param(const value& v, MYSQL_BIND& bind, unsigned long& length) {
    std::visit(
        [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::nullptr_t>) {
                bind.buffer_type = MYSQL_TYPE_NULL;
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                bind.buffer_type = MYSQL_TYPE_LONGLONG;
                bind.buffer = const_cast<std::int64_t*>(&x);
            } else if constexpr (std::is_same_v<T, double>) {
                bind.buffer_type = MYSQL_TYPE_DOUBLE;
                bind.buffer = const_cast<double*>(&x);
            } else if constexpr (std::is_same_v<T, float>) {
                bind.buffer_type = MYSQL_TYPE_FLOAT;
                bind.buffer = const_cast<float*>(&x);
            } else {
                // The length goes into the caller's slot because the client reads it through
                // bind.length at execution, after this function has returned. Passing it
                // explicitly also lets a string contain zero bytes.
                length = static_cast<unsigned long>(x.size());
                bind.buffer_type = MYSQL_TYPE_STRING;
                bind.buffer = const_cast<char*>(x.data());
                bind.buffer_length = length;
                bind.length = &length;
            }
        },
        v.get());
}

}  // namespace

statement_counts counters() noexcept {
    return {executed_count.load(), prepared_count.load()};
}

// Brackets keep an IPv6 address apart from the port: host "::1" with port 3306 gives "[::1]:3306".
std::string connect_options::address() const {
    const std::string p = std::to_string(port);
    if (host.find(':') != std::string::npos) return "[" + host + "]:" + p;
    return host + ":" + p;
}

// Works on views of text and writes to out only at the end, so a failed parse leaves out
// unchanged. A single colon separates host and port; two or more without brackets, as in "::1",
// make the whole text the host.
result<void> parse_host(std::string_view text, connect_options& out) {
    std::string_view host = text;
    std::string_view port;
    if (!text.empty() && text.front() == '[') {
        const auto close = text.find(']');
        if (close == std::string_view::npos) {
            return error{0, "address " + std::string(text) + ": missing ']' in address", false};
        }
        // For "[::1]:3307" the bracket closes at index 4, so the host is the 3 characters "::1"
        // and the rest is ":3307".
        host = text.substr(1, close - 1);
        const auto rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') {
                return error{0, "address " + std::string(text) + ": unexpected text after ']'", false};
            }
            port = rest.substr(1);
        }
    } else if (const auto colon = text.find(':');
               colon != std::string_view::npos && text.find(':', colon + 1) == std::string_view::npos) {
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    // Stays in force when the port is empty, as in "db" or "db:".
    unsigned number = 3306;
    if (!port.empty()) {
        auto [ptr, ec] = std::from_chars(port.data(), port.data() + port.size(), number);
        // Rejects a non-number, trailing characters as in "33x", and numbers out of range such as
        // 70000.
        if (ec != std::errc() || ptr != port.data() + port.size() || number > 65535) {
            return error{0, "dial tcp " + std::string(text) + ": unknown port", false};
        }
    }
    out.host = host.empty() ? std::string("127.0.0.1") : std::string(host);
    out.port = number;
    return {};
}

// The options must be set between mysql_init and mysql_real_connect to take effect. Until the
// handle is given to a connection object, the failure path has to close it itself.
result<std::unique_ptr<connection>> connection::open(const connect_options& options) {
    ensure_client_ready();
    MYSQL* handle = mysql_init(nullptr);
    if (handle == nullptr) return error{CR_OUT_OF_MEMORY, "Error 2008: MySQL client ran out of memory", false};

    mysql_options(handle, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    // Without this the client would take "localhost" to mean the Unix socket and ignore the port.
    unsigned protocol = MYSQL_PROTOCOL_TCP;
    mysql_options(handle, MYSQL_OPT_PROTOCOL, &protocol);
    my_bool reconnect = 0;  // a silent reconnect would lose session state; the pool replaces instead
    mysql_options(handle, MYSQL_OPT_RECONNECT, &reconnect);

    if (mysql_real_connect(handle, options.host.c_str(), options.user.c_str(), options.password.c_str(),
                           options.database.c_str(), options.port, nullptr, 0) == nullptr) {
        // Code and text live in the handle, so both are copied before it is closed.
        const unsigned code = mysql_errno(handle);
        const std::string message = mysql_error(handle);
        mysql_close(handle);
        if (is_connect_failure(code)) {
            return error{static_cast<int>(code), "dial tcp " + options.address() + ": " + connect_detail(message),
                         false};
        }
        return make_error(code, message.c_str());
    }
    // The constructor is private, which rules out make_unique.
    return std::unique_ptr<connection>(new connection(handle));
}

// Statements go first because closing one still uses the connection handle.
connection::~connection() {
    for (auto& [sql, entry] : cache_) mysql_stmt_close(entry.stmt);
    mysql_close(handle_);
}

std::uint64_t connection::server_id() const noexcept {
    return mysql_thread_id(handle_);
}

// The flag is only ever set: once broken, a connection stays so until it is destroyed.
void connection::note(const error& e) {
    if (is_connection_error(e)) broken_ = true;
}

error connection::handle_error() {
    error e = make_error(mysql_errno(handle_), mysql_error(handle_));
    note(e);
    return e;
}

// The client keeps statement errors on the statement handle, apart from the connection's own, so
// they must be read before that statement is closed.
error connection::stmt_error(MYSQL_STMT* stmt) {
    error e = make_error(mysql_stmt_errno(stmt), mysql_stmt_error(stmt));
    note(e);
    return e;
}

// Returns a statement the cache owns, so callers must not close it. On a hit, splice moves the
// existing list node to the front, which keeps the iterator stored in cache_ valid.
result<MYSQL_STMT*> connection::prepared(const std::string& sql) {
    if (auto it = cache_.find(sql); it != cache_.end()) {
        recent_.splice(recent_.begin(), recent_, it->second.position);
        return it->second.stmt;
    }
    MYSQL_STMT* stmt = mysql_stmt_init(handle_);
    if (stmt == nullptr) return handle_error();
    prepared_count.fetch_add(1, std::memory_order_relaxed);
    if (mysql_stmt_prepare(stmt, sql.data(), static_cast<unsigned long>(sql.size())) != 0) {
        error e = stmt_error(stmt);
        mysql_stmt_close(stmt);
        return e;
    }
    // Evicts only after the new statement has prepared, so SQL that fails to prepare costs no
    // cached entry. With 256 entries the one at the back goes and the size returns to 256.
    if (cache_.size() >= max_cached_statements) evict(recent_.back());
    recent_.push_front(sql);
    cache_.emplace(sql, cached{stmt, recent_.begin()});
    return stmt;
}

// prepared passes a reference to the very list element erased here, so sql must not be read after
// that erase. The cache entry goes last because it holds the list position.
void connection::evict(const std::string& sql) {
    auto it = cache_.find(sql);
    if (it == cache_.end()) return;
    mysql_stmt_close(it->second.stmt);
    recent_.erase(it->second.position);
    cache_.erase(it);
}

result<query_result> connection::run(const statement& st) {
    ensure_client_ready();
    auto stmt_or = prepared(st.sql);
    if (!stmt_or) return stmt_or.error();
    MYSQL_STMT* stmt = *stmt_or;

    // The client reads one bind per placeholder, so a shorter argument list would make it read
    // past the end of params.
    const unsigned long expected = mysql_stmt_param_count(stmt);
    if (expected != st.args.size()) {
        return error{0,
                     "sql: expected " + std::to_string(expected) + " arguments, got " +
                         std::to_string(st.args.size()),
                     false};
    }

    // Value-initialised, because the client expects unused MYSQL_BIND members to be zero. lengths
    // gets its full size up front since the binds point into it.
    std::vector<MYSQL_BIND> params(st.args.size());
    std::vector<unsigned long> lengths(st.args.size());
    for (std::size_t i = 0; i < st.args.size(); ++i) bind_param(st.args[i], params[i], lengths[i]);

    // A connector-level failure can leave the handle in an unknown state;
    // drop it so the next use prepares afresh (server errors leave it usable).
    auto fail = [&](const error& e) {
        // Closes the statement, so the error has to be built before fail is called, as the callers
        // do. Code 2013, a lost connection, evicts; 1062, a duplicate key, keeps the statement
        // cached.
        if (e.code >= 2000) evict(st.sql);
        return e;
    };

    if (!params.empty() && mysql_stmt_bind_param(stmt, params.data()) != 0) return fail(stmt_error(stmt));
    // Counted before the call, so failed executions are included.
    executed_count.fetch_add(1, std::memory_order_relaxed);
    if (mysql_stmt_execute(stmt) != 0) return fail(stmt_error(stmt));

    query_result out;
    MYSQL_RES* meta = mysql_stmt_result_metadata(stmt);
    // No metadata means the statement produces no result set, as with INSERT or UPDATE, so only
    // the counters are filled.
    if (meta == nullptr) {
        out.affected_rows = mysql_stmt_affected_rows(stmt);
        out.insert_id = mysql_stmt_insert_id(stmt);
        return out;
    }

    const unsigned count = mysql_num_fields(meta);
    MYSQL_FIELD* fields = mysql_fetch_fields(meta);
    auto names = std::make_shared<std::vector<std::string>>();
    names->reserve(count);
    std::vector<MYSQL_BIND> binds(count);
    // Sized once, because the binds hold addresses inside these elements and growth would move
    // them.
    std::vector<column_buffer> buffers(count);
    for (unsigned i = 0; i < count; ++i) {
        names->emplace_back(fields[i].name, fields[i].name_length);
        bind_column(fields[i], binds[i], buffers[i]);
    }
    // Freed only after the loop, since fields points into it; the names were copied.
    mysql_free_result(meta);

    // Storing pulls the whole result to the client, so the fetches below read local memory and the
    // connection is not left with unread rows.
    if (mysql_stmt_bind_result(stmt, binds.data()) != 0 || mysql_stmt_store_result(stmt) != 0) {
        error e = stmt_error(stmt);
        mysql_stmt_free_result(stmt);
        return fail(e);
    }

    std::shared_ptr<const std::vector<std::string>> columns = std::move(names);
    for (;;) {
        // Besides 0, the client may return MYSQL_DATA_TRUNCATED; that is no failure here, and the
        // length check on byte columns deals with it.
        const int rc = mysql_stmt_fetch(stmt);
        if (rc == MYSQL_NO_DATA) break;
        if (rc == 1) {
            error e = stmt_error(stmt);
            mysql_stmt_free_result(stmt);
            return fail(e);
        }
        std::vector<row::cell> cells(count);
        for (unsigned i = 0; i < count; ++i) {
            column_buffer& b = buffers[i];
            if (b.null) continue;  // monostate
            switch (b.type) {
            case column_buffer::kind::integer: cells[i] = b.i; break;
            case column_buffer::kind::single: cells[i] = b.f; break;
            case column_buffer::kind::real: cells[i] = b.d; break;
            case column_buffer::kind::bytes:
                // A 40-byte value is copied by its length, since the buffer may hold leftovers of
                // an earlier row. One of 300 bytes exceeds the 256 available and is read again
                // below.
                if (b.length <= b.bytes.size()) {
                    cells[i] = std::string(b.bytes.data(), b.length);
                    break;
                }
                {
                    std::string whole(b.length, '\0');
                    unsigned long got = 0;
                    MYSQL_BIND again{};
                    again.buffer_type = MYSQL_TYPE_STRING;
                    again.buffer = whole.data();
                    again.buffer_length = static_cast<unsigned long>(whole.size());
                    again.length = &got;
                    // Reads column i of the current row from offset 0 into the larger buffer, so
                    // it must happen before the next fetch.
                    if (mysql_stmt_fetch_column(stmt, &again, i, 0) != 0) {
                        error e = stmt_error(stmt);
                        mysql_stmt_free_result(stmt);
                        return fail(e);
                    }
                    whole.resize(std::min<std::size_t>(got, whole.size()));
                    cells[i] = std::move(whole);
                }
                break;
            }
        }
        out.rows.emplace_back(columns, std::move(cells));
    }
    out.affected_rows = out.rows.size();
    // Releases the rows but leaves the statement prepared for its next run.
    mysql_stmt_free_result(stmt);
    return out;
}

result<void> connection::command(std::string_view sql) {
    ensure_client_ready();
    executed_count.fetch_add(1, std::memory_order_relaxed);
    if (mysql_real_query(handle_, sql.data(), static_cast<unsigned long>(sql.size())) != 0) return handle_error();
    // Any result must be taken off the connection, or the next command would fail as out of sync.
    if (MYSQL_RES* res = mysql_store_result(handle_)) mysql_free_result(res);
    return {};
}

// With reconnect off, a dead link shows up as an error here, and handle_error can then mark the
// connection broken.
result<void> connection::ping() {
    ensure_client_ready();
    if (mysql_ping(handle_) != 0) return handle_error();
    return {};
}

}  // namespace models
