/*
 * Checks the Redis connection pool: when it dials, what it keeps, and how it counts. A borrow
 * gives either a connection or an error text, and the connection goes back when its holder is
 * reset or destroyed. The first tests need no server; the others start a private one and compare
 * the pool's own counts with the server's client list. Connections are told apart by the id the
 * server gives them. The server may notice a close a little late, so checks of closed connections
 * poll through eventually.
 */
#include "gredis/gredis.hpp"

#include "redis_server.hpp"
#include "setting/setting.hpp"

#include <gtest/gtest.h>
#include <hiredis/hiredis.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using gredis::conn;
using gredis::options;
using gredis::pool;
using gredis_test::client_id;
using gredis_test::eventually;
using gredis_test::run;

// With position 0, rfind tries only the start of the string.
bool starts_with(const std::string& s, const std::string& prefix) {
    return s.rfind(prefix, 0) == 0;
}

// --- without a server -------------------------------------------------------

TEST(GredisNoServer, BuildingContactsNothingAndTheBorrowReportsTheDial) {
    // Nothing listens on the free port, so the dial is refused at once instead of timing out.
    const std::string host = gredis_test::loopback(gredis_test::free_port());
    pool p(options{host, "secret", 2, 1, 0s});
    EXPECT_EQ(p.active_count(), 0u);
    EXPECT_EQ(p.idle_count(), 0u);

    // Twice with MaxActive 1: a failed dial must give its slot back, or the
    // second borrow would say the pool is exhausted.
    for (int i = 0; i < 2; ++i) {
        auto r = p.get();
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "dial tcp " + host + ": connection refused");
        EXPECT_EQ(p.active_count(), 0u);
    }
}

TEST(GredisNoServer, MalformedHostFailsTheBorrowNotTheBuild) {
    // Covers an empty host, a missing port, a port that is not a number, one above 65535, and a
    // colon alone. The error repeats the host as given.
    for (const std::string host : {"", "127.0.0.1", "127.0.0.1:x", "127.0.0.1:70000", ":"}) {
        SCOPED_TRACE("host '" + host + "'");
        pool p(options{host, "", 1, 1, 0s});
        auto r = p.get();
        ASSERT_FALSE(r);
        EXPECT_TRUE(starts_with(r.error(), "dial tcp " + host + ": ")) << r.error();
        EXPECT_EQ(p.active_count(), 0u);
    }
}

TEST(GredisNoServer, SetupWithAnEmptySectionBuildsAPoolThatFailsOnlyOnBorrow) {
    // Setup reads the global settings and replaces the global pool, so the settings are saved here
    // and both are put back at the end.
    const setting::Redis saved = setting::RedisSetting;
    setting::RedisSetting = setting::Redis{};
    gredis::Setup();
    ASSERT_NE(gredis::RedisConn, nullptr);
    EXPECT_EQ(gredis::RedisConn->active_count(), 0u);
    auto r = gredis::RedisConn->get();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "dial tcp : missing port in address");
    gredis::RedisConn.reset();
    setting::RedisSetting = saved;
}

// --- against a private server -----------------------------------------------

class GredisTest : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP leaves SetUp, and the test body is then not run, so server_ may stay null
        // here.
        if (!gredis_test::redis_server_binary()) GTEST_SKIP() << "redis-server is not installed";
        // Reads password_ at this point, so a derived fixture has to set it in its constructor.
        server_ = std::make_unique<gredis_test::redis_server>(password_);
        ASSERT_TRUE(server_->ok()) << server_->failure();
    }

    // A max_active of 0 means no limit. With the default timeout of 0 a returned connection does
    // not expire at once: the reuse test gets the same one back.
    options opts(std::int64_t max_idle, std::int64_t max_active,
                 std::chrono::nanoseconds idle_timeout = 0s) const {
        return options{server_->host(), password_, max_idle, max_active, idle_timeout};
    }

    // Counts what the server sees. The helper's own admin connection is not included, as one
    // borrow gives exactly 1.
    std::size_t server_clients() { return server_->client_ids().size(); }

    bool server_has(long long id) {
        const auto ids = server_->client_ids();
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    }

    std::string password_;
    std::unique_ptr<gredis_test::redis_server> server_;
};

