#pragma once
// A private redis-server for the pool's tests: loopback only, a free port, a
// temporary directory, no persistence. Started by the constructor, killed by
// its pid in the destructor.

#include <hiredis/hiredis.h>

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gredis_test {

/// The redis-server program found on PATH (or in /usr/bin, /usr/sbin), if any.
std::optional<std::string> redis_server_binary();

/// A TCP port on 127.0.0.1 that nothing listened on a moment ago.
std::uint16_t free_port();

/// "host:port" for 127.0.0.1 and `port`.
std::string loopback(std::uint16_t port);

struct reply_deleter {
    void operator()(redisReply* r) const noexcept { freeReplyObject(r); }
};
using reply_ptr = std::unique_ptr<redisReply, reply_deleter>;

/// Sends one command with each argument as its own bulk string; null on an I/O error.
reply_ptr run(redisContext* ctx, std::initializer_list<std::string_view> args);

/// The server-side id of the connection (CLIENT ID), or -1 when the command fails.
long long client_id(redisContext* ctx);

/// Polls `done` every few milliseconds until it holds or `limit` has passed;
/// for server-side effects of a client's close, which land asynchronously.
bool eventually(const std::function<bool()>& done,
                std::chrono::milliseconds limit = std::chrono::seconds(10));

class redis_server {
public:
    /// Starts the server (with requirepass when `password` is not empty) and
    /// waits until it answers; check ok() afterwards.
    explicit redis_server(std::string password = "");
    redis_server(const redis_server&) = delete;
    redis_server& operator=(const redis_server&) = delete;
    ~redis_server();

    bool ok() const { return failure_.empty(); }
    /// Why starting failed, with the server's own output.
    const std::string& failure() const { return failure_; }
    std::uint16_t port() const { return port_; }
    std::string host() const { return loopback(port_); }

    /// Ids of the server's client connections other than the test's own
    /// admin connection.
    std::vector<long long> client_ids();
    /// Runs an admin command such as CLIENT KILL on the test's own connection.
    reply_ptr admin(std::initializer_list<std::string_view> args);

private:
    void stop() noexcept;

    std::string password_;
    std::filesystem::path dir_;
    std::uint16_t port_ = 0;
    pid_t pid_ = -1;
    redisContext* admin_ = nullptr;
    long long admin_id_ = -1;
    std::string failure_;
};

}  // namespace gredis_test
