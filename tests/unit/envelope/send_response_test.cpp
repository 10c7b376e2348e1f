/*
 * Checks handler::SendResponse, which turns an error value and an optional payload into one JSON
 * envelope. Each row sends a single reply and expects HTTP 200 with the outcome in the body's code
 * and msg. ErrBind is the special case, where a text payload takes the place of the message. The
 * separate tests cover a payload that cannot be written as JSON, which ends in a bare 500, and a
 * normal reply, after which the handler chain goes on.
 */
#include "handler/handler.hpp"

#include "fixture.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using envelope_test::content_type;
using envelope_test::has_content_type;
using envelope_test::make_context;

// One row: send performs the call under test on the context it is given, so rows can pass error
// and payload arguments of different types.
struct send_case {
    const char* name;
    std::function<void(http::context&)> send;
    std::string body;
};

class SendResponseCase : public ::testing::TestWithParam<send_case> {};

// The status is the same for success and failure rows; a client has to read the code in the body.
TEST_P(SendResponseCase, WritesHttp200EnvelopeInCodeMsgDataOrder) {
    auto ctx = make_context();
    GetParam().send(ctx);
    EXPECT_TRUE(ctx.written());
    EXPECT_EQ(ctx.status(), 200u);
    EXPECT_EQ(content_type(ctx), "application/json; charset=utf-8");
    EXPECT_EQ(ctx.response().body(), GetParam().body);
}

// Same pair as ErrBind but another value: identity, not equality, decides.
constexpr errnum::Errno bind_lookalike{10002, errnum::ErrBind.Message};

// The rows run from success through plain errors and the ErrBind cases to escaping and stored
// documents. Each row's name becomes part of the test name, so it must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Rows, SendResponseCase,
    ::testing::Values(
        send_case{"no_error_no_data", [](auto& c) { handler::SendResponse(c, nullptr); },
                  "{\"code\":0,\"msg\":\"OK\",\"data\":null}\n"},
        send_case{"ok_value_with_payload",
                  [](auto& c) {
                      // json::sorted orders members by name: total is given first, yet items comes
                      // first in the body.
                      handler::SendResponse(
                          c, &errnum::OK,
                          json::sorted({{"total", 0}, {"items", json::array{}}}));
                  },
                  "{\"code\":0,\"msg\":\"OK\",\"data\":{\"items\":[],\"total\":0}}\n"},
        send_case{"wallet_not_found",
                  [](auto& c) { handler::SendResponse(c, &errnum::ErrWalletNotFound); },
                  "{\"code\":20101,\"msg\":\"The wallet was not found.\",\"data\":null}\n"},
        send_case{"error_value_drops_nothing_of_data",
                  [](auto& c) {
                      // An error does not suppress the payload; the array is still sent as data
                      // beside the error code.
                      handler::SendResponse(c, errnum::ErrCoinNotFound, json::array{1});
                  },
                  "{\"code\":20101,\"msg\":\"The coin was not found.\",\"data\":[1]}\n"},
        send_case{"bind_message_replaces_msg",
                  [](auto& c) {
                      // With ErrBind a text payload moves into msg and data becomes null, so the
                      // client reads which field was wrong.
                      handler::SendResponse(c, &errnum::ErrBind, "The coin_id is required");
                  },
                  "{\"code\":10002,\"msg\":\"The coin_id is required\",\"data\":null}\n"},
        send_case{"bind_through_error_type",
                  [](auto& c) {
                      handler::SendResponse(c, errnum::error(errnum::ErrBind), "a<b");
                  },
                  "{\"code\":10002,\"msg\":\"a\\u003cb\",\"data\":null}\n"},
        send_case{"bind_without_text_payload",
                  [](auto& c) {
                      // A payload that is not text cannot serve as the message. The msg is then
                      // empty, not the standard text, and the object is not sent.
                      handler::SendResponse(c, &errnum::ErrBind, json::object{{"id", 1}});
                  },
                  "{\"code\":10002,\"msg\":\"\",\"data\":null}\n"},
        send_case{"bind_lookalike_is_not_bind",
                  [](auto& c) { handler::SendResponse(c, &bind_lookalike, "x"); },
                  "{\"code\":10002,\"msg\":\"Error occurred while binding the request body to "
                  "the struct.\",\"data\":\"x\"}\n"},
        send_case{"err_with_added_text",
                  [](auto& c) {
                      // The body shows the text as it stands when the reply is sent, so "x" and
                      // the added "y" arrive as "x y".
                      errnum::Err err(7, "x");
                      err.Add("y");
                      handler::SendResponse(c, err);
                  },
                  "{\"code\":7,\"msg\":\"x y\",\"data\":null}\n"},
        send_case{"foreign_error_text",
                  [](auto& c) {
                      // An error from elsewhere is reported under 10001 with its own text.
                      handler::SendResponse(c, errnum::error::other{"connection refused"});
                  },
                  "{\"code\":10001,\"msg\":\"connection refused\",\"data\":null}\n"},
        send_case{"record_text_escaped",
                  [](auto& c) {
                      // json::object keeps the order in which members are written, unlike
                      // json::sorted.
                      handler::SendResponse(c, nullptr,
                                            json::object{{"id", 1}, {"name", "a<b"}});
                  },
                  "{\"code\":0,\"msg\":\"OK\",\"data\":{\"id\":1,\"name\":\"a\\u003cb\"}}\n"},
        send_case{"stored_document_compacted",
                  [](auto& c) {
                      // A raw document is not copied through as it is: the blanks between its
                      // tokens go and "&" is escaped, just as in ordinary strings.
                      handler::SendResponse(
                          c, nullptr,
                          json::object{{"nickname", json::raw{"{ \"en\" : \"A&B\" }"}},
                                       {"introduce", nullptr}});
                  },
                  "{\"code\":0,\"msg\":\"OK\",\"data\":{\"nickname\":{\"en\":\"A\\u0026B\"},"
                  "\"introduce\":null}}\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SendResponse, UnwritableDocumentFailsLikeACrash) {
    auto ctx = make_context();
    // A type is set beforehand so that the check below proves the failure path removes it, not
    // merely that none was ever set.
    ctx.response().set(http::bhttp::field::content_type, "text/plain");
    ::testing::internal::CaptureStderr();
    // The raw text is not JSON, which comes to light only while the reply is being encoded, so no
    // part of the envelope may have been sent by then.
    handler::SendResponse(ctx, nullptr,
                          json::array{json::object{{"nickname", json::raw{"plain words"}}}});
    const std::string report = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(ctx.status(), 500u);
    EXPECT_TRUE(ctx.response().body().empty());
    EXPECT_FALSE(has_content_type(ctx));
    // The context must be aborted too, or later handlers would go on after the 500.
    EXPECT_TRUE(ctx.aborted());
    EXPECT_NE(report.find("not valid JSON"), std::string::npos) << report;
    // The report names method and path, so a failure in the log can be traced to its request.
    EXPECT_NE(report.find("GET /api/wallet/3"), std::string::npos) << report;
    EXPECT_EQ(report.back(), '\n');
}

TEST(SendResponse, NormalReplyLeavesTheChainRunning) {
    auto ctx = make_context();
    std::vector<std::string> ran;
    // The first handler replies and returns without aborting, so the second must still run.
    // Writing a reply does not end the chain; a handler that wants that has to abort.
    ctx.run({[](http::context& c) { handler::SendResponse(c, nullptr); },
             [&ran](http::context&) { ran.push_back("after"); }});
    EXPECT_EQ(ran.size(), 1u);
}

}  // namespace
