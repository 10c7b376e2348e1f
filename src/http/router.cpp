/*
 * Keeps the registered routes by method and picks the stage chain for each request. Registration
 * joins prefix and pattern into a cleaned path, parses it into segments and fixes a chain of
 * global, group and own stages. match() cleans the request path and looks for the most specific
 * route, then for one that differs only in the trailing slash, and otherwise hands out the 404
 * chain. Lookups only read the table, but it has no lock, so registration must not overlap with
 * matching on other threads.
 */
#include "http/router.hpp"

#include "http/mode.hpp"
#include "http/output.hpp"
#include "http/path.hpp"

#include <algorithm>
#include <map>

namespace http {

namespace {

// The numeric order is the order of precedence: more_specific() compares the values with <.
enum class seg_kind { literal = 0, param = 1, catch_all = 2 };

struct segment {
    seg_kind kind;
    std::string text;  ///< literal text, or the parameter's name
};

// The pattern text is kept to detect duplicates. The chain is shared and const, so a route_match
// can hold on to it while a request runs.
struct route {
    std::string pattern;
    std::vector<segment> segments;
    std::shared_ptr<const std::vector<stage>> chain;
    bool offload = false;
};

/// Splits an absolute path after its leading slash: "/" gives {""},
/// "/a/b/" gives {"a", "b", ""}.
std::vector<std::string_view> split_path(std::string_view path) {
    // The pieces are views into the caller's path, which must outlive them.
    std::vector<std::string_view> out;
    if (!path.empty() && path.front() == '/') path.remove_prefix(1);
    std::size_t i = 0;
    while (true) {
        std::size_t end = path.find('/', i);
        if (end == std::string_view::npos) {
            // The last piece is added even when empty, so the result has at least one element and
            // "/a" stays distinct from "/a/". After a trailing slash i equals the length, where
            // substr still yields an empty view.
            out.push_back(path.substr(i));
            return out;
        }
        out.push_back(path.substr(i, end - i));
        i = end + 1;
    }
}

std::vector<segment> parse_pattern(std::string_view pattern) {
    auto parts = split_path(pattern);
    std::vector<segment> out;
    out.reserve(parts.size());
    for (std::size_t i = 0; i < parts.size(); ++i) {
        std::string_view p = parts[i];
        // A lone ":" or "*" is literal text, and so is "*name" anywhere but in the last segment.
        if (p.size() > 1 && p.front() == ':') {
            out.push_back({seg_kind::param, std::string(p.substr(1))});
        } else if (p.size() > 1 && p.front() == '*' && i + 1 == parts.size()) {
            out.push_back({seg_kind::catch_all, std::string(p.substr(1))});
        } else {
            out.push_back({seg_kind::literal, std::string(p)});
        }
    }
    return out;
}

/// Matches `segs` against a route; fills `params` on success.
bool match_route(const route& r, const std::vector<std::string_view>& segs, params_type& params) {
    // find() reuses one params object for all candidates, so leftovers of the previous attempt
    // must go. A failed match can leave some entries behind.
    params.clear();
    for (std::size_t i = 0; i < r.segments.size(); ++i) {
        auto const& s = r.segments[i];
        if (s.kind == seg_kind::catch_all) {
            if (i >= segs.size()) return false;
            std::string rest;
            for (std::size_t j = i; j < segs.size(); ++j) {
                rest.push_back('/');
                rest.append(segs[j]);
            }
            params.emplace_back(s.text, std::move(rest));
            return true;
        }
        if (i >= segs.size()) return false;
        if (s.kind == seg_kind::param) {
            // "/user/" therefore does not match "/user/:id" with an empty id.
            if (segs[i].empty()) return false;
            params.emplace_back(s.text, std::string(segs[i]));
            continue;
        }
        if (segs[i] != s.text) return false;
    }
    // Without a catch-all the whole path must be used up: the pattern "/a" does not match "/a/b".
    return r.segments.size() == segs.size();
}

/// True when `a` is more specific than `b`: at the first segment where their
/// kinds differ, literal beats parameter beats catch-all.
bool more_specific(const route& a, const route& b) {
    std::size_t n = std::min(a.segments.size(), b.segments.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (a.segments[i].kind != b.segments[i].kind) return a.segments[i].kind < b.segments[i].kind;
    }
    return a.segments.size() > b.segments.size();
}

// An empty pattern stands for the prefix itself. Otherwise trailing slashes of the prefix are
// dropped and one is put back if the pattern lacks it: "/api/" and "users" are joined as
// "/api/users".
std::string join_paths(std::string_view prefix, std::string_view pattern) {
    if (pattern.empty()) return clean_path(prefix);
    std::string joined(prefix);
    while (!joined.empty() && joined.back() == '/') joined.pop_back();
    if (pattern.front() != '/') joined.push_back('/');
    joined.append(pattern);
    return clean_path(joined);
}

/// Keeps the characters a path prefix may reasonably hold, so that a forged
/// X-Forwarded-Prefix cannot turn the Location into another site ("/\evil")
/// or smuggle anything into the header.
std::string safe_prefix(std::string_view raw) {
    std::string kept;
    for (char c : raw) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
        if (ok) kept.push_back(c);
    }
    if (kept.empty()) return {};
    // Cleaning has to follow the filter, since dropping characters can create new sequences:
    // "/\/x" turns into "//x" only when the backslash is gone.
    std::string cleaned = clean_path(kept);
    while (!cleaned.empty() && cleaned.back() == '/') cleaned.pop_back();
    return cleaned;  // "" for a prefix that is only "/"
}

// Callers build the text in any mode; only the writing depends on debug mode.
void debug_line(std::string text) {
    if (current_mode() != mode::debug) return;
    text.insert(0, "[KORRIN-debug] ");
    text.push_back('\n');
    write_stdout(text);
}

}  // namespace

