#pragma once
// The HTTP/1.1 server: accepts connections, reads requests, runs each one
// through the router and writes the replies back in request order.
//
// Sockets are served by a few I/O threads. A route marked for offload runs its
// chain on a worker pool, so blocking work (database calls) never holds up the
// I/O threads that answer static files, redirects and 404s.

#include "http/router.hpp"

#include <boost/system/result.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace http {

struct server_options {
    std::string address;                 ///< listening address; empty means every interface
    std::uint16_t port = 8000;           ///< 0 picks a free port (tests)
    std::int64_t read_timeout_ns = 0;    ///< time to read one whole request; 0 means none
    std::int64_t write_timeout_ns = 0;   ///< time to write one whole reply; 0 means none
    std::size_t header_limit = 1 << 20;  ///< larger request headers are answered 431
    std::size_t io_threads = 0;          ///< 0 means one per core (at least 2)
    std::size_t workers = 100;           ///< threads of the worker pool
};

class server {
public:
    server(router r, server_options options);
    ~server();
    server(const server&) = delete;
    server& operator=(const server&) = delete;

    /// Binds and listens; the error names why (address in use, ...).
    boost::system::result<void> listen();
    /// The bound port (after listen()).
    std::uint16_t port() const noexcept;
    /// Serves until stop() is called; the I/O and worker threads are joined on return.
    void run();
    /// Makes run() return (tests and benchmarks; the service itself is ended by a signal).
    void stop();

private:
    struct impl;
    std::unique_ptr<impl> impl_;
};

}  // namespace http
