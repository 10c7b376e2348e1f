#pragma once
// One request on its way through a stage chain, and the reply it builds.
//
// Everything above src/http sees requests and replies only through this type:
// no sockets, no Asio. A stage is a plain function of a context.

#include <boost/beast/http.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace http {

namespace bhttp = boost::beast::http;
using request_type = bhttp::request<bhttp::string_body>;
using response_type = bhttp::response<bhttp::string_body>;

class context;
struct file_payload;  // http/file_payload.hpp

/// A stage of a route's chain (request logger, crash guard, access check, handler).
/// A stage that wants the rest of the chain to run inside it calls ctx.next();
/// a stage that returns without calling next() lets the chain go on by itself
/// unless it called ctx.abort().
using stage = std::function<void(context&)>;

/// Route parameters: ":id" and "*filepath" values by name, in pattern order.
using params_type = std::vector<std::pair<std::string, std::string>>;

class context {
public:
    /// Builds a context for one request. `peer` is the host part of the
    /// connection's remote address. Tests build contexts this way too.
    context(request_type request, std::string peer);

    // ---- request ---------------------------------------------------------

    const request_type& request() const noexcept { return request_; }
    /// The method as sent ("GET", "POST", ...).
    std::string_view method() const noexcept;
    /// The decoded request path as it was received (before cleaning).
    const std::string& path() const noexcept { return path_; }
    /// The raw query after "?", undecoded; empty when there is none.
    const std::string& raw_query() const noexcept { return raw_query_; }
    /// True when the request target carried a "?".
    bool has_query() const noexcept { return has_query_; }
    /// Value of the first header field called `name` (any letter case); empty when absent.
    std::string_view header(std::string_view name) const noexcept;
    /// A route parameter (":id" gives "id"); empty when absent.
    std::string_view param(std::string_view name) const noexcept;
    /// First occurrence of `key` in the query: pairs split at '&' or ';',
    /// percent escapes decoded, '+' read as a blank. nullopt when the key is absent
    /// (a key present with an empty value gives an empty string).
    std::optional<std::string> query(std::string_view key) const;
    /// The request body as received.
    std::string_view body() const noexcept { return request_.body(); }
    /// Host part of the connection's remote address.
    const std::string& peer() const noexcept { return peer_; }
    /// Client address for the request log: first X-Forwarded-For entry (trimmed),
    /// else X-Real-Ip, else the peer.
    std::string client_ip() const;

    // ---- chain -----------------------------------------------------------

    /// Runs the stages after the current one.
    void next();
    /// Stops the chain: no further stage runs once the current one returns.
    void abort() noexcept { index_ = stages_.size(); }
    bool aborted() const noexcept { return index_ >= stages_.size(); }

    // ---- reply -----------------------------------------------------------

    /// Sets the whole reply: status, Content-Type (none when empty) and body.
    void reply(unsigned status, std::string_view content_type, std::string body);
    /// The reply under construction; status 200 and no body until a stage sets one.
    response_type& response() noexcept { return response_; }
    const response_type& response() const noexcept { return response_; }
    unsigned status() const noexcept { return response_.result_int(); }
    /// True once a stage has set a reply.
    bool written() const noexcept { return written_; }
    void mark_written() noexcept { written_ = true; }

    /// Sets a reply whose body is streamed from an open file while it is sent, so
    /// large files are never held in memory. Headers other than the length (for
    /// example Content-Type) are set on response() as usual; its body is cleared.
    void reply_file(unsigned status, std::shared_ptr<file_payload> payload);
    /// The streamed body set by reply_file(); null for an ordinary reply.
    const std::shared_ptr<file_payload>& file() const noexcept { return file_; }

    /// Asks the server to close the connection without sending anything, for a
    /// connection already known to be broken.
    void drop_connection() noexcept { dropped_ = true; }
    bool dropped() const noexcept { return dropped_; }

    /// Errors recorded on the request; the request log prints them after its line.
    void record_error(std::string text) { errors_.push_back(std::move(text)); }
    const std::vector<std::string>& errors() const noexcept { return errors_; }

    // ---- used by the router ----------------------------------------------

    void set_params(params_type params) { params_ = std::move(params); }
    const params_type& params() const noexcept { return params_; }
    /// Installs the chain and runs it from its first stage.
    void run(std::vector<stage> const& stages);

private:
    request_type request_;
    std::string peer_;
    std::string path_;
    std::string raw_query_;
    bool has_query_ = false;
    params_type params_;
    response_type response_;
    bool written_ = false;
    bool dropped_ = false;
    std::shared_ptr<file_payload> file_;
    std::vector<std::string> errors_;
    std::vector<stage> stages_;
    std::size_t index_ = 0;
};

}  // namespace http
