#pragma once
// Result values of the resource handlers: fixed code/message pairs (`Errno`),
// a mutable error with a cause (`Err`), and `error`, which carries either of
// them, any other error's text, or nothing.

#include <boost/system/error_code.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace errnum {

/// A fixed result: process-wide, never copied, compared by address (a writer
/// asks whether it was handed `ErrBind` itself, not an equal pair).
struct Errno {
    constexpr Errno(std::int64_t code, std::string_view message) noexcept
        : Code(code), Message(message) {}
    Errno(const Errno&) = delete;
    Errno& operator=(const Errno&) = delete;

    std::int64_t Code;
    std::string_view Message;

    /// The text form of the value as an error: the message alone.
    std::string Error() const { return std::string(Message); }
};

// Many values share a code; clients tell them apart by the message.
inline constexpr Errno OK{0, "OK"};
inline constexpr Errno InternalServerError{10001, "Internal server error"};
inline constexpr Errno ErrBind{10002, "Error occurred while binding the request body to the struct."};
inline constexpr Errno ErrValidation{20001, "Validation failed."};
inline constexpr Errno ErrAddChain{20101, "The chain add error."};
inline constexpr Errno ErrAddCoin{20101, "The coin add error."};
inline constexpr Errno ErrAddSupportedChain{20101, "The wallet supported chain add error."};
inline constexpr Errno ErrAddSupportedCurrency{20101, "The supported currency add error."};
inline constexpr Errno ErrAddWallet{20101, "The wallet add error."};
inline constexpr Errno ErrChainNotFound{20101, "The chain was not found."};
inline constexpr Errno ErrCoinNotFound{20101, "The coin was not found."};
inline constexpr Errno ErrSupportedCurrencyNotFound{20101, "The supported currency was not found."};
inline constexpr Errno ErrWalletNotFound{20101, "The wallet was not found."};
inline constexpr Errno ErrCountChain{20102, "The chain statistic error."};
inline constexpr Errno ErrCountCoin{20102, "The coins statistic error."};
inline constexpr Errno ErrCountRecommendCoin{20102, "The recommend coins statistic error."};
inline constexpr Errno ErrCountSupportedChain{20102, "The wallet supported chain statistic error."};
inline constexpr Errno ErrCountSupportedCurrency{20102, "The supported currency statistic error."};
inline constexpr Errno ErrCountWallet{20102, "The wallets statistic error."};
inline constexpr Errno ErrDeleteChain{20102, "The chain delete error."};
inline constexpr Errno ErrDeleteCoin{20102, "The coin delete error."};
inline constexpr Errno ErrDeleteSupportedChain{20102, "The wallet supported chain delete error."};
inline constexpr Errno ErrDeleteSupportedCurrency{20102, "The supported currency delete error."};
inline constexpr Errno ErrDeleteWallet{20102, "The wallet delete error."};
inline constexpr Errno ErrUpdateChain{20102, "The chain update error."};
inline constexpr Errno ErrUpdateCoin{20102, "The coin update error."};
inline constexpr Errno ErrUpdateSupportedCurrency{20102, "The supported currency update error."};
inline constexpr Errno ErrUpdateWallet{20102, "The wallet update error."};
inline constexpr Errno ErrExistCoin{20103, "The coin already exists."};
inline constexpr Errno ErrExistRecommendCoin{20103, "The recommend coin already exists."};
inline constexpr Errno ErrExistSupportedCurrency{20103, "The supported currency already exists."};
inline constexpr Errno ErrNotExistCoin{20104, "The coin not exists."};
inline constexpr Errno ErrUserAuthIncorrect{40001, "The user auth was incorrect."};
inline constexpr Errno ErrUserTokenIncorrect{40001, "The user token was incorrect."};

class error;

/// An error with a code, a message that can be extended, and an optional cause.
/// `Add`/`Addf` change the value in place, so an `Err` belongs to one request.
class Err {
public:
    Err(std::int64_t code, std::string message);
    Err(std::int64_t code, std::string message, const error& cause);

    std::int64_t Code;
    std::string Message;

    /// The wrapped cause; null when there is none.
    const std::shared_ptr<const error>& cause() const noexcept { return cause_; }

    /// Appends a blank and `text` to `Message`.
    Err& Add(std::string_view text);
    /// Formats printf-style, then appends as `Add` does.
    Err& Addf(const char* format, ...) __attribute__((format(printf, 2, 3)));

    /// "Err - code: <code>, message: <message>, error: <cause's text>".
    std::string Error() const;

private:
    std::shared_ptr<const error> cause_;
};

/// One of: no error, an `Errno` (by address), an `Err`, or any other error,
/// kept as its text.
class error {
public:
    /// An error from elsewhere (a database driver, a parser), kept as its text.
    struct other {
        std::string text;
    };

    error() noexcept = default;
    error(const Errno& e) noexcept : v_(&e) {}  // NOLINT: implicit on purpose
    error(const Errno&&) = delete;              // a temporary has no identity
    error(Err e) : v_(std::move(e)) {}          // NOLINT
    error(other o) : v_(std::move(o)) {}        // NOLINT
    /// A failed system/library call; a success code gives no error.
    static error from(const boost::system::error_code& ec);

    bool none() const noexcept { return std::holds_alternative<std::monostate>(v_); }
    explicit operator bool() const noexcept { return !none(); }

    /// The `Errno` carried, or null.
    const Errno* as_errno() const noexcept;
    /// The `Err` carried, or null.
    const Err* as_err() const noexcept;
    Err* as_err() noexcept;

    /// The error's text form; empty when there is none.
    std::string Error() const;

private:
    std::variant<std::monostate, const Errno*, Err, other> v_;
};

/// Code and message for a reply:
/// none -> 0 "OK"; an `Err` -> its code and current message; an `Errno` ->
/// its code and message; anything else -> 10001 and that error's own text.
std::pair<std::int64_t, std::string> DecodeErr(const error& err);

}  // namespace errnum
