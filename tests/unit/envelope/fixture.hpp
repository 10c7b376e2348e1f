#pragma once
// A request context to write replies into, and readers for what was written.

#include "http/context.hpp"

#include <string>

namespace envelope_test {

inline http::context make_context() {
    http::request_type req{http::bhttp::verb::get, "/api/wallet/3", 11};
    return http::context(std::move(req), "127.0.0.1");
}

inline std::string content_type(const http::context& ctx) {
    return std::string(ctx.response()[http::bhttp::field::content_type]);
}

inline bool has_content_type(const http::context& ctx) {
    return ctx.response().find(http::bhttp::field::content_type) != ctx.response().end();
}

}  // namespace envelope_test
