/*
 * Starts a real server on the loopback address and talks to it through sockets. A running_server
 * builds its routes with test_router and serves them on its own thread; a client sends raw request
 * text, so a test controls what goes over the wire, and parses the replies. Some handlers record
 * events in an event_log, which the test reads and which /slow also uses to wait for /fast. The
 * routes keep a reference to that log, so it must outlive the server: it is a member of the
 * fixture, while the server is a local of the test.
 */
#include "http/server.hpp"

#include "http/crash_guard.hpp"
#include "http/file_payload.hpp"
#include "http/mode.hpp"
#include "http/router.hpp"

#include <gtest/gtest.h>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

namespace asio = boost::asio;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;

/// What the test routes saw, in order, shared between handler threads.
class event_log {
public:
    // The lock ends before the notification, so a woken thread does not run straight into a held
    // mutex.
    void add(std::string e) {
        {
            std::lock_guard lock(mutex_);
            events_.push_back(std::move(e));
        }
        changed_.notify_all();
    }
    /// Waits (bounded, so a broken server fails instead of hanging) for `e`.
    bool wait_for(const std::string& e) {
        std::unique_lock lock(mutex_);
        // The predicate is checked before the first wait, so an event recorded earlier counts too.
        // The result is false when ten seconds pass without it.
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] {
            return std::find(events_.begin(), events_.end(), e) != events_.end();
        });
    }
    std::vector<std::string> all() {
        std::lock_guard lock(mutex_);
        return events_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> events_;
};

