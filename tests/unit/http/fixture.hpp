#pragma once
// Building requests for in-process runs of a router or a stage.

#include "http/context.hpp"
#include "http/file_payload.hpp"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <unistd.h>

namespace http_test {

using header_list = std::vector<std::pair<std::string, std::string>>;

inline http::context make_ctx(std::string_view method, std::string_view target,
                              header_list const& headers = {}) {
    http::request_type req;
    req.method_string(method);
    req.target(target);
    req.version(11);
    for (auto const& [name, value] : headers) req.insert(name, value);
    return http::context(std::move(req), "10.0.0.7");
}

/// The bytes a reply puts on the wire after its header: the string body, or
/// the streamed file payload read back part by part.
inline std::string wire_body(const http::context& ctx) {
    auto const& file = ctx.file();
    if (!file) return ctx.response().body();
    std::string out;
    for (auto const& p : file->parts) {
        out += p.head;
        std::string chunk(p.length, '\0');
        auto n = ::pread(file->fd(), chunk.data(), chunk.size(), static_cast<off_t>(p.offset));
        chunk.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
        out += chunk;
    }
    out += file->tail;
    return out;
}

inline std::string header_of(const http::context& ctx, http::bhttp::field f) {
    auto it = ctx.response().find(f);
    return it == ctx.response().end() ? std::string{} : std::string(it->value());
}

inline bool has_header(const http::context& ctx, http::bhttp::field f) {
    return ctx.response().find(f) != ctx.response().end();
}

}  // namespace http_test
