/*
 * Feeds a file-backed body to Beast's serializer one buffer per call: for each part its head text,
 * then its byte range of the file, and finally the tail. Progress lives in the writer's members,
 * so each call resumes where the last one stopped.
 */
#include "http/file_body.hpp"

#include <boost/beast/core/error.hpp>

#include <algorithm>
#include <cerrno>

#include <unistd.h>

namespace http {

boost::optional<std::pair<file_body::writer::const_buffers_type, bool>> file_body::writer::get(
    boost::beast::error_code& ec) {
    ec = {};
    if (!body_) return boost::none;
    auto const& parts = body_->parts;
    while (part_ < parts.size()) {
        auto const& p = parts[part_];
        if (!head_sent_) {
            head_sent_ = true;
            if (!p.head.empty()) return {{boost::asio::buffer(p.head), true}};
        }
        if (done_ < p.length) {
            // With a buffer of 4096 bytes and a length of 10000, full reads would ask for 4096,
            // 4096 and 1808.
            std::size_t want = static_cast<std::size_t>(
                std::min<std::uint64_t>(buf_.size(), p.length - done_));
            ssize_t n = 0;
            do {
                // pread takes an explicit offset and leaves the descriptor's own position
                // unchanged.
                n = ::pread(body_->fd(), buf_.data(), want, static_cast<off_t>(p.offset + done_));
            } while (n < 0 && errno == EINTR);
            if (n < 0) {
                ec = boost::beast::error_code(errno, boost::system::system_category());
                return boost::none;
            }
            if (n == 0) {
                // The file shrank under us: the promised length can no longer be met.
                ec = boost::asio::error::eof;
                return boost::none;
            }
            done_ += static_cast<std::uint64_t>(n);
            // The data sits in buf_, which the next read overwrites, so it must be sent before
            // get() is called again.
            return {{boost::asio::buffer(buf_.data(), static_cast<std::size_t>(n)), true}};
        }
        ++part_;
        head_sent_ = false;
        done_ = 0;
    }
    if (!tail_sent_) {
        tail_sent_ = true;
        if (!body_->tail.empty()) return {{boost::asio::buffer(body_->tail), false}};
    }
    return boost::none;
}

}  // namespace http
