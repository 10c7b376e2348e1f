#pragma once
// Handlers of the wallet (platform) routes. Administrators work on every
// wallet; any other caller only on the wallet whose id is its platform_id.

#include "http/context.hpp"

namespace v1 {

/// GET /api/wallets?name=&page=&size=: OK with {"items":[...],"total":n}.
/// A non-administrator sees at most its own wallet.
void GetWallets(http::context& ctx);

/// POST /api/wallet: administrators only; body record validate_service::Wallet.
void AddWallet(http::context& ctx);

/// GET /api/wallet/:id: OK with one wallet object.
void GetWallet(http::context& ctx);

/// PUT /api/wallet: body record validate_service::EditWallet.
void EditWallet(http::context& ctx);

/// DELETE /api/wallet/:id: OK with null data.
void DeleteWallet(http::context& ctx);

}  // namespace v1
