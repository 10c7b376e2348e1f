/*
 * Turns the request's token into a Caller and answers the scope questions from that record's group
 * and platform id. A handler calls RequireCaller first and passes the result to one of the rule
 * functions, which send no reply themselves. Only RequireCaller answers the request, so a refusal
 * by a rule is the handler's to send.
 */
#include "service/auth_service/auth_service.hpp"

#include "errnum/errnum.hpp"
#include "handler/handler.hpp"
#include "util/paging.hpp"

namespace auth_service {

namespace {

/// The ordinary caller's platform for a reading form; nullopt without one.
std::optional<std::int64_t> own_platform_to_read(const Caller& caller) noexcept {
    // Callers read a platform of 0 as "no condition", so an ordinary caller's 0 must become
    // nullopt or it would open all platforms.
    if (caller.Platform() == 0) return std::nullopt;
    return caller.Platform();
}

}  // namespace

std::optional<Caller> ReadCaller(const http::context& ctx) {
    const std::string_view token = ctx.header("Token");
    // The access check refuses an empty token before any handler runs; the
    // test here only spares a lookup that could find nothing.
    if (token.empty()) return std::nullopt;
    auto record = models::GetUserInfo(token);
    if (!record) return std::nullopt;
    return Caller{std::move(*record)};
}

std::optional<Caller> RequireCaller(http::context& ctx) {
    auto caller = ReadCaller(ctx);
    if (!caller) handler::SendResponse(ctx, &errnum::ErrUserAuthIncorrect);
    return caller;
}

bool AdminOnly(const Caller& caller) noexcept { return caller.IsAdmin(); }

std::optional<std::int64_t> PlatformB1(const http::context& ctx, const Caller& caller) {
    if (!caller.IsAdmin()) return own_platform_to_read(caller);
    // Absent gives 1, "platform_id=5" gives 5, and "platform_id=" goes on to QueryInt and gives 0,
    // meaning all platforms.
    if (!ctx.query("platform_id")) return 1;
    return util::QueryInt(ctx, "platform_id");
}

std::optional<std::int64_t> PlatformB2(const http::context& ctx, const Caller& caller) {
    if (!caller.IsAdmin()) return own_platform_to_read(caller);
    auto named = ctx.query("platform_id");
    // Unlike PlatformB1, an empty parameter counts as absent here; an explicit "platform_id=0"
    // still selects all platforms.
    if (!named || named->empty()) return caller.Platform();
    return util::QueryInt(ctx, "platform_id");
}

std::int64_t PlatformB3(const Caller& caller, std::int64_t body_platform_id) noexcept {
    // An ordinary caller of platform 3 whose body says 9 gets 3. The result can be 0 when the
    // caller has no platform.
    if (caller.IsAdmin() && body_platform_id != 0) return body_platform_id;
    return caller.Platform();
}

std::optional<std::int64_t> PlatformB4(const Caller& caller) noexcept {
    if (caller.IsAdmin()) return 0;
    return own_platform_to_read(caller);
}

bool OwnsRow(const Caller& caller, std::int64_t stored_platform_id) noexcept {
    // Compares the stored value, so the handler has to load the row before asking.
    return caller.IsAdmin() || stored_platform_id == caller.Platform();
}

bool NamesOwnPlatform(const Caller& caller, std::int64_t named_id) noexcept {
    return caller.IsAdmin() || named_id == caller.Platform();
}

}  // namespace auth_service
