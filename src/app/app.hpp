#pragma once
// The status writer of the login route and the refusal of the access check:
// envelopes whose codes come from the `MsgFlags` table.

#include "http/context.hpp"
#include "json/value.hpp"

#include <string>
#include <utility>
#include <vector>

namespace app {

/// One failed form rule: key "Field.Rule" and the rule's message.
using failure = std::pair<std::string, std::string>;

/// Replies HTTP `httpCode` with {"code":httpCode,"data":data,"msg":GetMsg(errCode)}
/// (members sorted by name; data null when none).
void Response(http::context& ctx, int httpCode, int errCode, json::value data = nullptr);

/// The access check's refusal: HTTP 401 with {"code":code,"data":null,"msg":GetMsg(code)}.
/// The caller stops the chain.
void Unauthorized(http::context& ctx, int code);

/// Writes one INFO line "[key message]" to the log file per failure, in order.
/// Nothing reaches the client.
void MarkErrors(const std::vector<failure>& failures);

}  // namespace app
