/*
 * Lends connections through leases and takes them back when a lease is reset or destroyed. A
 * connection moves from the idle list to a lease and back, and open_ counts it the whole time,
 * from before it is opened until it is given up. One mutex guards the list, the count and the stop
 * flag, while opening and closing connections happen outside it. A background thread closes the
 * surplus once it has aged.
 */
#include "models/pool.hpp"

#include <iterator>
#include <utility>

namespace models {

namespace {
std::unique_ptr<pool> current;
}  // namespace

pool* current_pool() noexcept {
    return current.get();
}

void install_pool(std::unique_ptr<pool> p) {
    // The assignment destroys the pool held before, which joins its thread, so its leases must be
    // back by then.
    current = std::move(p);
}

pool::lease::lease(lease&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)), conn_(std::move(other.conn_)) {}

pool::lease& pool::lease::operator=(lease&& other) noexcept {
    if (this != &other) {
        // Without this, the connection held so far would be destroyed while open_ still counted
        // it.
        reset();
        owner_ = std::exchange(other.owner_, nullptr);
        conn_ = std::move(other.conn_);
    }
    return *this;
}

pool::lease::~lease() {
    reset();
}

void pool::lease::reset() {
    if (owner_ != nullptr && conn_) owner_->give_back(std::move(conn_));
    owner_ = nullptr;
    conn_.reset();
}

pool::pool(connect_options options, limits l) : options_(std::move(options)), limits_(l) {
    if (limits_.idle_grace.count() > 0) trimmer_ = std::thread([this] { trim_idle(); });
}

pool::~pool() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex so the thread cannot check the flag, miss the wake-up and then sleep
        // on.
        stopping_ = true;
    }
    trim_wake_.notify_all();
    if (trimmer_.joinable()) trimmer_.join();
    std::vector<idle_connection> closing;
    {
        std::lock_guard lock(mutex_);
        closing.swap(idle_);
        open_ -= closing.size();
    }
}

void pool::trim_idle() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (idle_.size() <= limits_.max_idle) {
            trim_wake_.wait(lock);
            continue;
        }
        // The front holds the connections given back longest ago.
        const auto now = clock::now();
        std::vector<idle_connection> closing;
        std::size_t expired = 0;
        // The list is ordered by return time, so the scan stops at the first one young enough.
        // With max_idle 10, a grace of 1000 ms and 13 idle, of which the oldest came back 1200,
        // 1100 and 400 ms ago, expired ends at 2.
        while (idle_.size() - expired > limits_.max_idle &&
               now - idle_[expired].returned >= limits_.idle_grace) {
            ++expired;
        }
        if (expired == 0) {
            // Sleeps until the oldest one is due; an early wake-up is harmless because the loop
            // checks everything again.
            trim_wake_.wait_until(lock, idle_.front().returned + limits_.idle_grace);
            continue;
        }
        closing.assign(std::make_move_iterator(idle_.begin()),
                       std::make_move_iterator(idle_.begin() + static_cast<std::ptrdiff_t>(expired)));
        idle_.erase(idle_.begin(), idle_.begin() + static_cast<std::ptrdiff_t>(expired));
        open_ -= expired;
        lock.unlock();
        available_.notify_all();  // room to open new ones for borrowers waiting on a full pool
        closing.clear();          // says goodbye to the server outside the lock
        lock.lock();
    }
}

result<pool::lease> pool::acquire(bool fresh) {
    std::unique_ptr<connection> stale;  // closed outside the lock
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (!fresh && !idle_.empty()) {
                // Taking the most recently returned one lets the surplus at the front grow old
                // enough to be closed.
                auto conn = std::move(idle_.back().conn);
                idle_.pop_back();
                return lease(this, std::move(conn));
            }
            if (open_ < limits_.max_open) {
                ++open_;  // reserve the slot, then connect without the lock
                break;
            }
            if (fresh && !idle_.empty()) {
                // open_ stays as it is, since the slot passes from the closed connection to the
                // new one.
                stale = std::move(idle_.back().conn);
                idle_.pop_back();
                break;  // its slot becomes the new connection's
            }
            // Waiting releases the mutex; the loop then starts over because another borrower may
            // have taken the connection first.
            available_.wait(lock);
        }
    }
    stale.reset();

    auto opened = connection::open(options_);
    if (!opened) {
        {
            std::lock_guard lock(mutex_);
            // The reserved slot is released on failure, and one waiter is woken to use it.
            --open_;
        }
        available_.notify_one();
        return opened.error();
    }
    return lease(this, std::move(*opened));
}

void pool::give_back(std::unique_ptr<connection> conn) {
    std::unique_ptr<connection> closing;
    bool over_limit = false;
    {
        std::lock_guard lock(mutex_);
        const bool keep_beyond_limit = limits_.idle_grace.count() > 0;
        if (conn->broken() || (idle_.size() >= limits_.max_idle && !keep_beyond_limit)) {
            closing = std::move(conn);
            --open_;
        } else {
            idle_.push_back({std::move(conn), clock::now()});
            // True only on crossing the limit, for example from 10 to 11 idle. Beyond that the
            // thread is already timing the oldest one.
            over_limit = idle_.size() == limits_.max_idle + 1;
        }
    }
    available_.notify_one();
    if (over_limit) trim_wake_.notify_one();
    // `closing` says goodbye to the server here, outside the lock.
}

std::size_t pool::open_count() const {
    std::lock_guard lock(mutex_);
    return open_;
}

std::size_t pool::idle_count() const {
    std::lock_guard lock(mutex_);
    return idle_.size();
}

}  // namespace models
