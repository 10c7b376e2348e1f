/*
 * Builds, extends and decodes error values. An `error` holds nothing, a pointer to a fixed
 * `Errno`, an `Err` or plain text, and the accessors test which one is present. `Error` gives the
 * full text including causes, while `DecodeErr` reduces the value to a reply's code and message.
 */
#include "errnum/errnum.hpp"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace errnum {

Err::Err(std::int64_t code, std::string message) : Code(code), Message(std::move(message)) {}

Err::Err(std::int64_t code, std::string message, const error& cause)
    : Code(code), Message(std::move(message)) {
    // An empty cause is not stored, so `cause_` stays null and `Error` prints "none".
    if (cause) {
        cause_ = std::make_shared<const error>(cause);
    }
}

Err& Err::Add(std::string_view text) {
    Message.push_back(' ');
    Message.append(text);
    return *this;
}

Err& Err::Addf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The measuring `vsnprintf` consumes `args`, so the formatting pass needs its own copy.
    va_list again;
    va_copy(again, args);
    const int needed = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text;
    if (needed > 0) {
        // `needed` leaves out the terminating zero: "%d" with 42 gives 2, so the buffer takes 3
        // bytes and 2 are kept.
        std::vector<char> buf(static_cast<std::size_t>(needed) + 1);
        std::vsnprintf(buf.data(), buf.size(), format, again);
        text.assign(buf.data(), static_cast<std::size_t>(needed));
    }
    va_end(again);
    return Add(text);
}

std::string Err::Error() const {
    std::string out = "Err - code: " + std::to_string(Code) + ", message: " + Message +
                      ", error: ";
    // A cause that is itself an `Err` prints its own cause in turn, so the whole chain appears.
    out += cause_ ? cause_->Error() : std::string("none");
    return out;
}

error error::from(const boost::system::error_code& ec) {
    if (!ec) {
        return {};
    }
    return other{ec.message()};
}

const Errno* error::as_errno() const noexcept {
    const auto* p = std::get_if<const Errno*>(&v_);
    return p ? *p : nullptr;
}

const Err* error::as_err() const noexcept { return std::get_if<Err>(&v_); }

Err* error::as_err() noexcept { return std::get_if<Err>(&v_); }

std::string error::Error() const {
    if (const Errno* e = as_errno()) {
        return e->Error();
    }
    if (const Err* e = as_err()) {
        return e->Error();
    }
    if (const auto* o = std::get_if<other>(&v_)) {
        return o->text;
    }
    return {};
}

std::pair<std::int64_t, std::string> DecodeErr(const error& err) {
    if (err.none()) {
        return {OK.Code, std::string(OK.Message)};
    }
    // The cause is left out of the reply; only `Error` shows it.
    if (const Err* e = err.as_err()) {
        return {e->Code, e->Message};
    }
    if (const Errno* e = err.as_errno()) {
        return {e->Code, std::string(e->Message)};
    }
    return {InternalServerError.Code, err.Error()};
}

}  // namespace errnum
