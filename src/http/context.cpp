/*
 * Splits a request target into path and query, answers lookups on the request, runs the stage
 * chain and stores the reply. run() and next() share one index into the chain, so a stage can run
 * the rest inside itself without any stage running twice. The buffered and the streamed reply
 * replace each other's body.
 */
#include "http/context.hpp"

#include "http/file_payload.hpp"
#include "http/path.hpp"

#include <boost/url/parse.hpp>

#include <algorithm>

namespace http {

namespace {

std::string_view trim_blanks(std::string_view s) noexcept {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

}  // namespace

context::context(request_type request, std::string peer)
    : request_(std::move(request)), peer_(std::move(peer)) {
    std::string_view target = request_.target();
    auto origin = boost::urls::parse_origin_form(target);
    if (!origin) origin = boost::urls::parse_absolute_uri(target);
    if (!origin) {
        // Not a URL at all ("*", or text the parser refuses): keep it as sent so
        // that it simply matches no route.
        auto q = target.find('?');
        path_ = std::string(target.substr(0, q));
        if (q != std::string_view::npos) {
            has_query_ = true;
            raw_query_ = std::string(target.substr(q + 1));
        }
    } else {
        path_ = origin->path();
        if (path_.empty()) path_ = "/";
        has_query_ = origin->has_query();
        // Kept encoded because query() must split before decoding: in "a=1%262" the escaped "&"
        // belongs to the value "1&2".
        if (has_query_) raw_query_ = std::string(origin->encoded_query());
    }
    response_.version(request_.version());
    response_.result(bhttp::status::ok);
}

std::string_view context::method() const noexcept { return request_.method_string(); }

std::string_view context::header(std::string_view name) const noexcept {
    auto it = request_.find(name);
    if (it == request_.end()) return {};
    return it->value();
}

std::string_view context::param(std::string_view name) const noexcept {
    for (auto const& [key, value] : params_) {
        if (key == name) return value;
    }
    return {};
}

std::optional<std::string> context::query(std::string_view key) const {
    std::string_view rest = raw_query_;
    while (!rest.empty()) {
        auto end = rest.find_first_of("&;");
        std::string_view pair = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        if (pair.empty()) continue;
        auto eq = pair.find('=');
        // A key that cannot be decoded is skipped like one that does not match, so one bad pair
        // does not hide later ones.
        auto k = decode_form_component(pair.substr(0, eq));
        if (!k || *k != key) continue;
        if (eq == std::string_view::npos) return std::string{};
        auto v = decode_form_component(pair.substr(eq + 1));
        if (!v) continue;  // a broken value does not count as the key being present
        return v;
    }
    return std::nullopt;
}

std::string context::client_ip() const {
    std::string_view forwarded = header("X-Forwarded-For");
    if (!forwarded.empty()) {
        std::string_view first = trim_blanks(forwarded.substr(0, forwarded.find(',')));
        // A blank first entry falls through to X-Real-Ip; later entries of the list are not tried.
        if (!first.empty()) return std::string(first);
    }
    std::string_view real = trim_blanks(header("X-Real-Ip"));
    if (!real.empty()) return std::string(real);
    return peer_;
}

void context::next() {
    // Moves past the calling stage. With three stages, next() from stage 0 runs 1 and 2 and leaves
    // the index at 3, so the loop in run() ends when stage 0 returns. abort() works the same way
    // by setting the index to the end.
    ++index_;
    while (index_ < stages_.size()) {
        stages_[index_](*this);
        ++index_;
    }
}

void context::run(std::vector<stage> const& stages) {
    // The context keeps its own copy, so the chain does not depend on the caller's vector while it
    // runs.
    stages_ = stages;
    index_ = 0;
    while (index_ < stages_.size()) {
        stages_[index_](*this);
        ++index_;
    }
}

void context::reply(unsigned status, std::string_view content_type, std::string body) {
    response_.result(status);
    if (content_type.empty()) {
        response_.erase(bhttp::field::content_type);
    } else {
        response_.set(bhttp::field::content_type, content_type);
    }
    response_.body() = std::move(body);
    // Drops a file set earlier, which would otherwise remain attached beside the new body.
    file_.reset();
    written_ = true;
}

void context::reply_file(unsigned status, std::shared_ptr<file_payload> payload) {
    // Content-Type is left alone here, unlike in reply(), so a type from an earlier reply stays
    // unless it is changed on response().
    response_.result(status);
    response_.body().clear();
    file_ = std::move(payload);
    written_ = true;
}

}  // namespace http
