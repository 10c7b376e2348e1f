#include "models/pool.hpp"

#include <utility>

namespace models {

namespace {
std::unique_ptr<pool> current;
}  // namespace

pool* current_pool() noexcept {
    return current.get();
}

void install_pool(std::unique_ptr<pool> p) {
    current = std::move(p);
}

pool::lease::lease(lease&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)), conn_(std::move(other.conn_)) {}

pool::lease& pool::lease::operator=(lease&& other) noexcept {
    if (this != &other) {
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

pool::pool(connect_options options, limits l) : options_(std::move(options)), limits_(l) {}

pool::~pool() {
    std::vector<std::unique_ptr<connection>> closing;
    {
        std::lock_guard lock(mutex_);
        closing.swap(idle_);
        open_ -= closing.size();
    }
}

result<pool::lease> pool::acquire(bool fresh) {
    std::unique_ptr<connection> stale;  // closed outside the lock
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (!fresh && !idle_.empty()) {
                auto conn = std::move(idle_.back());
                idle_.pop_back();
                return lease(this, std::move(conn));
            }
            if (open_ < limits_.max_open) {
                ++open_;  // reserve the slot, then connect without the lock
                break;
            }
            if (fresh && !idle_.empty()) {
                stale = std::move(idle_.back());
                idle_.pop_back();
                break;  // its slot becomes the new connection's
            }
            available_.wait(lock);
        }
    }
    stale.reset();

    auto opened = connection::open(options_);
    if (!opened) {
        {
            std::lock_guard lock(mutex_);
            --open_;
        }
        available_.notify_one();
        return opened.error();
    }
    return lease(this, std::move(*opened));
}

void pool::give_back(std::unique_ptr<connection> conn) {
    std::unique_ptr<connection> closing;
    {
        std::lock_guard lock(mutex_);
        if (conn->broken() || idle_.size() >= limits_.max_idle) {
            closing = std::move(conn);
            --open_;
        } else {
            idle_.push_back(std::move(conn));
        }
    }
    available_.notify_one();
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
