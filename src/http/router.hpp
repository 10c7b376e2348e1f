#pragma once
// Routes by method and path to stage chains.
//
// A route's chain is the global stages (use()), then its group's stages, then
// its own stages, fixed when the route is registered. Requests that match no
// route still pass the global stages before their 404 or trailing-slash redirect.

#include "http/context.hpp"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace http {

/// Where a route's chain runs: on the connection's I/O thread (static files,
/// fixed replies) or on the worker pool (anything that may block, such as
/// database work), so that a slow handler never holds up other connections.
enum class offload : bool { no = false, yes = true };

/// The chain chosen for one request.
struct route_match {
    std::shared_ptr<const std::vector<stage>> chain;  ///< never null
    bool offload = false;
};

class router;
struct route_table;  // private to router.cpp

/// Routes registered under a common prefix with stages of their own. A group
/// refers to its router's table; it stays valid as long as the router object
/// (moved or not) lives.
class group {
public:
    /// Registers `method` on prefix + `pattern`; see router::handle.
    void handle(std::string_view method, std::string_view pattern, std::string_view handler_name,
                std::vector<stage> stages, offload where = offload::no);
    /// A nested group: its prefix and stages follow this group's.
    group sub_group(std::string_view prefix, std::vector<stage> stages = {},
                    offload where = offload::no) const;
    /// Adds a stage to routes registered on this group from now on.
    void use(stage s) { stages_.push_back(std::move(s)); }

private:
    friend class router;
    group(route_table* t, std::string prefix, std::vector<stage> stages, bool offload)
        : table_(t), prefix_(std::move(prefix)), stages_(std::move(stages)), offload_(offload) {}

    route_table* table_;
    std::string prefix_;
    std::vector<stage> stages_;
    bool offload_;
};

class router {
public:
    /// In debug mode writes a warning line about the mode to standard output.
    router();
    ~router();
    router(router&&) noexcept;
    router& operator=(router&&) noexcept;
    router(const router&) = delete;
    router& operator=(const router&) = delete;

    /// Adds a global stage: it runs first on routes registered from now on and
    /// on every request that matches no route.
    void use(stage s);

    /// Registers `method` (exact, "GET") on `pattern`. Pattern segments are
    /// literal text, ":name" (one non-empty segment, the parameter `name`) or a
    /// final "*name" (the rest of the path, from its slash on, as `name`).
    /// A pattern already registered for the method keeps its first chain.
    /// In debug mode writes one line naming method, pattern, handler and the
    /// length of the chain.
    void handle(std::string_view method, std::string_view pattern, std::string_view handler_name,
                std::vector<stage> stages, offload where = offload::no);

    /// A group of routes below `prefix` whose chains include `stages`; with
    /// offload::yes every route of the group runs on the worker pool.
    http::group group(std::string_view prefix, std::vector<stage> stages = {},
                     offload where = offload::no);

    /// Chooses the chain for ctx's request and sets its route parameters:
    /// the matching route, else a trailing-slash redirect, else the 404 reply.
    route_match match(context& ctx) const;

    /// match() and run the chain on the calling thread (tests, simple callers).
    void serve(context& ctx) const;

private:
    std::unique_ptr<route_table> table_;
};

}  // namespace http
