/*
 * Builds log lines and appends them to one file shared by the whole process. Open works out the
 * file's name and directory from the settings, opens it and stores the handle in the object behind
 * target(); write formats a line and sends it to that handle. The settings must therefore be
 * loaded before Open or Setup runs. One mutex guards both the replacement of the handle and its
 * use.
 */
#include "logging/logging.hpp"

#include "setting/setting.hpp"
#include "stdlog/stdlog.hpp"

#include <cerrno>
#include <cstdio>
#include <mutex>

#include <unistd.h>

namespace logging {

namespace {

// `F` may be read or replaced only while `mutex` is held.
struct log_file {
    std::mutex mutex;
    file::handle F;
};

// Built on first use, which C++ guarantees to happen once even when several threads arrive
// together.
log_file& target() {
    static log_file f;
    return f;
}

// `width` is a minimum: 5 with width 2 gives "05", and a longer number keeps all its digits.
void append_digits(std::string& out, int value, int width) {
    char buf[16];
    const int n = std::snprintf(buf, sizeof buf, "%0*d", width, value);
    if (n > 0) out.append(buf, static_cast<std::size_t>(n));
}

std::tm local_now() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

}  // namespace

// Reads the layout from left to right and writes to a separate string, so digits already produced
// are not matched again. For 1 May 2024, "20060102" is consumed as "2006", "01", "02" and gives
// "20240501".
std::string format_layout(std::string_view layout, const std::tm& t) {
    std::string out;
    while (!layout.empty()) {
        if (layout.starts_with("2006")) {
            append_digits(out, t.tm_year + 1900, 4);
            layout.remove_prefix(4);
            continue;
        }
        const std::string_view two = layout.substr(0, 2);
        // -1 marks "no match", because 0 is a real value for hours, minutes and seconds.
        int value = -1;
        if (two == "01") value = t.tm_mon + 1;
        else if (two == "02") value = t.tm_mday;
        else if (two == "15") value = t.tm_hour;
        else if (two == "04") value = t.tm_min;
        else if (two == "05") value = t.tm_sec;
        if (value >= 0) {
            append_digits(out, value, 2);
            layout.remove_prefix(2);
            continue;
        }
        out += layout.front();
        layout.remove_prefix(1);
    }
    return out;
}

std::string getLogFilePath() {
    return setting::AppSetting.RuntimeRootPath + setting::AppSetting.LogSavePath;
}

std::string getLogFileName() {
    const auto& app = setting::AppSetting;
    return app.LogSaveName + format_layout(app.TimeFormat, local_now()) + "." + app.LogFileExt;
}

std::string make_prefix(Level level, const std::source_location& where) {
    const auto index = static_cast<std::size_t>(level);
    // A negative level turns into a huge index in the unsigned cast, so this one comparison covers
    // both ends; such a level prints "[]".
    const std::string_view name = index < levelFlags.size() ? levelFlags[index] : "";
    std::string out = "[" + std::string(name) + "]";
    const std::string_view path = where.file_name();
    if (path.empty()) return out;
    const auto slash = path.rfind('/');
    const std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
    out += "[" + std::string(base) + ":" + std::to_string(where.line()) + "]";
    return out;
}

std::string format_line(Level level, const std::source_location& where,
                        std::chrono::system_clock::time_point t, std::string_view message) {
    std::string line = make_prefix(level, where);
    line += stdlog::prefix(t);
    line += '[';
    line += message;
    line += "]\n";
    return line;
}

file::result_void Open() {
    auto opened = file::MustOpen(getLogFileName(), getLogFilePath());
    if (!opened) return file::result_void(boost::system::in_place_error, opened.error());
    // The file is opened before the lock is taken, so writers do not wait for it, and a failed
    // open leaves the former handle in use.
    log_file& f = target();
    std::lock_guard lock(f.mutex);
    f.F = std::move(*opened);
    return {};
}

void Setup() {
    auto opened = Open();
    if (!opened) stdlog::fatal("logging.Setup err: " + opened.error());
}

void write(Level level, const std::source_location& where, std::string_view message) {
    const std::string line = format_line(level, where, std::chrono::system_clock::now(), message);
    log_file& f = target();
    // The lock keeps a short write's remainder next to its start.
    std::lock_guard lock(f.mutex);
    if (!f.F) return;
    std::string_view rest = line;
    while (!rest.empty()) {
        const ssize_t n = ::write(f.F.get(), rest.data(), rest.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return;  // a failed write must not disturb the request that logs
        }
        // The system may accept only part of the line, so the loop goes on with what is left.
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace logging
