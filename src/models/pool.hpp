#pragma once
// The connection pool: at most `max_open` connections at once, at most
// `max_idle` kept between bursts, no maximum lifetime. A borrower beyond the
// limit waits until a connection comes back. The lock guards only the
// bookkeeping; no lock is held while a statement runs or a connection opens.
//
// Every statement borrows a connection and gives it back, so under steady load
// the number lent swings up and down by far more than `max_idle`. Closing each
// connection returned beyond the idle limit at once would open a new one (TCP,
// login, prepares) moments later; instead the ones beyond the limit are closed
// only when they have gone unused for `idle_grace`, by a thread of the pool.

#include "models/connection.hpp"
#include "models/error.hpp"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace models {

struct pool_limits {
    std::size_t max_open = 100;
    std::size_t max_idle = 10;
    /// How long a connection beyond `max_idle` may stay idle before it is
    /// closed; zero closes it as soon as it is given back.
    std::chrono::milliseconds idle_grace{1000};
};

class pool {
public:
    using limits = pool_limits;

    /// A borrowed connection; goes back to the pool when destroyed (or is
    /// closed when it broke or the idle list is full).
    class lease {
    public:
        lease() = default;
        lease(lease&& other) noexcept;
        lease& operator=(lease&& other) noexcept;
        ~lease();

        connection& operator*() const noexcept { return *conn_; }
        connection* operator->() const noexcept { return conn_.get(); }

        /// Returns the connection now rather than at destruction.
        void reset();

    private:
        friend class pool;
        lease(pool* owner, std::unique_ptr<connection> conn) : owner_(owner), conn_(std::move(conn)) {}

        pool* owner_ = nullptr;
        std::unique_ptr<connection> conn_;
    };

    explicit pool(connect_options options, limits l = {});
    /// Stops the pool's thread and closes the idle connections. Every lease
    /// must have been returned.
    ~pool();
    pool(const pool&) = delete;
    pool& operator=(const pool&) = delete;

    /// An idle connection, or a new one while fewer than max_open are open,
    /// or waits for one to come back. With `fresh` it never reuses an idle
    /// connection (used to retry after a broken one: the others may be as
    /// stale); an idle one is closed to make room when the pool is full.
    result<lease> acquire(bool fresh = false);

    std::size_t open_count() const;
    std::size_t idle_count() const;
    const limits& limit() const noexcept { return limits_; }
    const connect_options& options() const noexcept { return options_; }

private:
    using clock = std::chrono::steady_clock;

    struct idle_connection {
        std::unique_ptr<connection> conn;
        clock::time_point returned;
    };

    void give_back(std::unique_ptr<connection> conn);
    /// The pool's thread: closes the connections beyond `max_idle` that have
    /// been idle for `idle_grace`.
    void trim_idle();

    const connect_options options_;
    const limits limits_;
    mutable std::mutex mutex_;
    std::condition_variable available_;
    std::condition_variable trim_wake_;  // more idle than max_idle, or stopping
    std::vector<idle_connection> idle_;  // back = most recently returned
    std::size_t open_ = 0;               // idle + lent + being opened
    bool stopping_ = false;
    std::thread trimmer_;  // last: started once everything above is set up
};

/// The process-wide pool that table functions use; null until installed.
pool* current_pool() noexcept;

/// Makes `p` the process-wide pool. Start-up only: no statement may be
/// running, since a pool that is replaced is closed.
void install_pool(std::unique_ptr<pool> p);

}  // namespace models
