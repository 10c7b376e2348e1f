/*
 * Keeps the process-wide run mode in one atomic that starts as debug, and maps text to a mode
 * without storing it.
 */
#include "http/mode.hpp"

#include <atomic>
#include <system_error>

namespace http {

namespace {

std::atomic<mode> g_mode{mode::debug};

}  // namespace

// Relaxed order is enough for the value itself but publishes no other writes.
void set_mode(mode m) noexcept { g_mode.store(m, std::memory_order_relaxed); }

mode current_mode() noexcept { return g_mode.load(std::memory_order_relaxed); }

boost::system::result<mode> mode_from(std::string_view text) noexcept {
    if (text.empty() || text == "debug") return mode::debug;
    if (text == "release") return mode::release;
    if (text == "test") return mode::test;
    return boost::system::error_code(std::make_error_code(std::errc::invalid_argument));
}

}  // namespace http