// not_found must be rebuilt whenever globals changes. The transparent std::less<> lets find() look
// up a string_view without building a string.
struct route_table {
    std::vector<stage> globals;
    std::map<std::string, std::vector<route>, std::less<>> routes;
    std::shared_ptr<const std::vector<stage>> not_found;

    void rebuild_not_found() {
        // A new vector replaces the old one instead of being edited, because requests in progress
        // may still share the previous chain.
        auto chain = std::make_shared<std::vector<stage>>(globals);
        chain->push_back([](context& ctx) { ctx.reply(404, "text/plain", "404 page not found"); });
        not_found = std::move(chain);
    }

    void add(std::string_view method, std::string pattern, std::string_view handler_name,
             std::vector<stage> const& group_stages, std::vector<stage> stages, bool offload) {
        auto& list = routes[std::string(method)];
        for (auto const& r : list) {
            // Only identical text counts as a duplicate: "/u/:id" and "/u/:name" are both stored,
            // and find() then prefers the earlier one.
            if (r.pattern == pattern) return;  // the first registration stays
        }
        // The globals are copied at this point, which is why a later use() does not reach this
        // route. Group stages are copied too, as the group needs them for its next route; the
        // route's own stages are moved.
        auto chain = std::make_shared<std::vector<stage>>(globals);
        chain->insert(chain->end(), group_stages.begin(), group_stages.end());
        chain->insert(chain->end(), std::make_move_iterator(stages.begin()),
                      std::make_move_iterator(stages.end()));
        // The count covers the whole chain: two global stages, one group stage and one of the
        // route's own print "(4 handlers)".
        debug_line(std::string(method) + " " + pattern + " --> " + std::string(handler_name) + " (" +
                   std::to_string(chain->size()) + " handlers)");
        route r{pattern, parse_pattern(pattern), std::move(chain), offload};
        list.push_back(std::move(r));
    }

    // Returns a pointer into the method's vector, valid until another route is added for that
    // method, or nullptr with params untouched.
    const route* find(std::string_view method, std::string_view path, params_type& params) const {
        auto it = routes.find(method);
        // Methods do not stand in for each other: a path registered only for GET is not found for
        // HEAD.
        if (it == routes.end()) return nullptr;
        auto segs = split_path(path);
        const route* best = nullptr;
        params_type scratch;
        for (auto const& r : it->second) {
            if (!match_route(r, segs, scratch)) continue;
            // All routes are tried, since a later one may be more specific. On a tie
            // more_specific() is false and the earlier registration stays.
            if (best == nullptr || more_specific(r, *best)) {
                best = &r;
                params = scratch;
            }
        }
        return best;
    }
};