TEST_F(GredisTest, ConnectionsAreMadeOnBorrowAndReused) {
    pool p(opts(2, 0));
    EXPECT_EQ(p.active_count(), 0u);
    // The server accepts in arrival order, so once the first borrowed
    // connection has been answered, any connection made while building the
    // pool would be listed too.

    long long first = -1;
    {
        // The inner block matters: r goes out of scope at its end, which returns the connection.
        auto r = p.get();
        ASSERT_TRUE(r) << r.error();
        first = client_id(r->get());
        ASSERT_GT(first, 0);
        EXPECT_EQ(server_clients(), 1u);
        EXPECT_EQ(p.active_count(), 1u);
        EXPECT_EQ(p.idle_count(), 0u);
    }
    EXPECT_EQ(p.idle_count(), 1u);
    EXPECT_EQ(p.active_count(), 1u);

    auto again = p.get();
    ASSERT_TRUE(again) << again.error();
    // The server does not give an id twice, so equal ids prove the same connection and not merely
    // a new one in its place.
    EXPECT_EQ(client_id(again->get()), first);
    EXPECT_EQ(server_clients(), 1u);
}

TEST_F(GredisTest, IdleConnectionKilledByTheServerIsReplacedOnBorrow) {
    // MaxActive 1: the dead connection must also give its slot back.
    pool p(opts(1, 1));
    long long dead = -1;
    {
        auto r = p.get();
        ASSERT_TRUE(r) << r.error();
        dead = client_id(r->get());
    }
    ASSERT_EQ(p.idle_count(), 1u);
    // The kill happens while the connection lies idle, so the pool cannot know of it until the
    // next borrow tests the connection.
    const auto killed = server_->admin({"CLIENT", "KILL", "ID", std::to_string(dead)});
    ASSERT_TRUE(killed && killed->type == REDIS_REPLY_INTEGER && killed->integer == 1);

    auto r = p.get();
    ASSERT_TRUE(r) << r.error();
    const long long fresh = client_id(r->get());
    EXPECT_GT(fresh, 0);
    EXPECT_NE(fresh, dead);
    // One open connection means the dead one was taken off the count before the new dial; with its
    // slot still held, the borrow would have been refused.
    EXPECT_EQ(p.active_count(), 1u);
    EXPECT_EQ(p.idle_count(), 0u);
}

TEST_F(GredisTest, ConnectionBrokenWhileBorrowedIsClosedOnReturn) {
    pool p(opts(2, 1));
    {
        auto r = p.get();
        ASSERT_TRUE(r) << r.error();
        const long long id = client_id(r->get());
        server_->admin({"CLIENT", "KILL", "ID", std::to_string(id)});
        EXPECT_EQ(run(r->get(), {"PING"}), nullptr);  // the context now carries the error
    }
    // The return sees the error on the context and closes the connection although there is room to
    // keep it. MaxActive is 1, so the next borrow also proves that the slot came free.
    EXPECT_EQ(p.idle_count(), 0u);
    EXPECT_EQ(p.active_count(), 0u);
    auto r = p.get();
    EXPECT_TRUE(r) << r.error();
}

TEST_F(GredisTest, MaxActiveRefusesAtOnceAndFreedSlotsAreUsable) {
    pool p(opts(2, 2));
    auto a = p.get();
    auto b = p.get();
    ASSERT_TRUE(a && b);
    const long long a_id = client_id(a->get());
    const long long b_id = client_id(b->get());

    // A full pool answers with an error and does not wait, so callers must be ready for a refusal.
    auto refused = p.get();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "connection pool exhausted");
    EXPECT_EQ(server_clients(), 2u);

    // A returned connection is lent again; a discarded one is closed and its
    // slot is dialled anew.
    a->reset();
    auto c = p.get();
    ASSERT_TRUE(c) << c.error();
    EXPECT_EQ(client_id(c->get()), a_id);

    // discard only marks the connection as not to be kept; the reset is what gives it up.
    b->discard();
    b->reset();
    // The one left is the connection that c now holds.
    EXPECT_EQ(p.active_count(), 1u);
    EXPECT_TRUE(eventually([&] { return !server_has(b_id); }));
    auto d = p.get();
    ASSERT_TRUE(d) << d.error();
    EXPECT_NE(client_id(d->get()), b_id);
    // c and d fill both slots again, so discarding must not have freed more than one.
    EXPECT_FALSE(p.get());
}

