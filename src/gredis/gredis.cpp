/*
 * Lends hiredis connections out of a mutex-guarded shared state and takes them back. A borrow
 * first drops expired idle connections, then tests an idle one with PING, and dials a new one when
 * none is left and the limit allows. Each borrowed handle shares ownership of the state, so giving
 * back works even after the pool object is gone. Borrowing and returning do their network calls
 * and redisFree outside the lock, so a slow server does not hold up other threads.
 */
#include "gredis/gredis.hpp"

#include "setting/setting.hpp"

#include <hiredis/hiredis.h>

#include <cctype>
#include <charconv>
#include <deque>
#include <mutex>
#include <string_view>
#include <vector>

namespace gredis {

std::unique_ptr<pool> RedisConn;

namespace detail {

struct idle_conn {
    redisContext* ctx;
    std::chrono::steady_clock::time_point since;
};

struct pool_state {
    explicit pool_state(options o) : opts(std::move(o)) {}
    ~pool_state() {
        for (const idle_conn& c : idle) redisFree(c.ctx);
    }

    // Constant after construction, which is why dial() may read it without the lock.
    const options opts;
    mutable std::mutex mutex;
    std::deque<idle_conn> idle;  // front: most recently returned
    // Also counts a slot reserved for a dial still in progress.
    std::size_t active = 0;      // idle and borrowed
    bool closed = false;         // the pool object is gone

    void give_back(redisContext* ctx, bool broken);
};

}  // namespace detail

namespace {

using boost::system::in_place_error;
using dial_result = boost::system::result<redisContext*, std::string>;

std::string lower_first(std::string s) {
    if (!s.empty()) s[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[0])));
    return s;
}

struct reply_deleter {
    void operator()(redisReply* r) const noexcept { freeReplyObject(r); }
};
using reply_ptr = std::unique_ptr<redisReply, reply_deleter>;

// A null result means the exchange itself failed, with the cause in ctx->err and ctx->errstr. An
// error sent by the server arrives as a reply of type REDIS_REPLY_ERROR, so callers check for
// both.
reply_ptr command(redisContext* ctx, std::initializer_list<std::string_view> args) {
    std::vector<const char*> argv;
    std::vector<std::size_t> lens;
    for (const std::string_view a : args) {
        argv.push_back(a.data());
        lens.push_back(a.size());
    }
    // Arguments travel as separate bulk strings, so a password with blanks
    // or protocol characters stays one argument.
    void* r = redisCommandArgv(ctx, static_cast<int>(argv.size()), argv.data(), lens.data());
    return reply_ptr(static_cast<redisReply*>(r));
}

bool ping(redisContext* ctx) {
    const reply_ptr r = command(ctx, {"PING"});
    return r && r->type != REDIS_REPLY_ERROR && ctx->err == 0;
}

dial_result dial(const options& opts) {
    const std::string where = "dial tcp " + opts.host + ": ";
    // Splitting at the last colon keeps IPv6 hosts whole: "[v6addr]:6379" gives "[v6addr]" and
    // "6379", and the brackets are stripped below.
    const auto colon = opts.host.rfind(':');
    if (colon == std::string::npos) return dial_result(in_place_error, where + "missing port in address");
    std::string_view host = std::string_view(opts.host).substr(0, colon);
    const std::string_view port_text = std::string_view(opts.host).substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    int port = 0;
    const auto [end, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
    // from_chars stops at the first character that is not part of the number, so comparing end
    // with the end of the text turns away "6379x"; an empty port fails through ec.
    if (ec != std::errc() || end != port_text.data() + port_text.size() || port < 0 || port > 65535) {
        return dial_result(in_place_error, where + "invalid port");
    }

    // The view does not end in a zero byte, hence the temporary string, which lives until the call
    // returns.
    redisContext* ctx = redisConnect(std::string(host).c_str(), port);
    if (ctx == nullptr) return dial_result(in_place_error, where + "cannot allocate a connection");
    if (ctx->err != 0) {
        // Copied before redisFree, which releases the context holding errstr.
        std::string text = where + lower_first(ctx->errstr);
        redisFree(ctx);
        return dial_result(in_place_error, std::move(text));
    }
    if (!opts.password.empty()) {
        const reply_ptr r = command(ctx, {"AUTH", opts.password});
        std::string failure;
        if (!r) failure = lower_first(ctx->errstr);
        else if (r->type == REDIS_REPLY_ERROR) failure = std::string(r->str, r->len);
        if (!failure.empty()) {
            redisFree(ctx);
            return dial_result(in_place_error, "auth " + opts.host + ": " + failure);
        }
    }
    return ctx;
}

}  // namespace

