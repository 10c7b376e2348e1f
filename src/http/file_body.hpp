#pragma once
// Beast body type that streams a file_payload in bounded chunks. Used by the
// server only.

#include "http/file_payload.hpp"

#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/optional.hpp>

#include <array>
#include <memory>
#include <utility>

namespace http {

struct file_body {
    using value_type = std::shared_ptr<file_payload>;

    static std::uint64_t size(const value_type& v) noexcept { return v ? v->size() : 0; }

    class writer {
    public:
        using const_buffers_type = boost::asio::const_buffer;

        template <bool isRequest, class Fields>
        writer(boost::beast::http::header<isRequest, Fields> const&, value_type const& body)
            : body_(body) {}

        void init(boost::beast::error_code& ec) { ec = {}; }

        /// Next piece of the body; reads at most one chunk of the file at a time.
        boost::optional<std::pair<const_buffers_type, bool>> get(boost::beast::error_code& ec);

    private:
        value_type const& body_;
        std::size_t part_ = 0;
        bool head_sent_ = false;
        std::uint64_t done_ = 0;  ///< bytes of the current part's file span already sent
        bool tail_sent_ = false;
        std::array<char, 65536> buf_{};
    };
};

}  // namespace http
