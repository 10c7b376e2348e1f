#pragma once
// The service's own log file: one dated file below the runtime directory,
// opened once at start-up, taking INFO lines such as
//   [INFO][auth.cpp:42]2024/05/01 10:20:30 [Username.Required must not be empty]

#include "file/file.hpp"

#include <array>
#include <charconv>
#include <chrono>
#include <ctime>
#include <source_location>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

namespace logging {

/// A line's severity; its name is levelFlags[level].
enum class Level : int { DEBUG = 0, INFO = 1, WARN = 2, ERROR = 3, FATAL = 4 };

inline constexpr std::array<std::string_view, 5> levelFlags{"DEBUG", "INFO", "WARN", "ERROR",
                                                            "FATAL"};

/// Writes the local time `t` with `layout` in reference-date notation: "2006"
/// the four-digit year, "01" the month, "02" the day, "15" the hour (24-hour
/// clock), "04" the minutes, "05" the seconds, each of two digits; every other
/// character is copied. "20060102" gives e.g. "20240501".
std::string format_layout(std::string_view layout, const std::tm& t);

/// The log directory below the working directory: RuntimeRootPath followed
/// by LogSavePath (plain concatenation, as the settings give them).
std::string getLogFilePath();

/// The log file's name for the current local date: LogSaveName, the date in
/// the layout TimeFormat, ".", LogFileExt.
std::string getLogFileName();

/// "[LEVEL][file:line]" with the base name of `where`'s file, or "[LEVEL]"
/// when `where` names no file.
std::string make_prefix(Level level, const std::source_location& where);

/// The whole line: the prefix, the local time `t` as "YYYY/MM/DD HH:MM:SS ",
/// then "[", `message`, "]" and a line feed.
std::string format_line(Level level, const std::source_location& where,
                        std::chrono::system_clock::time_point t, std::string_view message);

/// Opens (creating directory and file as needed) the log file named by the
/// settings, as Setup does, and makes it the target of every later line; a
/// file opened before is closed. Returns the error text on failure.
file::result_void Open();

/// Open(), ending the process with "logging.Setup err: <error>" on the
/// standard log when it fails. The file chosen here stays in use until the
/// process ends, past midnight too.
void Setup();

/// Appends one line (format_line with the current time) to the log file in a
/// single write; lines of concurrent callers never mix. Before Setup, and when
/// the write fails, the line is dropped.
void write(Level level, const std::source_location& where, std::string_view message);

namespace detail {

/// Appends the default text form of `v`: text as is, true/false, numbers in
/// decimal (reals in their shortest form), anything else through operator<<.
template <class T>
void append_text(std::string& out, const T& v) {
    if constexpr (std::is_same_v<T, bool>) {
        out += v ? "true" : "false";
    } else if constexpr (std::is_same_v<T, const char*> || std::is_same_v<T, char*>) {
        if (v != nullptr) out += v;
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        out += std::string_view(v);
    } else if constexpr (std::is_same_v<T, char>) {
        out += v;
    } else if constexpr (std::is_arithmetic_v<T>) {
        char buf[64];
        const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
        if (ec == std::errc()) out.append(buf, end);
    } else {
        std::ostringstream os;
        os << v;
        out += os.str();
    }
}

}  // namespace detail

/// The first value of an Info call. Converting to it records where the call
/// stands in the caller's source, which the line's prefix names.
class first_value {
public:
    template <class T>
    first_value(const T& v, std::source_location where = std::source_location::current())
        : where_(where) {
        detail::append_text(text_, v);
    }

    const std::string& text() const noexcept { return text_; }
    const std::source_location& where() const noexcept { return where_; }

private:
    std::string text_;
    std::source_location where_;
};

/// Writes one INFO line whose message is the values separated by blanks:
/// logging::Info("Username.Required", "must not be empty").
template <class... Rest>
void Info(const first_value& first, const Rest&... rest) {
    std::string message = first.text();
    ((message += ' ', detail::append_text(message, rest)), ...);
    write(Level::INFO, first.where(), message);
}

/// An INFO line with an empty list.
inline void Info(std::source_location where = std::source_location::current()) {
    write(Level::INFO, where, {});
}

}  // namespace logging
