#include "stdlog/stdlog.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include <unistd.h>

namespace stdlog {

namespace {

std::mutex& write_mutex() {
    static std::mutex m;
    return m;
}

// A short write to a pipe can happen; the lock keeps the rest of the line from
// being overtaken by another thread's line.
void write_all(int fd, std::string_view data) {
    std::lock_guard lock(write_mutex());
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace

std::string prefix(std::chrono::system_clock::time_point t) {
    const std::time_t secs = std::chrono::system_clock::to_time_t(t);
    std::tm local{};
    localtime_r(&secs, &local);
    char buf[32];
    const std::size_t n = std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S ", &local);
    return std::string(buf, n);
}

void print(std::string_view line) {
    std::string out = prefix(std::chrono::system_clock::now());
    out.append(line);
    if (out.back() != '\n') out.push_back('\n');
    write_all(STDERR_FILENO, out);
}

void fatal(std::string_view line) {
    print(line);
    std::exit(1);
}

}  // namespace stdlog
