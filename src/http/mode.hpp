#pragma once
// The router's run mode: debug mode adds diagnostics on standard output and
// request headers in crash reports; release and test modes write none of these.

#include <boost/system/result.hpp>

#include <string_view>

namespace http {

enum class mode { debug, release, test };

/// Sets the process-wide mode. Set it before building the router, so that the
/// router's debug lines follow it.
void set_mode(mode m) noexcept;
mode current_mode() noexcept;

/// "debug" and "" give debug, "release" and "test" their modes (exact, case
/// sensitive). Anything else is std::errc::invalid_argument; the caller names
/// the refused value in its message.
boost::system::result<mode> mode_from(std::string_view text) noexcept;

}  // namespace http
