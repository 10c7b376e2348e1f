#pragma once
// The Redis connection pool. Connections are made lazily, on a borrow that
// finds no idle one; building the pool contacts no server.

#include <boost/system/result.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct redisContext;

namespace gredis {

/// How the pool dials and how many connections it keeps.
struct options {
    std::string host;                          ///< "host:port"; "[v6addr]:port" for IPv6
    std::string password;                      ///< sent with AUTH when not empty
    std::int64_t max_idle = 0;                 ///< idle connections kept; 0 or less keeps none
    std::int64_t max_active = 0;               ///< open connections at most; 0 or less: no limit
    std::chrono::nanoseconds idle_timeout{0};  ///< idle longer than this: closed; 0 or less: never
};

namespace detail {
struct pool_state;
}

/// A borrowed connection. It goes back to its pool when destroyed or reset,
/// and is closed instead when discarded, when its context reports an error,
/// or when the pool has gone.
class conn {
public:
    conn() noexcept = default;
    conn(conn&& other) noexcept;
    conn& operator=(conn&& other) noexcept;
    conn(const conn&) = delete;
    conn& operator=(const conn&) = delete;
    ~conn();

    /// The hiredis context, or nullptr for an empty handle.
    redisContext* get() const noexcept { return ctx_; }
    explicit operator bool() const noexcept { return ctx_ != nullptr; }

    /// Marks the connection as unusable so that giving it back closes it.
    void discard() noexcept { broken_ = true; }

    /// Gives the connection back now; the handle is empty afterwards.
    void reset() noexcept;

private:
    friend class pool;
    conn(std::shared_ptr<detail::pool_state> owner, redisContext* ctx) noexcept;

    std::shared_ptr<detail::pool_state> owner_;
    redisContext* ctx_ = nullptr;
    bool broken_ = false;
};

/// A borrow's connection or the error text, such as
/// "dial tcp 127.0.0.1:6379: connection refused". Read with `*r` and `r.error()`.
using conn_result = boost::system::result<conn, std::string>;

/// A pool of connections, safe for use from many threads at once.
class pool {
public:
    explicit pool(options opts);
    pool(const pool&) = delete;
    pool& operator=(const pool&) = delete;
    /// Closes the idle connections; borrowed ones are closed when given back.
    ~pool();

    /// Borrows a connection: the most recently returned idle one that still
    /// answers PING (idle ones past idle_timeout and ones that fail PING are
    /// closed), else a new one (TCP to host, then AUTH when a password is set).
    /// Fails at once, without waiting, when max_active connections are open.
    conn_result get();

    /// Open connections, idle and borrowed.
    std::size_t active_count() const;
    /// Idle connections held.
    std::size_t idle_count() const;

private:
    std::shared_ptr<detail::pool_state> state_;
};

/// The process-wide pool, built by Setup; null before.
extern std::unique_ptr<pool> RedisConn;

/// Builds RedisConn from RedisSetting (Host, Password, MaxIdle, MaxActive,
/// IdleTimeout). Opens no connection and cannot fail. Called once at start-up.
void Setup();

}  // namespace gredis
