#pragma once
// The connection pool: at most `max_open` connections at once, at most
// `max_idle` kept between uses, no maximum lifetime. A borrower beyond the
// limit waits until a connection comes back. The lock guards only the
// bookkeeping; no lock is held while a statement runs or a connection opens.

#include "models/connection.hpp"
#include "models/error.hpp"

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace models {

struct pool_limits {
    std::size_t max_open = 100;
    std::size_t max_idle = 10;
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
    /// Closes the idle connections. Every lease must have been returned.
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
    void give_back(std::unique_ptr<connection> conn);

    const connect_options options_;
    const limits limits_;
    mutable std::mutex mutex_;
    std::condition_variable available_;
    std::vector<std::unique_ptr<connection>> idle_;  // back = most recently returned
    std::size_t open_ = 0;                           // idle + lent + being opened
};

/// The process-wide pool that table functions use; null until installed.
pool* current_pool() noexcept;

/// Makes `p` the process-wide pool. Start-up only: no statement may be
/// running, since a pool that is replaced is closed.
void install_pool(std::unique_ptr<pool> p);

}  // namespace models
