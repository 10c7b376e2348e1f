#pragma once
// A reply body read from an open file while it is being sent.

#include <cstdint>
#include <string>
#include <vector>

namespace http {

/// The body of a file reply: for each part, `head` is sent first, then `length`
/// bytes of the file starting at `offset`; `tail` is sent last. One part with an
/// empty head is a whole file or a single range; several parts with MIME heads
/// make a multipart/byteranges body.
struct file_payload {
    struct part {
        std::string head;
        std::uint64_t offset = 0;
        std::uint64_t length = 0;
    };

    /// Takes ownership of the open descriptor `fd`; it is closed with the payload.
    explicit file_payload(int fd) noexcept : fd_(fd) {}
    ~file_payload();
    file_payload(const file_payload&) = delete;
    file_payload& operator=(const file_payload&) = delete;

    int fd() const noexcept { return fd_; }
    /// Bytes the body will have on the wire.
    std::uint64_t size() const noexcept;

    std::vector<part> parts;
    std::string tail;

private:
    int fd_;
};

}  // namespace http