TEST_F(GredisTest, MaxIdleBoundsWhatIsKeptAfterReturn) {
    constexpr std::size_t borrowed = 4;
    for (const std::int64_t max_idle : {0, 1, 3, 8}) {
        SCOPED_TRACE("MaxIdle " + std::to_string(max_idle));
        pool p(opts(max_idle, 0));
        std::vector<conn> held;
        // All four are held before the first goes back, so each borrow has to dial its own
        // connection.
        for (std::size_t i = 0; i < borrowed; ++i) {
            auto r = p.get();
            ASSERT_TRUE(r) << r.error();
            held.push_back(std::move(*r));
        }
        for (conn& c : held) {
            c.reset();
            EXPECT_LE(p.idle_count(), static_cast<std::size_t>(max_idle));
        }
        // With a MaxIdle of 3 the fourth return is closed and 3 stay; with 8 all 4 stay, since
        // only four were made.
        const std::size_t kept = std::min(borrowed, static_cast<std::size_t>(max_idle));
        EXPECT_EQ(p.idle_count(), kept);
        EXPECT_EQ(p.active_count(), kept);
        EXPECT_TRUE(eventually([&] { return server_clients() == kept; }))
            << server_clients() << " connections open on the server";
    }
    // The last pool of the loop went away with four idle connections, so this shows that its
    // destruction closes them.
    EXPECT_TRUE(eventually([&] { return server_clients() == 0; }))
        << "a destroyed pool left idle connections open";
}

TEST_F(GredisTest, IdleTimeoutClosesStaleConnectionsAndKeepsFreshOnes) {
    pool p(opts(2, 0, 500ms));
    auto a = p.get();
    auto b = p.get();
    ASSERT_TRUE(a && b);
    const long long stale = client_id(a->get());
    const long long fresh = client_id(b->get());

    // The order sets the ages: a has been idle for 1500 ms against a timeout of 500 ms, while b
    // comes back just before the borrow.
    a->reset();
    std::this_thread::sleep_for(1500ms);  // well past the timeout
    b->reset();                           // idle for no time at all

    auto r = p.get();
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(client_id(r->get()), fresh);
    EXPECT_EQ(p.idle_count(), 0u);
    // The stale connection has left the count as well, although it was never lent again; only the
    // one in r remains.
    EXPECT_EQ(p.active_count(), 1u);
    EXPECT_TRUE(eventually([&] { return !server_has(stale); }))
        << "the stale connection was not closed";

    // Once the only idle connection is stale too, the borrow dials anew.
    r->reset();
    std::this_thread::sleep_for(1500ms);
    auto next = p.get();
    ASSERT_TRUE(next) << next.error();
    EXPECT_NE(client_id(next->get()), fresh);
    EXPECT_EQ(p.active_count(), 1u);
}

