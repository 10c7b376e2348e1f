#pragma once
// One connection to the server, with its own cache of server-side prepared
// statements, so a statement that ran before costs one round trip (execute).

#include "models/builder.hpp"
#include "models/error.hpp"
#include "models/row.hpp"

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct st_mysql;
struct st_mysql_stmt;

namespace models {

/// Where and as whom to connect.
struct connect_options {
    std::string host;   ///< name or address, without brackets
    unsigned port = 3306;
    std::string user;
    std::string password;
    std::string database;  ///< the default database

    /// "host:port" ("[v6]:port" for IPv6), for messages.
    std::string address() const;
};

/// Splits "host:port", "host" (port 3306), "[v6]:port" or "[v6]" (port 3306);
/// a bare IPv6 address takes port 3306; an empty host is 127.0.0.1. Only the
/// host and port of `out` are set.
result<void> parse_host(std::string_view text, connect_options& out);

/// What a statement gave back.
struct query_result {
    std::vector<row> rows;
    std::uint64_t affected_rows = 0;
    std::uint64_t insert_id = 0;
};

/// Statements sent (prepared executions and plain commands such as COMMIT)
/// and prepares, over all connections since the process started: lets tests
/// see what was sent.
struct statement_counts {
    std::uint64_t executed = 0;
    std::uint64_t prepared = 0;
};
statement_counts counters() noexcept;

class connection {
public:
    /// Connects over TCP with the character set utf8mb4 (4-byte characters
    /// such as emoji survive) and no automatic reconnect.
    static result<std::unique_ptr<connection>> open(const connect_options& options);

    ~connection();
    connection(const connection&) = delete;
    connection& operator=(const connection&) = delete;

    /// Prepares `st.sql` once per connection, then binds and executes it.
    /// Result columns are read as int64 (integers), float (FLOAT), double
    /// (DOUBLE, DECIMAL) or bytes (everything else); NULL stays NULL.
    result<query_result> run(const statement& st);

    /// Sends a statement without parameters as plain text (transaction control).
    result<void> command(std::string_view sql);

    result<void> ping();

    /// True once a call failed because the connection is unusable.
    bool broken() const noexcept { return broken_; }

    /// The server's id of this connection (for KILL and diagnostics).
    std::uint64_t server_id() const noexcept;

    std::size_t cached_statements() const noexcept { return cache_.size(); }

    /// Most distinct statements one connection keeps prepared; the least
    /// recently used one is closed beyond that (the server caps prepared
    /// statements for all connections together).
    static constexpr std::size_t max_cached_statements = 256;

private:
    explicit connection(st_mysql* handle) : handle_(handle) {}

    struct cached {
        st_mysql_stmt* stmt;
        std::list<std::string>::iterator position;
    };

    result<st_mysql_stmt*> prepared(const std::string& sql);
    void evict(const std::string& sql);
    error handle_error();
    error stmt_error(st_mysql_stmt* stmt);
    void note(const error& e);

    st_mysql* handle_;
    bool broken_ = false;
    std::list<std::string> recent_;  // front = most recently used
    std::unordered_map<std::string, cached> cache_;
};

}  // namespace models
