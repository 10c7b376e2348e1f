/*
 * Runs the rest of the stage chain inside a try block and turns an escaping exception into a
 * report on standard error. The error text then decides the outcome: a lost peer leads to a
 * dropped connection, anything else to a 500 unless a reply was already set. Request headers join
 * the report in debug mode, with two of them masked.
 */
#include "http/crash_guard.hpp"

#include "http/mode.hpp"
#include "http/output.hpp"
#include "http/request_logger.hpp"

#include <boost/beast/core/string.hpp>

#include <cstdlib>
#include <ctime>
#include <exception>

#include <execinfo.h>

namespace http {

namespace {

/// Stack of the catch point, one frame per line.
std::string stack_trace() {
    // Holds at most 64 frames; deeper stacks are cut. The throw has already unwound to the guard,
    // so the throwing function's own frames are gone.
    void* frames[64];
    int n = ::backtrace(frames, 64);
    char** names = ::backtrace_symbols(frames, n);
    std::string out;
    for (int i = 0; i < n; ++i) {
        // backtrace_symbols returns null when it cannot allocate, and each frame then prints as
        // "?".
        out += names != nullptr ? names[i] : "?";
        out += "\n";
    }
    std::free(names);  // NOLINT: backtrace_symbols hands over one malloc'd block
    return out;
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string now_text() {
    std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    return format_log_time(t);
}

}  // namespace

std::string masked_header_lines(const request_type& req) {
    std::string out;
    for (auto const& f : req) {
        std::string_view name = f.name_string();
        bool secret = boost::beast::iequals(name, "Authorization") || boost::beast::iequals(name, "Token");
        out.append(name);
        out += ": ";
        if (secret) {
            out += "*";
        } else {
            out.append(f.value());
        }
        out += "\r\n";
    }
    return out;
}

std::string crash_report(std::string_view time, std::string_view error, std::string_view trace,
                         const request_type* headers) {
    std::string out = "[KORRIN-recovery] ";
    out.append(time);
    out += " crash caught:\n";
    if (headers != nullptr) {
        out += masked_header_lines(*headers);
        out += "\n";
    }
    out.append(error);
    out += "\n";
    out.append(trace);
    return out;
}

bool is_broken_connection(std::string_view error) {
    // System messages may be capitalized, as in "Broken pipe", so the text is lowered first; the
    // phrases searched for must stay lower-case.
    std::string e = lower(error);
    return e.find("broken pipe") != std::string::npos ||
           e.find("connection reset by peer") != std::string::npos;
}

stage crash_guard() {
    return [](context& ctx) {
        // Declared outside the try block because the exception, and the text what() points to, may
        // be gone once the handler ends.
        std::string error;
        try {
            ctx.next();
            return;
        } catch (const std::exception& ex) {
            error = ex.what();
        } catch (...) {
            error = "unknown exception";
        }
        const request_type* headers = current_mode() == mode::debug ? &ctx.request() : nullptr;
        write_stderr(crash_report(now_text(), error, stack_trace(), headers));
        // The index still points at the stage that threw; without this the chain would go on with
        // the stage after it.
        ctx.abort();
        if (is_broken_connection(error)) {
            // Nothing can be sent to this peer, so the error is kept for the request log instead.
            ctx.record_error(error);
            ctx.drop_connection();
            return;
        }
        if (ctx.written()) return;
        ctx.reply(500, "", "");
    };
}

}  // namespace http
