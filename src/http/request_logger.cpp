/*
 * Times each request around the rest of its stage chain and prints one log line for it.
 * request_logger() settles on colour once, when the stage is built; the stage it returns fills a
 * log_entry after ctx.next() comes back and hands it to format_log_line(), which puts the line
 * together from the time, duration, padding and colour helpers. The formatting functions work from
 * their arguments alone, so they can be called without a request or a terminal.
 */
#include "http/request_logger.hpp"

#include "http/output.hpp"

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace http {

namespace {

/// Appends the fraction digits of v / 10^prec, trimmed of trailing zeros
/// (with the dot only when a digit is left); returns the integer part.
std::uint64_t append_fraction(std::string& out, std::uint64_t v, int prec) {
    // Digits come off the low end of v, so each is inserted at the front. With prec 3, 1500 gives
    // ".5" and returns 1, while 12000 adds nothing and returns 12.
    std::string digits;
    bool printed = false;
    for (int i = 0; i < prec; ++i) {
        auto digit = static_cast<char>('0' + v % 10);
        // Once a non-zero digit has been seen, later zeros count: 1050 with prec 3 drops the last
        // 0 but keeps the inner one, giving ".05".
        printed = printed || digit != '0';
        if (printed) digits.insert(digits.begin(), digit);
        v /= 10;
    }
    if (printed) {
        out.push_back('.');
        out += digits;
    }
    return v;
}

/// Number of code points, so that "µs" pads like the two characters it shows.
std::size_t display_width(std::string_view s) {
    std::size_t n = 0;
    for (char c : s) {
        // UTF-8 continuation bytes have the form 10xxxxxx; skipping them counts each code point
        // once.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    }
    return n;
}

std::string pad_left(std::string_view s, std::size_t width) {
    std::size_t w = display_width(s);
    // The comparison keeps the unsigned subtraction from wrapping; text wider than the column is
    // passed on uncut.
    std::string out(w < width ? width - w : 0, ' ');
    out += s;
    return out;
}

std::string pad_right(std::string_view s, std::size_t width) {
    std::string out(s);
    std::size_t w = display_width(s);
    if (w < width) out.append(width - w, ' ');
    return out;
}

std::string_view status_colour(unsigned status) {
    if (status >= 200 && status < 300) return "\033[97;42m";
    if (status >= 300 && status < 400) return "\033[90;47m";
    if (status >= 400 && status < 500) return "\033[90;43m";
    // 1xx statuses land here together with 5xx and anything else outside 200 to 499.
    return "\033[97;41m";
}

std::string_view method_colour(std::string_view m) {
    if (m == "GET") return "\033[97;44m";
    if (m == "POST") return "\033[97;46m";
    if (m == "PUT") return "\033[90;43m";
    if (m == "DELETE") return "\033[97;41m";
    if (m == "PATCH") return "\033[97;42m";
    if (m == "HEAD") return "\033[97;45m";
    if (m == "OPTIONS") return "\033[90;47m";
    // Methods are compared case-sensitively; an unlisted one gets the reset sequence and so
    // appears uncoloured.
    return "\033[0m";
}

constexpr std::string_view reset = "\033[0m";

}  // namespace

std::string format_duration(std::chrono::nanoseconds d) {
    std::int64_t count = d.count();
    // Without this case zero would fall into the nanosecond branch and read "0ns".
    if (count == 0) return "0s";
    bool negative = count < 0;
    // Magnitude as unsigned so that the most negative value does not overflow.
    std::uint64_t u = negative ? 0 - static_cast<std::uint64_t>(count)
                               : static_cast<std::uint64_t>(count);
    std::string out;
    constexpr std::uint64_t second = 1'000'000'000;
    if (u < second) {
        if (u < 1'000) {
            out = std::to_string(u) + "ns";
        } else if (u < 1'000'000) {
            std::string frac;
            std::uint64_t whole = append_fraction(frac, u, 3);
            out = std::to_string(whole) + frac + "µs";
        } else {
            std::string frac;
            std::uint64_t whole = append_fraction(frac, u, 6);
            out = std::to_string(whole) + frac + "ms";
        }
    } else {
        std::string frac;
        // 63'500'000'000 ns yields secs 63 and frac ".5": first "3.5s", then "1m" goes in front.
        std::uint64_t secs = append_fraction(frac, u, 9);
        out = std::to_string(secs % 60) + frac + "s";
        std::uint64_t mins = secs / 60;
        if (mins > 0) {
            out = std::to_string(mins % 60) + "m" + out;
            // Nested under the minutes test so that zero minutes still show once there are hours:
            // 3600 s gives mins 60, then "0m0s", then "1h0m0s". Hours are not split into days.
            std::uint64_t hours = mins / 60;
            if (hours > 0) out = std::to_string(hours) + "h" + out;
        }
    }
    if (negative) out.insert(out.begin(), '-');
    return out;
}

std::string format_log_time(const std::tm& t) {
    char buf[64];
    // std::tm counts years from 1900 and months from 0.
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d - %02d:%02d:%02d", t.tm_year + 1900,
                  t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    return buf;
}

std::string format_log_line(const log_entry& e) {
    auto latency = e.latency;
    // Exactly one minute keeps its fraction rules; 61.7 s is truncated, not rounded, to "1m1s".
    if (latency > std::chrono::minutes(1)) {
        latency = std::chrono::duration_cast<std::chrono::seconds>(latency);
    }
    std::string status = std::to_string(e.status);
    std::string line = "[KORRIN] ";
    line += format_log_time(e.end);
    line += " |";
    if (e.colour) line += status_colour(e.status);
    // The blanks on both sides lie between colour and reset, so they are part of the coloured
    // block.
    line += " " + pad_left(status, 3) + " ";
    if (e.colour) line += reset;
    line += "| " + pad_left(format_duration(latency), 13);
    line += " | " + pad_left(e.client_ip, 15);
    line += " |";
    if (e.colour) line += method_colour(e.method);
    line += " " + pad_right(e.method, 7) + " ";
    if (e.colour) line += reset;
    line += " " + e.path + "\n";
    for (auto const& err : e.errors) line += err + "\n";
    return line;
}

bool stdout_wants_colour() {
    // An unset TERM does not rule colour out; the terminal test then decides alone.
    const char* term = std::getenv("TERM");
    if (term != nullptr && std::string_view(term) == "dumb") return false;
    return ::isatty(STDOUT_FILENO) == 1;
}

stage request_logger() {
    // Evaluated once per stage, not per request; the lambda keeps the result.
    bool colour = stdout_wants_colour();
    return [colour](context& ctx) {
        // The steady clock is unaffected by wall-clock changes; the wall clock supplies only the
        // printed end time.
        auto start = std::chrono::steady_clock::now();
        // Path and query as received, before later stages could touch anything.
        std::string path = ctx.path();
        if (!ctx.raw_query().empty()) path += "?" + ctx.raw_query();

        // Nothing here catches exceptions, so one that leaves the later stages skips the log line.
        ctx.next();

        log_entry e;
        std::time_t now = std::time(nullptr);
        // localtime_r fills the caller's struct instead of a shared static one, which matters when
        // chains run on several threads.
        localtime_r(&now, &e.end);
        e.latency = std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::steady_clock::now() - start);
        e.status = ctx.status();
        e.client_ip = ctx.client_ip();
        e.method = std::string(ctx.method());
        e.path = std::move(path);
        e.errors = ctx.errors();
        e.colour = colour;
        write_stdout(format_log_line(e));
    };
}

}  // namespace http
