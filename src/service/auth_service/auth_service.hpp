#pragma once
// The caller of an /api request and the forms of the scope rule, so that each
// handler states its form in one line.
//
// Forms and their refusals (the per-route choice lives in the handlers):
//   A  AdminOnly         ordinary callers refused (ErrUserAuthIncorrect)
//   B1 PlatformB1        platform chosen for the caller; never refused
//   B2 PlatformB2        "
//   B3 PlatformB3        "
//   B4 PlatformB4        "
//   C  OwnsRow           the stored row's platform (ErrUserAuthIncorrect or
//                        ErrUserTokenIncorrect, by route)
//   D  NamesOwnPlatform  the platform the request names (likewise by route)
//   E  no caller check   the handler does not read the caller at all
// For B1, B2 and B4 a platform of 0 means "no platform condition" (all
// platforms) and nullopt means an ordinary caller without a platform: the
// handler answers its empty result at once and queries nothing.

#include "http/context.hpp"
#include "models/auth.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace auth_service {

/// The one group whose members may work on every platform, compared byte for
/// byte: "Administrator" or "administrator " are ordinary callers.
inline constexpr std::string_view kAdministratorGroup = "administrator";

/// The admin-table row of the request's token.
struct Caller {
    models::Auth auth;

    bool IsAdmin() const noexcept { return auth.Group == kAdministratorGroup; }
    /// The platform the caller works for; 0 when none.
    std::int64_t Platform() const noexcept { return auth.PlatformId; }
};

/// The caller's record, looked up afresh by the first header Token. nullopt
/// when the header is empty, no row holds the token, or the database fails.
std::optional<Caller> ReadCaller(const http::context& ctx);

/// ReadCaller; when it gives nullopt, also answers ErrUserAuthIncorrect (the
/// reply for every form), so the handler only returns.
std::optional<Caller> RequireCaller(http::context& ctx);

/// A: true when the caller may pass (administrators only).
bool AdminOnly(const Caller& caller) noexcept;

/// B1: administrator: the query platform_id read as an integer, 1 when the
/// parameter is absent (present but empty or not a number reads as 0);
/// ordinary caller: the own platform, nullopt when it is 0.
std::optional<std::int64_t> PlatformB1(const http::context& ctx, const Caller& caller);

/// B2: administrator: the query platform_id read as an integer when present
/// and not empty, else the own platform; ordinary caller: as B1.
std::optional<std::int64_t> PlatformB2(const http::context& ctx, const Caller& caller);

/// B3 (writes): administrator: `body_platform_id` when not 0, else the own
/// platform; ordinary caller: always the own platform, whatever the body says.
std::int64_t PlatformB3(const Caller& caller, std::int64_t body_platform_id) noexcept;

/// B4: administrator: 0 (all wallets); ordinary caller: the own platform,
/// nullopt when it is 0.
std::optional<std::int64_t> PlatformB4(const Caller& caller) noexcept;

/// C: true when the caller may act on a stored row of `stored_platform_id`
/// (administrators always).
bool OwnsRow(const Caller& caller, std::int64_t stored_platform_id) noexcept;

/// D: true when the platform id the request names is the caller's own
/// (administrators always).
bool NamesOwnPlatform(const Caller& caller, std::int64_t named_id) noexcept;

}  // namespace auth_service
