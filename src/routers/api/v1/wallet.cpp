/*
 * Handlers in which a wallet's id doubles as the platform id, so the scope checks compare the
 * caller's platform with the wallet named by path or body. The order of steps decides which error
 * a doubly wrong request gets: GetWallet and DeleteWallet parse the id before looking up the
 * caller, EditWallet reads its body first, and AddWallet checks the caller first. Once allowed, a
 * request fills its own wallet_service::Wallet and maps a failed operation to one errnum reply.
 */
#include "routers/api/v1/wallet.hpp"

#include "errnum/errnum.hpp"
#include "handler/handler.hpp"
#include "routers/api/v1/resource.hpp"
#include "service/auth_service/auth_service.hpp"
#include "service/wallet_service/wallet_service.hpp"
#include "util/paging.hpp"
#include "validate_service/records.hpp"

#include <string>

namespace v1 {

namespace {

using handler::SendResponse;

// Leaves Id at 0; EditWallet sets it afterwards, while AddWallet needs none because the inserted
// values carry no id.
wallet_service::Wallet from_body(const validate_service::Wallet& body) {
    wallet_service::Wallet w;
    w.Name = body.Name;
    w.DownloadUrl = body.DownloadUrl;
    w.Introduce = body.Introduce;
    return w;
}

}  // namespace

void GetWallets(http::context& ctx) {
    const std::string name = ctx.query("name").value_or("");
    const auto caller = auth_service::RequireCaller(ctx);
    if (!caller) return;
    const auto offset = util::GetPage(ctx);
    const auto limit = util::GetLimit(ctx);
    // Scope B4: administrators list every wallet, anyone else only its own.
    const auto platform = auth_service::PlatformB4(*caller);
    // No platform must end here: passed on as Id 0 it would drop the id filter and list every
    // wallet to an ordinary caller.
    if (!platform) return SendResponse(ctx, nullptr, ListPayload({}, 0));

    wallet_service::Wallet w;
    // 0 for an administrator adds no id condition; an ordinary caller of platform 7 gets id = 7,
    // and a name given in the query narrows that further.
    w.Id = *platform;
    w.Name = name;
    w.PageNum = offset;
    w.PageSize = limit;
    const auto total = w.Count();
    // Only a failed count stops here; a count of 0 still answers a normal list.
    if (!total) return SendResponse(ctx, &errnum::ErrCountWallet);
    const auto wallets = w.GetAll();
    if (!wallets) return SendResponse(ctx, &errnum::InternalServerError);
    SendResponse(ctx, nullptr, ListPayload(Items(*wallets), *total));
}

void GetWallet(http::context& ctx) {
    const auto id = util::PathId(ctx);
    if (!id) return SendResponse(ctx, &errnum::ErrValidation);
    const auto caller = auth_service::RequireCaller(ctx);
    if (!caller) return;
    // Scope D: the path names the platform.
    if (!auth_service::NamesOwnPlatform(*caller, *id))
        return SendResponse(ctx, &errnum::ErrUserTokenIncorrect);

    wallet_service::Wallet w;
    w.Id = *id;
    const auto exists = w.ExistById();
    // Needed before Get, which returns an empty record rather than an error when the row is
    // missing.
    if (!exists || !*exists) return SendResponse(ctx, &errnum::ErrWalletNotFound);
    const auto wallet = w.Get();
    if (!wallet) return SendResponse(ctx, &errnum::ErrWalletNotFound);
    SendResponse(ctx, nullptr, wallet->to_json());
}

void AddWallet(http::context& ctx) {
    const auto caller = auth_service::RequireCaller(ctx);
    if (!caller) return;
    // Scope A: only administrators add wallets; the body is not read otherwise.
    if (!auth_service::AdminOnly(*caller)) return SendResponse(ctx, &errnum::ErrUserAuthIncorrect);
    validate_service::Wallet body;
    if (!ReadBody(ctx, body)) return;

    if (!from_body(body).Add()) return SendResponse(ctx, &errnum::ErrAddWallet);
    SendResponse(ctx, nullptr);
}

void EditWallet(http::context& ctx) {
    // The body comes first: any caller with a bad body gets ErrBind.
    validate_service::EditWallet body;
    // ReadBody has already answered ErrBind when it returns false.
    if (!ReadBody(ctx, body)) return;
    const auto caller = auth_service::RequireCaller(ctx);
    if (!caller) return;
    // Scope D: the body's id names the platform.
    if (!auth_service::NamesOwnPlatform(*caller, body.Id))
        return SendResponse(ctx, &errnum::ErrUserAuthIncorrect);

    auto w = from_body(body);
    // The same id that passed the scope check, so the row overwritten is the row the caller was
    // allowed to name.
    w.Id = body.Id;
    const auto exists = w.ExistById();
    if (!exists || !*exists) return SendResponse(ctx, &errnum::ErrWalletNotFound);
    if (!w.Edit()) return SendResponse(ctx, &errnum::ErrUpdateWallet);
    SendResponse(ctx, nullptr);
}

void DeleteWallet(http::context& ctx) {
    const auto id = util::PathId(ctx);
    if (!id) return SendResponse(ctx, &errnum::ErrValidation);
    const auto caller = auth_service::RequireCaller(ctx);
    if (!caller) return;
    // Scope D: the path names the platform.
    if (!auth_service::NamesOwnPlatform(*caller, *id))
        return SendResponse(ctx, &errnum::ErrUserAuthIncorrect);

    wallet_service::Wallet w;
    w.Id = *id;
    // A missing row is a bad id here, not "not found".
    const auto exists = w.ExistById();
    if (!exists || !*exists) return SendResponse(ctx, &errnum::ErrValidation);
    // Reached only for a row that was found, so this reply means the delete itself failed.
    if (!w.Delete()) return SendResponse(ctx, &errnum::ErrDeleteWallet);
    SendResponse(ctx, nullptr);
}

}  // namespace v1
