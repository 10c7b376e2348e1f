#pragma once
// The request log: one line on standard output per request, written after
// the rest of the chain has run.

#include "http/context.hpp"

#include <chrono>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace http {

/// Compact duration notation: "0s"; below one second an integer of ns or a
/// decimal of µs or ms trimmed of trailing zeros ("500ns", "12µs",
/// "1.234567ms"); from one second on hours, minutes and seconds ("2.5s",
/// "1m3s", "1h0m0s"). Negative durations carry a leading "-".
std::string format_duration(std::chrono::nanoseconds d);

/// "2020/01/02 - 15:04:05" from a broken-down time.
std::string format_log_time(const std::tm& t);

/// Everything one request-log line shows.
struct log_entry {
    std::tm end{};                    ///< local time at the end of the request
    unsigned status = 0;
    std::chrono::nanoseconds latency{0};  ///< cut to whole seconds by the builder above 1 minute
    std::string client_ip;
    std::string method;
    std::string path;                 ///< with "?" and the raw query when there is one
    std::vector<std::string> errors;  ///< printed one per line after the line
    bool colour = false;
};

/// The complete text the logger writes for one request, ending in a line feed.
std::string format_log_line(const log_entry& e);

/// True when standard output is a terminal and TERM is not "dumb".
bool stdout_wants_colour();

/// The logging stage: notes the start, runs the rest of the chain, then writes
/// format_log_line() to standard output in a single write.
stage request_logger();

}  // namespace http
