/*
 * Worker threads sleep on one condition variable and take jobs from the front of a shared deque.
 * One mutex guards the deque and the stop flag; it is released before a job runs, so a job may
 * post more work. Stopping sets the flag, empties the queue, then joins.
 */
#include "http/worker_pool.hpp"

#include <algorithm>
#include <utility>

namespace http {

worker_pool::worker_pool(std::size_t threads) {
    threads = std::max<std::size_t>(threads, 1);
    threads_.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

worker_pool::~worker_pool() {
    stop();
}

void worker_pool::post(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void worker_pool::stop() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        dropped.swap(jobs_);
    }
    // Waking just one idle worker would leave the others asleep and the joins below waiting
    // forever.
    wake_.notify_all();
    std::lock_guard join_lock(join_mutex_);
    for (auto& t : threads_) {
        if (t.joinable()) t.join();
    }
    // `dropped` goes out of scope here, outside the lock: a job's captures may
    // own objects whose destructors post further work.
}

void worker_pool::work() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        try {
            job();
        } catch (...) {
        }
    }
}

}  // namespace http
