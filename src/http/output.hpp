#pragma once
// Whole-line writes to the standard streams, so that lines written by
// concurrent requests never interleave.

#include <string_view>

namespace http {

/// Writes `text` to standard output with as few write calls as the system
/// allows (one for any line of ordinary length).
void write_stdout(std::string_view text) noexcept;
/// The same for standard error.
void write_stderr(std::string_view text) noexcept;

}  // namespace http
