#include "http/server.hpp"

#include "http/file_body.hpp"
#include "http/output.hpp"
#include "http/worker_pool.hpp"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core/bind_handler.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <exception>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace http {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

/// Request bodies above this are answered 413: every body the service reads
/// is a small JSON document or form.
constexpr std::uint64_t kBodyLimit = 8u << 20;

/// How long a closing connection is read (and the bytes thrown away) after the
/// last reply, so that unread request bytes do not turn the close into a reset
/// that could destroy the reply before the client has read it.
/// Bytes asked of the socket per read.
constexpr std::size_t kReadChunk = 16384;

constexpr auto kLingerTime = std::chrono::seconds(1);

/// The host part of a peer address; IPv4 clients of a dual-stack socket are
/// shown in their IPv4 form.
std::string host_of(const tcp::endpoint& ep) {
    auto addr = ep.address();
    if (addr.is_v6() && addr.to_v6().is_v4_mapped()) {
        return asio::ip::make_address_v4(asio::ip::v4_mapped, addr.to_v6()).to_string();
    }
    return addr.to_string();
}

/// The status that answers a failed request read, or 0 when the connection is
/// simply closed (peer gone, time-out, socket error).
unsigned status_for_read_error(const error_code& ec) {
    if (ec == bhttp::error::header_limit) return 431;
    if (ec == bhttp::error::body_limit) return 413;
    if (ec == bhttp::error::end_of_stream || ec == bhttp::error::partial_message) return 0;
    if (ec.category() == bhttp::make_error_code(bhttp::error::bad_target).category()) return 400;
    return 0;
}

const char* reason_for(unsigned status) {
    switch (status) {
        case 400:
            return "400 Bad Request";
        case 413:
            return "413 Request Entity Too Large";
        case 431:
            return "431 Request Header Fields Too Large";
        default:
            return "500 Internal Server Error";
    }
}

/// Statuses whose replies never carry a body (nor a Content-Length).
bool bodiless_status(unsigned status) {
    return (status >= 100 && status < 200) || status == 204 || status == 304;
}

std::chrono::nanoseconds as_ns(std::int64_t ns) {
    return std::chrono::nanoseconds(ns);
}

/// A reply being written: the message and its serializer, which refers to it,
/// live together until the write completes.
template <class Body>
struct outgoing {
    explicit outgoing(bhttp::response<Body> m) : msg(std::move(m)), sr(msg) {}
    bhttp::response<Body> msg;
    bhttp::response_serializer<Body> sr;
};

/// Everything the connections share.
struct shared_state {
    const router& routes;
    const server_options& options;
    worker_pool& workers;
};

/// One connection: reads a request, runs its chain, writes the reply, and
/// only then reads the next request, so pipelined requests are answered in
/// order. Every step runs on the connection's strand.
class session : public std::enable_shared_from_this<session> {
public:
    session(tcp::socket socket, shared_state& shared)
        : stream_(std::move(socket)), shared_(shared) {}

