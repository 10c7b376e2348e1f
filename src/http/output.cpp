/*
 * Sends text straight to the standard descriptors, with no buffer that would need flushing.
 */
#include "http/output.hpp"

#include <cerrno>

#include <unistd.h>

namespace http {

namespace {

void write_all(int fd, std::string_view text) noexcept {
    while (!text.empty()) {
        ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // nowhere to report a failing standard stream
        // A write may take only part of the text, so the loop goes on with the rest.
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace

void write_stdout(std::string_view text) noexcept { write_all(STDOUT_FILENO, text); }

void write_stderr(std::string_view text) noexcept { write_all(STDERR_FILENO, text); }

}  // namespace http
