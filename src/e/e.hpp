#pragma once
// Result codes of the status writer and the access check, with their messages.

#include <map>
#include <string>

namespace e {

// The codes the service itself answers with; the table holds more.
inline constexpr int Success = 200;
inline constexpr int Fail = 500;
inline constexpr int InvalidParams = 400;
inline constexpr int TokenCheckFail = 40001;
inline constexpr int TokenTimeout = 40002;
inline constexpr int TokenGenerateFail = 40003;
inline constexpr int TokenWrong = 40004;

/// Code -> message, 34 rows. Filled by `Setup` at start-up, read-only after.
extern const std::map<int, std::string>& MsgFlags;

/// Fills `MsgFlags`. Called once, first thing at start-up, before any request.
void Setup();

/// The message of `code`, or that of 500 ("fail") when the code has no row.
const std::string& GetMsg(int code);

}  // namespace e
