/*
 * Answers requests with a JSON envelope whose message text is looked up in the `e` table, and logs
 * failed form rules without touching the reply.
 */
#include "app/app.hpp"

#include "e/e.hpp"
#include "handler/handler.hpp"
#include "logging/logging.hpp"

namespace app {

namespace {

// The body's code and the looked-up message are independent: `Response` with 200 and 40003 sends
// code 200 beside the text of 40003.
void write_envelope(http::context& ctx, unsigned status, int code, int errCode,
                    json::value data) {
    // Built as a map, so written with its members sorted: code, data, msg.
    handler::WriteJSON(ctx, status,
                       json::sorted({{"code", code},
                                     {"msg", e::GetMsg(errCode)},
                                     {"data", std::move(data)}}));
}

}  // namespace

void Response(http::context& ctx, int httpCode, int errCode, json::value data) {
    write_envelope(ctx, static_cast<unsigned>(httpCode), httpCode, errCode, std::move(data));
}

void Unauthorized(http::context& ctx, int code) {
    write_envelope(ctx, 401, code, code, nullptr);
}

void MarkErrors(const std::vector<failure>& failures) {
    for (const auto& [key, message] : failures) {
        logging::Info(key, message);
    }
}

}  // namespace app