void group::handle(std::string_view method, std::string_view pattern, std::string_view handler_name,
                   std::vector<stage> stages, offload where) {
    // Offloading adds up: a route can ask for it, but offload::no cannot undo the group's setting.
    table_->add(method, join_paths(prefix_, pattern), handler_name, stages_, std::move(stages),
                offload_ || where == offload::yes);
}

group group::sub_group(std::string_view prefix, std::vector<stage> stages, offload where) const {
    // A snapshot: stages added to the parent afterwards do not reach the nested group.
    std::vector<stage> all = stages_;
    all.insert(all.end(), std::make_move_iterator(stages.begin()),
               std::make_move_iterator(stages.end()));
    return group(table_, join_paths(prefix_, prefix), std::move(all),
                 offload_ || where == offload::yes);
}

router::router() : table_(std::make_unique<route_table>()) {
    // Needed before the first match(), which promises a chain that is never null.
    table_->rebuild_not_found();
    debug_line("[WARNING] Running in debug mode. Set RunMode = release in production.");
}

// Defined here because unique_ptr needs the complete route_table to delete it, and the header only
// declares that type.
router::~router() = default;
router::router(router&&) noexcept = default;
router& router::operator=(router&&) noexcept = default;

void router::use(stage s) {
    table_->globals.push_back(std::move(s));
    table_->rebuild_not_found();
}

void router::handle(std::string_view method, std::string_view pattern,
                    std::string_view handler_name, std::vector<stage> stages, offload where) {
    table_->add(method, join_paths("", pattern), handler_name, {}, std::move(stages),
                where == offload::yes);
}

group router::group(std::string_view prefix, std::vector<stage> stages, offload where) {
    // The qualified name is required, as plain group means this member function inside router.
    return http::group(table_.get(), join_paths("", prefix), std::move(stages),
                       where == offload::yes);
}

route_match router::match(context& ctx) const {
    std::string cleaned = clean_path(ctx.path());
    params_type params;
    if (const route* r = table_->find(ctx.method(), cleaned, params)) {
        ctx.set_params(std::move(params));
        return {r->chain, r->offload};
    }
    // The root has no counterpart without its slash, and removing it would leave an empty path.
    if (cleaned != "/") {
        std::string other = cleaned;
        if (other.back() == '/') {
            other.pop_back();
        } else {
            other.push_back('/');
        }
        // Only the existence of the other route matters here; the parameters it fills are dropped.
        // If "/users" is registered, a request for "/users/?p=2" with the forwarded prefix "/app"
        // is sent to "/app/users?p=2".
        if (table_->find(ctx.method(), other, params) != nullptr) {
            std::string location = safe_prefix(ctx.header("X-Forwarded-Prefix"));
            location += escape_path(other);
            if (ctx.has_query()) {
                location.push_back('?');
                location += ctx.raw_query();
            }
            // After a 301 clients may switch to GET, whereas 307 makes them repeat method and
            // body, so every method but GET gets 307.
            unsigned status = ctx.method() == "GET" ? 301 : 307;
            auto chain = std::make_shared<std::vector<stage>>(table_->globals);
            // Captured by value, since the chain runs after match() has returned and its locals
            // are gone.
            chain->push_back([status, location, from = cleaned](context& c) {
                debug_line("redirecting request " + std::to_string(status) + ": " + from + " --> " +
                           location);
                c.reply(status, "", "");
                c.response().set(bhttp::field::location, location);
            });
            return {std::move(chain), false};
        }
    }
    return {table_->not_found, false};
}

void router::serve(context& ctx) const {
    // The local m keeps the chain alive during the run. Its offload flag is not consulted, as
    // everything runs on the calling thread.
    auto m = match(ctx);
    ctx.run(*m.chain);
}

}  // namespace http
