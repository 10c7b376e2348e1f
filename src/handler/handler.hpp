#pragma once
// The errno response writer of the resource handlers: always HTTP 200, the
// outcome told by "code" and "msg".

#include "errnum/errnum.hpp"
#include "http/context.hpp"
#include "json/value.hpp"

#include <cstdint>
#include <string>

namespace handler {

/// The envelope `SendResponse` writes, members in this order.
struct Response {
    std::int64_t Code = 0;
    std::string Msg;
    json::value Data;

    json::value to_json() const;
};

/// Sets the reply to `body` as JSON: `status`, Content-Type
/// "application/json; charset=utf-8", compact text followed by one line feed.
/// When `body` cannot be written (a stored document that is not JSON) the
/// request fails as a crash would: status 500, empty body, no Content-Type,
/// a report line on standard error, and no further stage runs.
void WriteJSON(http::context& ctx, unsigned status, const json::value& body);

/// Replies HTTP 200 with {"code","msg","data"} from `DecodeErr(err)` and
/// `data` (null when none). For `ErrBind` the message is `data`'s text and
/// "data" is null. A null `err` is success (0, "OK").
void SendResponse(http::context& ctx, const errnum::Errno* err, json::value data = nullptr);
void SendResponse(http::context& ctx, const errnum::error& err, json::value data = nullptr);

}  // namespace handler