void detail::pool_state::give_back(redisContext* ctx, bool broken) {
    redisContext* to_close = nullptr;
    {
        std::lock_guard lock(mutex);
        // The pool's destructor sets closed under this same lock, so a connection returned late is
        // closed here rather than parked.
        if (broken || ctx->err != 0 || closed || opts.max_idle <= 0) {
            to_close = ctx;
            --active;
        } else {
            idle.push_front({ctx, std::chrono::steady_clock::now()});
            // One entry was added, so removing one restores the limit: with max_idle 2 and two
            // idle, the push makes 3 and the oldest is closed.
            if (idle.size() > static_cast<std::uint64_t>(opts.max_idle)) {
                to_close = idle.back().ctx;
                idle.pop_back();
                --active;
            }
        }
    }
    if (to_close != nullptr) redisFree(to_close);
}

conn::conn(std::shared_ptr<detail::pool_state> owner, redisContext* ctx) noexcept
    : owner_(std::move(owner)), ctx_(ctx) {}

conn::conn(conn&& other) noexcept
    : owner_(std::move(other.owner_)), ctx_(other.ctx_), broken_(other.broken_) {
    // With no context left, the source's reset() returns nothing, so the connection goes back
    // once.
    other.ctx_ = nullptr;
}

conn& conn::operator=(conn&& other) noexcept {
    if (this != &other) {
        // Gives back the connection held so far; overwriting ctx_ without this would leak it and
        // keep its slot counted.
        reset();
        owner_ = std::move(other.owner_);
        ctx_ = other.ctx_;
        broken_ = other.broken_;
        other.ctx_ = nullptr;
    }
    return *this;
}

conn::~conn() { reset(); }

void conn::reset() noexcept {
    if (ctx_ != nullptr && owner_) owner_->give_back(ctx_, broken_);
    owner_.reset();
    ctx_ = nullptr;
    broken_ = false;
}

pool::pool(options opts) : state_(std::make_shared<detail::pool_state>(std::move(opts))) {}

pool::~pool() {
    std::deque<detail::idle_conn> idle;
    {
        std::lock_guard lock(state_->mutex);
        state_->closed = true;
        idle.swap(state_->idle);
        // Borrowed connections stay counted; their handles keep the state alive and close them
        // through give_back().
        state_->active -= idle.size();
    }
    for (const detail::idle_conn& c : idle) redisFree(c.ctx);
}

conn_result pool::get() {
    detail::pool_state& s = *state_;
    const auto timeout = s.opts.idle_timeout;
    for (;;) {
        std::vector<redisContext*> stale;
        redisContext* candidate = nullptr;
        bool may_dial = false;
        {
            std::lock_guard lock(s.mutex);
            if (timeout.count() > 0) {
                const auto now = std::chrono::steady_clock::now();
                // Returns go to the front, so the back has been idle longest and the scan can stop
                // at the first entry still within the timeout.
                while (!s.idle.empty() && now - s.idle.back().since > timeout) {
                    stale.push_back(s.idle.back().ctx);
                    s.idle.pop_back();
                    --s.active;
                }
            }
            if (!s.idle.empty()) {
                candidate = s.idle.front().ctx;
                s.idle.pop_front();
            } else if (s.opts.max_active <= 0 || s.active < static_cast<std::uint64_t>(s.opts.max_active)) {
                // Counting before the dial keeps concurrent borrowers within the limit: with
                // max_active 5 and 4 open, one borrower raises the count to 5 and the next is
                // refused.
                ++s.active;  // the slot is held while dialling
                may_dial = true;
            }
        }
        for (redisContext* c : stale) redisFree(c);

        if (candidate != nullptr) {
            if (ping(candidate)) return conn(state_, candidate);
            // The candidate left the queue but still holds its slot, which must be released before
            // the loop tries the next idle connection or dials.
            redisFree(candidate);
            std::lock_guard lock(s.mutex);
            --s.active;
            continue;
        }
        if (!may_dial) return conn_result(in_place_error, "connection pool exhausted");

        auto dialled = dial(s.opts);
        if (!dialled) {
            // Releases the reserved slot; otherwise repeated dial failures would use up max_active
            // with nothing open.
            std::lock_guard lock(s.mutex);
            --s.active;
            return conn_result(in_place_error, dialled.error());
        }
        return conn(state_, *dialled);
    }
}

std::size_t pool::active_count() const {
    std::lock_guard lock(state_->mutex);
    return state_->active;
}

std::size_t pool::idle_count() const {
    std::lock_guard lock(state_->mutex);
    return state_->idle.size();
}

void Setup() {
    const setting::Redis& r = setting::RedisSetting;
    // The values are matched to the members of options by position, so both must keep the same
    // order.
    RedisConn = std::make_unique<pool>(options{
        r.Host, r.Password, r.MaxIdle, r.MaxActive, std::chrono::nanoseconds(r.IdleTimeout)});
}

}  // namespace gredis
