/*
 * Runs a private redis-server process for tests and talks to it through hiredis. The constructor
 * finds the binary, makes a temporary directory, picks a port, forks the server and polls until an
 * admin connection answers; when the start fails, failure_ says why. stop() undoes whatever was
 * reached, guided by admin_, pid_ and dir_, so it also fits a half-finished start. Replies from
 * run() free themselves, while connections are raw pointers that need redisFree.
 */
#include "redis_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace gredis_test {

namespace {

std::string read_all(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Dials the server and, with a password, authenticates; null when it does not
// answer PING (yet).
redisContext* connect_admin(std::uint16_t port, const std::string& password) {
    const timeval tv{1, 0};
    redisContext* ctx = redisConnectWithTimeout("127.0.0.1", port, tv);
    if (ctx == nullptr) return nullptr;
    bool answered = ctx->err == 0;
    // AUTH has to come before PING: a server with requirepass answers PING with an error until the
    // client has logged in.
    if (answered && !password.empty()) {
        const reply_ptr r = run(ctx, {"AUTH", password});
        answered = r && r->type != REDIS_REPLY_ERROR;
    }
    if (answered) {
        const reply_ptr r = run(ctx, {"PING"});
        answered = r && r->type == REDIS_REPLY_STATUS;
    }
    // hiredis can hand back a context even when connecting failed, with err set, so it is freed
    // here before the next attempt.
    if (!answered) {
        redisFree(ctx);
        return nullptr;
    }
    return ctx;
}

}  // namespace

std::optional<std::string> redis_server_binary() {
    std::string dirs = "/usr/bin:/usr/sbin";
    if (const char* path = std::getenv("PATH")) dirs = std::string(path) + ":" + dirs;
    std::istringstream in(dirs);
    for (std::string dir; std::getline(in, dir, ':');) {
        if (dir.empty()) continue;
        const std::string candidate = dir + "/redis-server";
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

std::uint16_t free_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    std::uint16_t port = 0;
    // Binding port 0 lets the kernel choose a free port, and getsockname reads back which one.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
        port = ntohs(addr.sin_port);
    }
    ::close(fd);
    return port;
}

std::string loopback(std::uint16_t port) { return "127.0.0.1:" + std::to_string(port); }

reply_ptr run(redisContext* ctx, std::initializer_list<std::string_view> args) {
    // Points into the caller's strings, which need no terminating NUL because lens carries each
    // length.
    std::vector<const char*> argv;
    std::vector<std::size_t> lens;
    for (const std::string_view a : args) {
        argv.push_back(a.data());
        lens.push_back(a.size());
    }
    void* r = redisCommandArgv(ctx, static_cast<int>(argv.size()), argv.data(), lens.data());
    return reply_ptr(static_cast<redisReply*>(r));
}

long long client_id(redisContext* ctx) {
    const reply_ptr r = run(ctx, {"CLIENT", "ID"});
    if (!r || r->type != REDIS_REPLY_INTEGER) return -1;
    return r->integer;
}

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Tested before the clock, so the condition is tried at least once even with a limit of
        // zero.
        if (done()) return true;
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

redis_server::redis_server(std::string password) : password_(std::move(password)) {
    const auto binary = redis_server_binary();
    if (!binary) {
        failure_ = "redis-server is not installed";
        return;
    }
    std::string templ = (std::filesystem::temp_directory_path() / "korrin-redis-XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) {
        failure_ = "cannot make a temporary directory";
        return;
    }
    // Set only once mkdtemp has filled in the X's, so after an earlier failure dir_ is empty and
    // stop() deletes nothing.
    dir_ = templ;
    port_ = free_port();
    const std::string port_text = std::to_string(port_);
    const std::string dir_text = dir_.string();
    const std::string log = (dir_ / "server.log").string();

    // The empty value after --save turns snapshots off. With --daemonize no the server stays the
    // forked child itself, so pid_ is the process to signal and reap.
    std::vector<std::string> args = {*binary,    "--port",       port_text, "--bind",
                                     "127.0.0.1", "--save",       "",        "--appendonly",
                                     "no",        "--dir",        dir_text,  "--daemonize",
                                     "no"};
    if (!password_.empty()) {
        args.push_back("--requirepass");
        args.push_back(password_);
    }
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_ = ::fork();
    if (pid_ < 0) {
        failure_ = "fork failed";
        return;
    }
    // The child sends its output to the log, then becomes the server. execv returns only on
    // failure; _exit then skips the test program's exit handlers.
    if (pid_ == 0) {
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) {
            ::dup2(fd, STDOUT_FILENO);
            ::dup2(fd, STDERR_FILENO);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }

    const bool up = eventually(
        [&] {
            int status = 0;
            // An early exit, such as 127 after a failed execv, ends the polling at once instead of
            // using up the 15 seconds.
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;  // it has exited: nothing left to kill
                return true;
            }
            admin_ = connect_admin(port_, password_);
            return admin_ != nullptr;
        },
        std::chrono::seconds(15));
    // An early exit also makes up true, so admin_ is what tells a running server from a dead one.
    if (!up || admin_ == nullptr) {
        failure_ = "redis-server did not answer on " + host() + ":\n" + read_all(log);
        return;
    }
    admin_id_ = client_id(admin_);
}

redis_server::~redis_server() { stop(); }

void redis_server::stop() noexcept {
    if (admin_ != nullptr) redisFree(admin_);
    admin_ = nullptr;
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        // The call that detects the exit also reaps the child. If the default ten seconds run out,
        // SIGKILL follows and the wait then blocks.
        const bool gone = eventually([&] {
            int status = 0;
            return ::waitpid(pid_, &status, WNOHANG) == pid_;
        });
        if (!gone) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        pid_ = -1;
    }
    if (!dir_.empty()) {
        // With an error_code, filesystem errors are not thrown; an exception leaving this noexcept
        // function would end the program.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
}

std::vector<long long> redis_server::client_ids() {
    std::vector<long long> ids;
    const reply_ptr r = admin({"CLIENT", "LIST"});
    if (!r || r->type != REDIS_REPLY_STRING) return ids;
    std::istringstream lines(std::string(r->str, r->len));
    for (std::string line; std::getline(lines, line);) {
        // Each line begins "id=N addr=..."
        if (line.rfind("id=", 0) != 0) continue;
        // atoll stops at the first non-digit, so "id=7 addr=..." gives 7.
        const long long id = std::atoll(line.c_str() + 3);
        if (id != admin_id_) ids.push_back(id);
    }
    return ids;
}

reply_ptr redis_server::admin(std::initializer_list<std::string_view> args) {
    if (admin_ == nullptr) return nullptr;
    return run(admin_, args);
}

}  // namespace gredis_test