// The log is captured by reference and the file path by copy.
http::router test_router(event_log& events, const std::string& file_path) {
    http::router r;
    // Registered ahead of the routes; /boom throws, and the crash test expects a 500 for it.
    r.use(http::crash_guard());
    auto fast = [&events](http::context& ctx) {
        events.add("fast");
        ctx.reply(200, "text/plain", "fast");
    };
    r.handle("GET", "/fast", "fast", {fast});
    r.handle("HEAD", "/fast", "fast", {fast});
    r.handle("GET", "/echo/:n", "echo", {[](http::context& ctx) {
                 ctx.reply(200, "text/plain", std::string(ctx.param("n")));
             }});
    r.handle("POST", "/body", "body",
             {[](http::context& ctx) { ctx.reply(200, "text/plain", std::string(ctx.body())); }});
    r.handle("GET", "/boom", "boom",
             {[](http::context&) -> void { throw std::runtime_error("boom"); }});
    // Runs on the worker pool and stays busy until a fast request has been
    // served meanwhile (or gives up, which the test then sees in the events).
    r.handle("GET", "/slow", "slow", {[&events](http::context& ctx) {
                 events.add("slow-start");
                 events.add(events.wait_for("fast") ? "slow-end" : "slow-gave-up");
                 ctx.reply(200, "text/plain", "slow");
             }},
             http::offload::yes);
    r.handle("GET", "/work/:n", "work", {[](http::context& ctx) {
                 // Makes this reply ready later than that of a quick request pipelined behind it,
                 // so answering in order of completion would be noticed.
                 std::this_thread::sleep_for(std::chrono::milliseconds(50));
                 ctx.reply(200, "text/plain", "work" + std::string(ctx.param("n")));
             }},
             http::offload::yes);
    auto file = [file_path](http::context& ctx) {
        int fd = ::open(file_path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return ctx.reply(404, "", "");
        auto payload = std::make_shared<http::file_payload>(fd);
        // Offset 2 and length 5: from a file holding 0123456789 the reply carries 23456.
        payload->parts.push_back({"", 2, 5});
        ctx.response().set(bhttp::field::content_type, "text/x-test");
        ctx.reply_file(206, payload);
    };
    r.handle("GET", "/file", "file", {file});
    r.handle("HEAD", "/file", "file", {file});
    return r;
}

/// A server on 127.0.0.1 with a free port, served by a thread of its own.
class running_server {
public:
    running_server(event_log& events, const std::string& file_path, http::server_options o)
        : server_(test_router(events, file_path), with_defaults(std::move(o))) {
        // Listening happens here and not on the thread, so a failure throws in the test itself,
        // and port() is known and connections are accepted into the queue once the constructor
        // returns.
        auto listened = server_.listen();
        if (!listened) throw std::runtime_error(listened.error().message());
        thread_ = std::thread([this] { server_.run(); });
    }
    // The stop has to come first, since join waits for run() to return. Without the join,
    // destroying a running std::thread would end the process.
    ~running_server() {
        server_.stop();
        thread_.join();
    }
    std::uint16_t port() const { return server_.port(); }

private:
    // Replaces address, port and worker count whatever the caller set; a non-zero io_threads is
    // kept. Port 0 asks the system for a free one.
    static http::server_options with_defaults(http::server_options o) {
        o.address = "127.0.0.1";
        o.port = 0;
        // One I/O thread by default: a chain that ran on it instead of the worker
        // pool would then visibly hold up every other connection.
        if (o.io_threads == 0) o.io_threads = 1;
        o.workers = 4;
        return o;
    }
    // Declared before the thread that uses it, so it is built earlier and destroyed later.
    http::server server_;
    std::thread thread_;
};

/// A blocking client connection.
class client {
public:
    explicit client(std::uint16_t port) : socket_(io_) {
        socket_.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    }
    void send(const std::string& raw) { asio::write(socket_, asio::buffer(raw)); }
    bhttp::response<bhttp::string_body> receive(bool head = false) {
        bhttp::response_parser<bhttp::string_body> p;
        p.body_limit(16u << 20);
        // A reply to HEAD announces a length but has no body; without skipping, the parser would
        // wait for bytes that never come.
        p.skip(head);
        // The buffer is a member because one read may take in the start of the next reply, and
        // those bytes must still be there for the next call.
        bhttp::read(socket_, buffer_, p);
        return p.release();
    }
    bhttp::response<bhttp::string_body> get(const std::string& target) {
        send("GET " + target + " HTTP/1.1\r\nHost: t\r\n\r\n");
        return receive();
    }
    /// True when the server has closed the connection: waits at most 10 s for
    /// the end of the stream, and any bytes before it make the answer false.
    bool closed_by_server() {
        if (buffer_.size() > 0) return false;
        // A plain read would block without limit on a connection that stays open, so poll bounds
        // the wait first.
        pollfd pfd{socket_.native_handle(), POLLIN, 0};
        if (::poll(&pfd, 1, 10000) != 1) return false;
        char c;
        boost::system::error_code ec;
        std::size_t n = socket_.read_some(asio::buffer(&c, 1), ec);
        // A reset also counts as closed: TCP may send one when a socket is closed with unread
        // input, as can happen after an oversized request.
        return n == 0 && (ec == asio::error::eof || ec == asio::error::connection_reset);
    }

private:
    // The socket refers to this context, so it has to be declared first.
    asio::io_context io_;
    tcp::socket socket_;
    boost::beast::flat_buffer buffer_;
};

class ServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { http::set_mode(http::mode::release); }

    void SetUp() override {
        // A writable array, because mkstemp replaces the X characters in place with the name it
        // chose.
        char tmpl[] = "/tmp/server_test_XXXXXX";
        int fd = ::mkstemp(tmpl);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "0123456789", 10), 10);
        ::close(fd);
        file_path_ = tmpl;
    }
    void TearDown() override { std::remove(file_path_.c_str()); }

    std::unique_ptr<running_server> start(http::server_options o = {}) {
        return std::make_unique<running_server>(events_, file_path_, std::move(o));
    }

    event_log events_;
    std::string file_path_;
};

