#pragma once
// Handlers of the parallel-chain routes; administrators only. The stored
// private key is accepted on add and edit but never written into a reply.

#include "http/context.hpp"

namespace v1 {

/// GET /api/chains?platform=&page=&size=: OK with {"items":[...],"total":n}.
void GetChains(http::context& ctx);

/// POST /api/chain: body record validate_service::Chain.
void AddChain(http::context& ctx);

/// GET /api/chain/:id: OK with one chain object ("private_key" empty).
void GetChain(http::context& ctx);

/// PUT /api/chain: body record validate_service::EditChain.
void EditChain(http::context& ctx);

/// DELETE /api/chain/:id: OK with null data.
void DeleteChain(http::context& ctx);

}  // namespace v1
