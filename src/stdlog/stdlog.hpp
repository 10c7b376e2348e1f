#pragma once
// The standard log: start-up and fatal lines on standard error, each line
// stamped with the local date and time.

#include <chrono>
#include <string>
#include <string_view>

namespace stdlog {

/// The stamp that begins every standard-log line: the local time of `t` as
/// "YYYY/MM/DD HH:MM:SS " (with the trailing blank).
std::string prefix(std::chrono::system_clock::time_point t);

/// Writes the stamp of the current local time, `line` and a line feed (unless
/// `line` already ends in one) to standard error in one write. Safe to call
/// from several threads: lines never mix. Write failures are ignored.
void print(std::string_view line);

/// Prints `line` as print() does, then ends the process with exit status 1.
[[noreturn]] void fatal(std::string_view line);

}  // namespace stdlog