    void start() {
        error_code ec;
        auto ep = stream_.socket().remote_endpoint(ec);
        if (!ec) peer_ = host_of(ep);
        asio::dispatch(stream_.get_executor(),
                       beast::bind_front_handler(&session::read_request, shared_from_this()));
    }

private:
    void read_request() {
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(
            std::min<std::size_t>(shared_.options.header_limit, UINT32_MAX)));
        parser_->body_limit(kBodyLimit);
        // One deadline covers the wait for the request and all of its bytes; an
        // idle kept-alive connection is bounded by it too.
        if (shared_.options.read_timeout_ns > 0) {
            stream_.expires_after(as_ns(shared_.options.read_timeout_ns));
        } else {
            stream_.expires_never();
        }
        header_phase_ = true;
        read_more();
    }

    /// Parses what is buffered and reads more until the current phase (header,
    /// then the whole message) is complete. The parser is fed by hand rather
    /// than through async_read because the header container throws
    /// std::length_error for a single field above 64 KiB; inside a composed
    /// read that exception would escape the I/O thread and end the process.
    void read_more() {
        error_code ec;
        bool done = false;
        try {
            done = parse_buffered(ec);
        } catch (const std::length_error&) {
            ec = bhttp::error::header_limit;
        }
        if (ec) return fail_read(ec);
        if (done) return header_phase_ ? on_header() : on_read();
        stream_.async_read_some(
            buffer_.prepare(kReadChunk), [self = shared_from_this()](error_code rec, std::size_t n) {
                self->buffer_.commit(n);
                if (rec == asio::error::eof) {
                    rec = self->parser_->got_some() || self->buffer_.size() > 0
                              ? bhttp::error::partial_message
                              : bhttp::error::end_of_stream;
                }
                if (rec) return self->fail_read(rec);
                self->read_more();
            });
    }

    /// Feeds buffered bytes to the parser; true once the current phase is complete.
    bool parse_buffered(error_code& ec) {
        while (!phase_done() && buffer_.size() > 0) {
            const std::size_t used = parser_->put(buffer_.data(), ec);
            buffer_.consume(used);
            if (ec == bhttp::error::need_more) {
                ec = {};
                return false;
            }
            if (ec) return false;
            if (used == 0) return false;
        }
        return phase_done();
    }

    bool phase_done() const { return header_phase_ ? parser_->is_header_done() : parser_->is_done(); }

    void on_header() {
        auto expect = parser_->get()[bhttp::field::expect];
        if (beast::iequals(expect, "100-continue") && !parser_->is_done()) {
            // The client waits for this before it sends the body.
            auto interim = std::make_shared<outgoing<bhttp::empty_body>>(
                bhttp::response<bhttp::empty_body>{bhttp::status::continue_, 11});
            bhttp::async_write(stream_, interim->sr,
                               [self = shared_from_this(), interim](error_code wec, std::size_t) {
                                   if (wec) return self->close_now();
                                   self->read_body();
                               });
            return;
        }
        read_body();
    }

    void read_body() {
        header_phase_ = false;
        read_more();
    }

    void fail_read(const error_code& ec) {
        unsigned status = status_for_read_error(ec);
        if (status == 0) return close_now();
        response_type res{static_cast<bhttp::status>(status), 11};
        res.set(bhttp::field::content_type, "text/plain; charset=utf-8");
        res.set(bhttp::field::connection, "close");
        res.body() = reason_for(status);
        res.prepare_payload();
        send(std::move(res), false, true);
    }

    void on_read() {
        auto ctx = std::make_shared<context>(parser_->release(), peer_);
        parser_.reset();
        route_match match;
        try {
            match = shared_.routes.match(*ctx);
        } catch (const std::exception& ex) {
            crashed(*ctx, ex.what());
            return reply(ctx);
        }
        if (!match.offload) {
            run_chain(*ctx, *match.chain);
            return reply(ctx);
        }
        shared_.workers.post([self = shared_from_this(), ctx, chain = std::move(match.chain)] {
            run_chain(*ctx, *chain);
            auto executor = self->stream_.get_executor();
            asio::post(executor, [self, ctx] { self->reply(ctx); });
        });
    }

    /// The crash guard stage normally catches everything; this is the last
    /// line that keeps a stray exception from ending the process.
    static void run_chain(context& ctx, const std::vector<stage>& chain) {
        try {
            ctx.run(chain);
        } catch (const std::exception& ex) {
            crashed(ctx, ex.what());
        } catch (...) {
            crashed(ctx, "unknown exception");
        }
    }

    static void crashed(context& ctx, std::string_view what) {
        std::string line = "[server] exception escaped the request chain: ";
        line.append(what);
        line += "\n";
        write_stderr(line);
        ctx.reply(500, "", "");
    }

    void reply(const std::shared_ptr<context>& ctx) {
        if (ctx->dropped()) return close_now();
        const bool keep_alive = ctx->request().keep_alive();
        const bool head = ctx->request().method() == bhttp::verb::head;
        response_type& res = ctx->response();
        if (bodiless_status(res.result_int())) {
            res.body().clear();
        } else if (ctx->file()) {
            bhttp::response<file_body> fres;
            fres.base() = res.base();
            fres.body() = ctx->file();
            fres.keep_alive(keep_alive);
            fres.prepare_payload();
            return send(std::move(fres), head, !keep_alive);
        }
        res.keep_alive(keep_alive);
        res.prepare_payload();
        send(std::move(res), head, !keep_alive);
    }

    /// Writes `res` (only its header when `head_only`, as a HEAD reply), then
    /// reads the next request or closes.
    template <class Body>
    void send(bhttp::response<Body> res, bool head_only, bool close) {
        if (shared_.options.write_timeout_ns > 0) {
            stream_.expires_after(as_ns(shared_.options.write_timeout_ns));
        } else {
            stream_.expires_never();
        }
        auto out = std::make_shared<outgoing<Body>>(std::move(res));
        auto done = [self = shared_from_this(), out, close](error_code ec, std::size_t) {
            if (ec) return self->close_now();
            if (close) return self->linger_close();
            self->read_request();
        };
        if (head_only) {
            bhttp::async_write_header(stream_, out->sr, std::move(done));
        } else {
            bhttp::async_write(stream_, out->sr, std::move(done));
        }
    }

    void close_now() {
        error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
        stream_.close();
    }

    /// Ends the sending side, then reads and discards until the peer closes
    /// or the linger time is over.
    void linger_close() {
        error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        stream_.expires_after(kLingerTime);
        drain();
    }

    void drain() {
        stream_.async_read_some(asio::buffer(scratch_),
                                [self = shared_from_this()](error_code ec, std::size_t) {
                                    if (ec) return self->close_now();
                                    self->drain();
                                });
    }

    beast::tcp_stream stream_;
    shared_state& shared_;
    std::string peer_;
    beast::flat_buffer buffer_;
    std::optional<bhttp::request_parser<bhttp::string_body>> parser_;
    bool header_phase_ = true;
    std::array<char, 4096> scratch_{};
};

