#pragma once
// The access check in front of every route of the /api group.

#include "http/context.hpp"

namespace auth {

/// The stage: reads the first header Token (name in any letter case). An
/// empty or missing token is refused with code 400; a token that stands in no
/// row's access_token, or a failed lookup, with code 40001. A refusal is HTTP
/// 401 {"code":code,"data":null,"msg":GetMsg(code)} and stops the chain;
/// otherwise the rest of the chain runs. The token is never logged.
http::stage AUTH();

}  // namespace auth
