#pragma once
// The error value of every database operation. Failures travel as values;
// "no row" is an error of its own kind so table functions can decide whether
// an empty lookup is a failure (token lookups) or an empty record (the rest).

#include <boost/assert/source_location.hpp>
#include <boost/system/result.hpp>

#include <string>
#include <utility>

namespace models {

struct error {
    error() = default;
    // Not an aggregate on purpose: result<bool> / result<int64_t> must not
    // take a bare number for an error.
    error(int code_, std::string message_, bool no_row_ = false)
        : code(code_), message(std::move(message_)), no_row(no_row_) {}

    /// Server error number (1000..1999, e.g. 1146), connector error number
    /// (2000.., e.g. 2013), or 0 for errors of our own (no row, bad arguments).
    int code = 0;
    /// Readable text, e.g. "Error 1146: Table 'src.x' doesn't exist".
    std::string message;
    /// True only for the empty lookup.
    bool no_row = false;
};

/// The text of the empty lookup.
inline constexpr const char* no_row_message = "record not found";

/// An error value for "no row".
error make_no_row();

/// True when `e` means the connection is unusable (server gone, lost,
/// killed, unreachable): such a connection is closed and replaced.
bool is_connection_error(const error& e);

/// Used only if someone calls `.value()` on a failed result; prefer checking
/// the result first. Throws std::runtime_error carrying the message.
[[noreturn]] void throw_exception_from_error(const error& e, const boost::source_location& loc);

template <class T>
using result = boost::system::result<T, error>;

}  // namespace models
