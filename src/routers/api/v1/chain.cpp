/*
 * Handlers that share one path: RequireAdmin, then the path id, query or body, then a
 * chain_service::Chain filled for this request alone, whose result becomes the reply. A helper
 * that fails has already answered, so the handler just returns, and each request draws a single
 * reply. Routes that name a row test ExistById before they read, change or delete it.
 */
#include "routers/api/v1/chain.hpp"

#include "errnum/errnum.hpp"
#include "handler/handler.hpp"
#include "routers/api/v1/resource.hpp"
#include "service/auth_service/auth_service.hpp"
#include "service/chain_service/chain_service.hpp"
#include "util/paging.hpp"
#include "validate_service/records.hpp"

#include <string>

namespace v1 {

namespace {

using handler::SendResponse;

// Scope A on every chain route: ordinary callers are refused before anything
// of the request is read.
bool RequireAdmin(http::context& ctx) {
    const auto caller = auth_service::RequireCaller(ctx);
    // RequireCaller has already sent the refusal here; a second SendResponse would answer twice.
    if (!caller) return false;
    if (auth_service::AdminOnly(*caller)) return true;
    SendResponse(ctx, &errnum::ErrUserAuthIncorrect);
    return false;
}

// Copies the seven stored members and leaves ID at 0, which is enough for Add; EditChain has to
// set ID itself.
chain_service::Chain from_body(const validate_service::Chain& body) {
    chain_service::Chain c;
    c.Platform = body.Platform;
    c.Address = body.Address;
    c.PrivateKey = body.PrivateKey;
    c.Execer = body.Execer;
    c.Token = body.Token;
    c.Fee = body.Fee;
    c.BrowerUrl = body.BrowerUrl;
    return c;
}

}  // namespace

void GetChains(http::context& ctx) {
    if (!RequireAdmin(ctx)) return;
    chain_service::Chain c;
    c.Platform = ctx.query("platform").value_or("");
    c.PageNum = util::GetPage(ctx);
    c.PageSize = util::GetLimit(ctx);

    const auto total = c.Count();
    // Tests whether the count succeeded, not its value: a count of 0 goes on and is answered as a
    // list with total 0.
    if (!total) return SendResponse(ctx, &errnum::ErrCountChain);
    const auto chains = c.GetAll();
    if (!chains) return SendResponse(ctx, &errnum::InternalServerError);
    SendResponse(ctx, nullptr, ListPayload(Items(*chains), *total));
}

void GetChain(http::context& ctx) {
    if (!RequireAdmin(ctx)) return;
    const auto id = util::PathId(ctx);
    if (!id) return SendResponse(ctx, &errnum::ErrValidation);

    chain_service::Chain c;
    c.ID = *id;
    const auto exists = c.ExistById();
    // Get yields an empty record for a missing row, so this test is what turns an unknown id into
    // an error. A failed lookup gets the same reply.
    if (!exists || !*exists) return SendResponse(ctx, &errnum::ErrChainNotFound);
    const auto chain = c.Get();
    if (!chain) return SendResponse(ctx, &errnum::ErrChainNotFound);
    SendResponse(ctx, nullptr, chain->to_json());
}

void AddChain(http::context& ctx) {
    if (!RequireAdmin(ctx)) return;
    validate_service::Chain body;
    if (!ReadBody(ctx, body)) return;

    if (!from_body(body).Add()) return SendResponse(ctx, &errnum::ErrAddChain);
    SendResponse(ctx, nullptr);
}

void EditChain(http::context& ctx) {
    if (!RequireAdmin(ctx)) return;
    validate_service::EditChain body;
    if (!ReadBody(ctx, body)) return;

    auto c = from_body(body);
    // Must come before ExistById and Edit, which both pick the row by ID. Edit takes all seven
    // values from the body and merges nothing from the stored row.
    c.ID = body.Id;
    const auto exists = c.ExistById();
    if (!exists || !*exists) return SendResponse(ctx, &errnum::ErrChainNotFound);
    if (!c.Edit()) return SendResponse(ctx, &errnum::ErrUpdateChain);
    SendResponse(ctx, nullptr);
}

void DeleteChain(http::context& ctx) {
    if (!RequireAdmin(ctx)) return;
    const auto id = util::PathId(ctx);
    if (!id) return SendResponse(ctx, &errnum::ErrValidation);

    chain_service::Chain c;
    c.ID = *id;
    // A missing row is a bad id here, not "not found".
    const auto exists = c.ExistById();
    if (!exists || !*exists) return SendResponse(ctx, &errnum::ErrValidation);
    if (!c.Delete()) return SendResponse(ctx, &errnum::ErrDeleteChain);
    SendResponse(ctx, nullptr);
}

}  // namespace v1
