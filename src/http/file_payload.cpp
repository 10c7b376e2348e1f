/*
 * Closes the file descriptor when the payload is destroyed and totals heads, file spans and tail.
 */
#include "http/file_payload.hpp"

#include <unistd.h>

namespace http {

file_payload::~file_payload() {
    if (fd_ >= 0) ::close(fd_);
}

std::uint64_t file_payload::size() const noexcept {
    std::uint64_t n = tail.size();
    for (auto const& p : parts) n += p.head.size() + p.length;
    return n;
}

}  // namespace http