TEST_F(ServerTest, KeepAliveServesSeveralRequestsOnOneConnection) {
    auto srv = start();
    client c(srv->port());
    auto first = c.get("/fast");
    EXPECT_EQ(first.result_int(), 200u);
    EXPECT_EQ(first.body(), "fast");
    EXPECT_TRUE(first.keep_alive());
    EXPECT_EQ(first[bhttp::field::content_length], "4");
    auto second = c.get("/echo/7");
    EXPECT_EQ(second.body(), "7");

    // HTTP/1.0 without keep-alive: answered, then the server closes.
    c.send("GET /fast HTTP/1.0\r\n\r\n");
    auto last = c.receive();
    EXPECT_EQ(last.body(), "fast");
    EXPECT_FALSE(last.keep_alive());
    EXPECT_TRUE(c.closed_by_server());
}

TEST_F(ServerTest, PipelinedRequestsAreAnsweredInOrder) {
    http::server_options o;
    // Several I/O threads, so the order of replies cannot come merely from one thread doing
    // everything in turn.
    o.io_threads = 3;
    auto srv = start(o);
    client c(srv->port());
    // The first runs on the worker pool and takes longer than the second.
    c.send(
        "GET /work/1 HTTP/1.1\r\nHost: t\r\n\r\n"
        "GET /echo/2 HTTP/1.1\r\nHost: t\r\n\r\n"
        "GET /work/3 HTTP/1.1\r\nHost: t\r\n\r\n");
    EXPECT_EQ(c.receive().body(), "work1");
    EXPECT_EQ(c.receive().body(), "2");
    EXPECT_EQ(c.receive().body(), "work3");
}

TEST_F(ServerTest, HeadRepliesCarryHeadersButNoBody) {
    auto srv = start();
    client c(srv->port());
    c.send("HEAD /fast HTTP/1.1\r\nHost: t\r\n\r\n");
    auto head = c.receive(true);
    EXPECT_EQ(head.result_int(), 200u);
    EXPECT_EQ(head[bhttp::field::content_length], "4");
    c.send("HEAD /file HTTP/1.1\r\nHost: t\r\n\r\n");
    auto file_head = c.receive(true);
    EXPECT_EQ(file_head[bhttp::field::content_length], "5");
    // Had a body followed either header, it would be read here as a reply.
    EXPECT_EQ(c.get("/echo/after").body(), "after");
}

TEST_F(ServerTest, StreamedFileReplyKeepsHeadersAndLength) {
    auto srv = start();
    client c(srv->port());
    auto res = c.get("/file");
    EXPECT_EQ(res.result_int(), 206u);
    EXPECT_EQ(res[bhttp::field::content_type], "text/x-test");
    EXPECT_EQ(res[bhttp::field::content_length], "5");
    EXPECT_EQ(res.body(), "23456");
    // A further request on the same connection proves that the file reply ended after exactly its
    // five bytes; surplus bytes would be parsed as the next reply.
    EXPECT_EQ(c.get("/fast").body(), "fast");
}

TEST_F(ServerTest, CrashIsAnswered500AndServingGoesOn) {
    auto srv = start();
    {
        client c(srv->port());
        auto res = c.get("/boom");
        EXPECT_EQ(res.result_int(), 500u);
        EXPECT_EQ(res.body(), "");
    }
    // Uses a new connection, so the test does not depend on whether the crashed one stays open.
    client fresh(srv->port());
    EXPECT_EQ(fresh.get("/fast").result_int(), 200u);
}

TEST_F(ServerTest, OffloadedChainDoesNotHoldUpOtherConnections) {
    auto srv = start();
    client slow(srv->port());
    slow.send("GET /slow HTTP/1.1\r\nHost: t\r\n\r\n");
    // Makes sure /slow is already running before the second client connects. If it held the single
    // I/O thread, /fast would go unserved and the log would show slow-gave-up.
    ASSERT_TRUE(events_.wait_for("slow-start"));
    client fast(srv->port());
    EXPECT_EQ(fast.get("/fast").body(), "fast");
    EXPECT_EQ(slow.receive().body(), "slow");
    EXPECT_EQ(events_.all(), (std::vector<std::string>{"slow-start", "fast", "slow-end"}));
}

