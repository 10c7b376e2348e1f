#pragma once
// Handlers of the coin catalogue's fixed lists.

#include "http/context.hpp"

namespace v1 {

/// GET /api/primary-chains: OK with {"items":["BTC","ETH","QZV","DCR"]}.
/// Reads neither the caller's record nor any table.
void GetPrimaryChains(http::context& ctx);

/// GET /api/types: OK with {"items":["coins","er c20/token"]}.
/// Reads neither the caller's record nor any table.
void GetTypes(http::context& ctx);

}  // namespace v1