std::size_t io_thread_count(std::size_t wanted) {
    if (wanted > 0) return wanted;
    return std::max<std::size_t>(2, std::thread::hardware_concurrency());
}

}  // namespace

struct server::impl {
    impl(router r, server_options o)
        : routes(std::move(r)),
          options(std::move(o)),
          threads(io_thread_count(options.io_threads)),
          io(static_cast<int>(threads)),
          work(asio::make_work_guard(io)),
          acceptor(io),
          retry(io),
          workers(options.workers),
          shared{routes, options, workers} {}

    void accept() {
        acceptor.async_accept(asio::make_strand(io), [this](error_code ec, tcp::socket socket) {
            if (ec == asio::error::operation_aborted) return;
            if (ec) {
                // Out of descriptors or similar: wait a little instead of spinning.
                retry.expires_after(std::chrono::milliseconds(50));
                retry.async_wait([this](error_code wec) {
                    if (!wec) accept();
                });
                return;
            }
            error_code ignored;
            socket.set_option(tcp::no_delay(true), ignored);
            std::make_shared<session>(std::move(socket), shared)->start();
            accept();
        });
    }

    // Declared in destruction-safe order: sessions (owned by handlers queued
    // in `io` or jobs queued in `workers`) refer to routes, options and workers.
    router routes;
    server_options options;
    std::size_t threads;
    asio::io_context io;
    asio::executor_work_guard<asio::io_context::executor_type> work;
    tcp::acceptor acceptor;
    asio::steady_timer retry;
    worker_pool workers;
    shared_state shared;
};

server::server(router r, server_options options)
    : impl_(std::make_unique<impl>(std::move(r), std::move(options))) {}

server::~server() {
    stop();
    // Queued jobs own sessions whose sockets belong to the io_context: drop
    // them while it still exists.
    impl_->workers.stop();
}

boost::system::result<void> server::listen() {
    auto& acc = impl_->acceptor;
    error_code ec;
    tcp::endpoint ep;
    if (impl_->options.address.empty()) {
        // Every interface: an IPv6 socket that also takes IPv4, or plain IPv4
        // where the host has no IPv6.
        acc.open(tcp::v6(), ec);
        if (!ec) acc.set_option(asio::ip::v6_only(false), ec);
        if (ec) {
            error_code ignored;
            acc.close(ignored);
            ec.clear();
            acc.open(tcp::v4(), ec);
            ep = tcp::endpoint(tcp::v4(), impl_->options.port);
        } else {
            ep = tcp::endpoint(tcp::v6(), impl_->options.port);
        }
    } else {
        auto addr = asio::ip::make_address(impl_->options.address, ec);
        if (ec) return ec;
        ep = tcp::endpoint(addr, impl_->options.port);
        acc.open(ep.protocol(), ec);
    }
    if (ec) return ec;
    acc.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acc.bind(ep, ec);
    if (!ec) acc.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        error_code ignored;
        acc.close(ignored);
        return ec;
    }
    return {};
}

std::uint16_t server::port() const noexcept {
    error_code ec;
    auto ep = impl_->acceptor.local_endpoint(ec);
    return ec ? 0 : ep.port();
}

void server::run() {
    if (impl_->acceptor.is_open()) {
        asio::post(impl_->io, [this] { impl_->accept(); });
    }
    std::vector<std::thread> extra;
    extra.reserve(impl_->threads - 1);
    for (std::size_t i = 1; i < impl_->threads; ++i) {
        extra.emplace_back([this] { impl_->io.run(); });
    }
    impl_->io.run();
    for (auto& t : extra) t.join();
    impl_->workers.stop();
}

void server::stop() {
    impl_->work.reset();
    impl_->io.stop();
}

}  // namespace http
