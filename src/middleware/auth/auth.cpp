#include "middleware/auth/auth.hpp"

#include "app/app.hpp"
#include "e/e.hpp"
#include "models/auth.hpp"

namespace auth {

namespace {

void check(http::context& ctx) {
    const std::string_view token = ctx.header("Token");
    int code = e::Success;
    if (token.empty()) {
        code = e::InvalidParams;
    } else if (!models::CheckToken(token)) {
        // No row and a database failure are refused alike.
        code = e::TokenCheckFail;
    }
    if (code != e::Success) {
        app::Unauthorized(ctx, code);
        ctx.abort();
        return;
    }
    ctx.next();
}

}  // namespace

http::stage AUTH() { return check; }

}  // namespace auth