TEST_F(GredisTest, ConcurrentBorrowsStayWithinMaxActive) {
    // MaxIdle below MaxActive, so returns also close connections while
    // others borrow.
    constexpr std::int64_t max_active = 3;
    // Eight threads compete for three connections, so refusals are expected and are not faults.
    pool p(opts(1, max_active));
    std::atomic<int> holding{0};
    std::atomic<int> peak{0};
    std::atomic<int> served{0};
    std::atomic<int> refused{0};
    std::atomic<int> faults{0};
    std::atomic<std::size_t> peak_open{0};

    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 150; ++i) {
                auto r = p.get();
                if (!r) {
                    if (r.error() != "connection pool exhausted") ++faults;
                    ++refused;
                    continue;
                }
                const int now = ++holding;
                int seen = peak.load();
                // Raises the peak without a lock. A failed exchange loads the current value into
                // seen, so the loop ends once another thread has stored a value at least as high.
                while (now > seen && !peak.compare_exchange_weak(seen, now)) {
                }
                std::size_t open = p.active_count();
                std::size_t top = peak_open.load();
                while (open > top && !peak_open.compare_exchange_weak(top, open)) {
                }
                const auto reply = run(r->get(), {"INCR", "counter"});
                if (!reply || reply->type != REDIS_REPLY_INTEGER) ++faults;
                ++served;
                // Counted down before r is destroyed at the end of the pass. The other way round,
                // another thread could borrow the freed connection first and push holding above
                // the true number.
                --holding;
            }
        });
    }
    for (std::thread& t : threads) t.join();

    EXPECT_EQ(faults.load(), 0);
    EXPECT_GT(served.load(), 0);
    // Each of the 1200 attempts ends as either served or refused, so none is lost or counted
    // twice.
    EXPECT_EQ(served.load() + refused.load(), 8 * 150);
    EXPECT_LE(peak.load(), max_active);
    EXPECT_LE(peak_open.load(), static_cast<std::size_t>(max_active));
    EXPECT_LE(p.idle_count(), 1u);
    // After the join nothing is lent, so open and idle must agree; a difference would mean a
    // leaked slot.
    EXPECT_EQ(p.active_count(), p.idle_count());

    // INCR is atomic on the server and starts from a missing key, so the counter equals the number
    // of served borrows if each command ran exactly once.
    const auto count = server_->admin({"GET", "counter"});
    ASSERT_TRUE(count && count->type == REDIS_REPLY_STRING);
    EXPECT_EQ(std::string(count->str, count->len), std::to_string(served.load()));
    EXPECT_TRUE(eventually([&] { return server_clients() == p.idle_count(); }));
}

TEST_F(GredisTest, ConnectionOutlivingItsPoolIsClosedOnReturn) {
    // Declared outside the block so that it outlives the pool. The later reset must then close the
    // connection without reaching for the pool that is gone.
    conn kept;
    {
        pool p(opts(2, 0));
        auto r = p.get();
        ASSERT_TRUE(r) << r.error();
        kept = std::move(*r);
    }
    ASSERT_TRUE(kept);
    const long long id = client_id(kept.get());
    EXPECT_GT(id, 0);
    kept.reset();
    EXPECT_FALSE(kept);
    EXPECT_TRUE(eventually([&] { return !server_has(id); }));
}

// --- a server that wants a password -----------------------------------------

class GredisAuthTest : public GredisTest {
protected:
    // The blank and the quote would split or break an inline command: the
    // password must travel as one argument.
    GredisAuthTest() { password_ = "pa ss\"word"; }
};

TEST_F(GredisAuthTest, RightPasswordAuthenticatesEveryNewConnection) {
    pool p(opts(0, 0));  // MaxIdle 0: each borrow dials and authenticates
    for (int i = 0; i < 2; ++i) {
        auto r = p.get();
        ASSERT_TRUE(r) << r.error();
        const auto set = run(r->get(), {"SET", "k", "v"});
        ASSERT_TRUE(set);
        // A server that wants a password answers SET on an unauthenticated connection with an
        // error reply, so a status reply proves the login.
        EXPECT_EQ(set->type, REDIS_REPLY_STATUS) << std::string(set->str, set->len);
    }
}

TEST_F(GredisAuthTest, WrongPasswordFailsTheBorrowAndClosesTheConnection) {
    // MaxActive is 1 and the borrow is tried twice: a failed login has to give its slot back, or
    // the second error would speak of an exhausted pool instead of WRONGPASS.
    pool p(options{server_->host(), "wrong", 2, 1, 0s});
    for (int i = 0; i < 2; ++i) {
        auto r = p.get();
        ASSERT_FALSE(r);
        EXPECT_TRUE(starts_with(r.error(), "auth " + server_->host() + ": WRONGPASS"))
            << r.error();
        EXPECT_EQ(p.active_count(), 0u);
    }
    // The dial itself succeeded, so the connection did exist on the server and has to be closed,
    // not just left out of the count.
    EXPECT_TRUE(eventually([&] { return server_clients() == 0; }));
}

}  // namespace
