/*
 * Turns an errno outcome and its payload into a JSON envelope and sets it as the reply. Both
 * SendResponse overloads end in the one taking errnum::error, which decodes code and message and
 * passes the envelope to WriteJSON. Serialization happens before the reply is touched, so a body
 * that cannot be written yields a plain 500 instead of partial JSON.
 */
#include "handler/handler.hpp"

#include "json/writer.hpp"

#include <cstdio>
#include <ctime>
#include <string>
#include <utility>
#include <variant>

namespace handler {

namespace {

constexpr std::string_view json_content_type = "application/json; charset=utf-8";

// Local time in the layout of the request log: 2006/01/02 - 15:04:05.
std::string now_text() {
    // The text takes 21 characters, so it fits the buffer with its final zero; localtime_r fills
    // the caller's struct, which keeps concurrent calls apart.
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    char buf[32];
    const std::size_t n = std::strftime(buf, sizeof buf, "%Y/%m/%d - %H:%M:%S", &local);
    return std::string(buf, n);
}

void report_unwritable_reply(const http::context& ctx, const boost::system::error_code& ec) {
    std::string line = "[crash] " + now_text() + " reply to " + std::string(ctx.method()) + " " +
                       ctx.path() + " could not be written: " + ec.message() + "\n";
    // One write, so concurrent reports do not interleave.
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace

json::value Response::to_json() const {
    return json::object{{"code", Code}, {"msg", Msg}, {"data", Data}};
}

void WriteJSON(http::context& ctx, unsigned status, const json::value& body) {
    auto text = json::serialize(body);
    if (!text) {
        report_unwritable_reply(ctx, text.error());
        ctx.reply(500, "", "");
        // Setting a reply does not stop the chain, so abort() is needed to keep later stages from
        // running.
        ctx.abort();
        return;
    }
    text->push_back('\n');
    ctx.reply(status, json_content_type, std::move(*text));
}

void SendResponse(http::context& ctx, const errnum::Errno* err, json::value data) {
    if (err == nullptr) {
        SendResponse(ctx, errnum::error{}, std::move(data));
        return;
    }
    SendResponse(ctx, errnum::error{*err}, std::move(data));
}

void SendResponse(http::context& ctx, const errnum::error& err, json::value data) {
    auto [code, msg] = errnum::DecodeErr(err);
    Response envelope{code, std::move(msg), std::move(data)};
    // Compares addresses, not codes: another Errno with the same code does not take this branch.
    if (err.as_errno() == &errnum::ErrBind) {
        // The caller hands the validation message in place of a payload.
        const auto* text = std::get_if<std::string>(&envelope.Data.get());
        // Must precede clearing Data, because text points into it. A payload that is not a string
        // leaves the message empty.
        envelope.Msg = text ? *text : std::string();
        envelope.Data = nullptr;
    }
    WriteJSON(ctx, 200, envelope.to_json());
}

}  // namespace handler