TEST_F(ServerTest, ExpectContinueGetsInterimReplyBeforeBody) {
    auto srv = start();
    client c(srv->port());
    c.send("POST /body HTTP/1.1\r\nHost: t\r\nContent-Length: 4\r\nExpect: 100-continue\r\n\r\n");
    // The body is held back until the interim reply arrives, so a server that waited for the body
    // first would stall here.
    auto interim = c.receive();
    EXPECT_EQ(interim.result_int(), 100u);
    c.send("data");
    EXPECT_EQ(c.receive().body(), "data");
}

// ---- requests refused before any stage runs --------------------------------

struct bad_case {
    const char* name;
    // Sent unchanged, malformed parts included.
    std::string raw;
    unsigned status;
};

// ServerTest already derives from ::testing::Test, so the parameter comes through the interface
// class; TestWithParam would add a second copy of that base.
class BadRequest : public ServerTest, public ::testing::WithParamInterface<bad_case> {};

TEST_P(BadRequest, IsAnsweredAndClosed) {
    auto srv = start();
    client c(srv->port());
    c.send(GetParam().raw);
    auto res = c.receive();
    EXPECT_EQ(res.result_int(), GetParam().status);
    EXPECT_FALSE(res.keep_alive());
    EXPECT_TRUE(c.closed_by_server());
    // For the rows that ask for /fast, an empty log proves that the handler did not run.
    EXPECT_TRUE(events_.all().empty());
}

// The 100000-byte fields exceed 65536 bytes but stay far below the 1048576 of the first row, so
// they test a separate limit. BodyOverLimit announces 9000000 bytes and sends none, so the refusal
// must rest on Content-Length alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadRequest,
    ::testing::Values(bad_case{"HeaderOverOneMebibyte",
                               "GET /fast HTTP/1.1\r\nHost: t\r\nX-Big: " +
                                   std::string((1 << 20) + 100, 'a') + "\r\n\r\n",
                               431},
                      // One field too long for the header container, the whole
                      // header well within the limit: refused, never a crash.
                      bad_case{"OneFieldOver64KiB",
                               "GET /fast HTTP/1.1\r\nHost: t\r\nX-Big: " +
                                   std::string(100000, 'a') + "\r\n\r\n",
                               431},
                      bad_case{"ChunkedTrailerFieldOver64KiB",
                               "POST /body HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n"
                               "1\r\na\r\n0\r\nX-Trailer: " +
                                   std::string(100000, 'a') + "\r\n\r\n",
                               431},
                      bad_case{"MalformedRequestLine", "GET /fast NOTHTTP\r\nHost: t\r\n\r\n", 400},
                      bad_case{"BadHeaderLine", "GET /fast HTTP/1.1\r\nno colon here\r\n\r\n", 400},
                      bad_case{"BodyOverLimit",
                               "POST /body HTTP/1.1\r\nHost: t\r\nContent-Length: 9000000\r\n\r\n",
                               413}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- time-outs and listening -----------------------------------------------

TEST_F(ServerTest, ReadTimeoutClosesIdleConnection) {
    http::server_options o;
    // The option counts nanoseconds, so 200 ms becomes 200000000. That is well within the ten
    // seconds closed_by_server waits.
    o.read_timeout_ns = std::chrono::nanoseconds(std::chrono::milliseconds(200)).count();
    auto srv = start(o);
    client c(srv->port());
    EXPECT_EQ(c.get("/fast").body(), "fast");
    EXPECT_TRUE(c.closed_by_server());
}

TEST_F(ServerTest, ListenReportsPortInUse) {
    auto srv = start();
    // Set up without running_server, whose defaults would replace the occupied port with 0.
    http::server_options o;
    o.address = "127.0.0.1";
    o.port = srv->port();
    o.io_threads = 1;
    o.workers = 1;
    http::server second(http::router{}, o);
    auto listened = second.listen();
    ASSERT_FALSE(listened);
    EXPECT_EQ(listened.error(), boost::system::errc::address_in_use);
}

}  // namespace
