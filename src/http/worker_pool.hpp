#pragma once
// A fixed set of threads running queued jobs in arrival order. Chains that may
// block (database work) run here so the I/O threads stay free.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace http {

class worker_pool {
public:
    /// Starts `threads` threads (at least one).
    explicit worker_pool(std::size_t threads);
    /// stop().
    ~worker_pool();
    worker_pool(const worker_pool&) = delete;
    worker_pool& operator=(const worker_pool&) = delete;

    /// Queues `job`; it runs on one of the pool's threads. Jobs posted after
    /// stop() are dropped. An exception leaving a job is swallowed so the
    /// thread lives on; jobs are expected to handle their own.
    void post(std::function<void()> job);

    /// Lets running jobs finish, drops the ones still queued and joins the
    /// threads. Safe to call more than once and from any thread but a worker.
    void stop();

private:
    void work();

    std::mutex mutex_;
    std::mutex join_mutex_;  ///< stop() may race with itself (run() ending, a test's stop())
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace http
