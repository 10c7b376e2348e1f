/*
 * Checks the status-style replies of app::Response and app::Unauthorized, and the message table
 * that gives them their text. Each case writes into a fresh context and compares the body byte for
 * byte, so member order, escaping and the final line break all count. The table is shared by the
 * whole process and has to be filled before a reply is written, which the fixture does ahead of
 * each test.
 */
#include "app/app.hpp"

#include "e/e.hpp"
#include "fixture.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using envelope_test::content_type;
using envelope_test::make_context;

class StatusWriter : public ::testing::Test {
protected:
    void SetUp() override { e::Setup(); }
};

TEST_F(StatusWriter, CodeIsTheHttpStatusAndMembersAreSorted) {
    auto ctx = make_context();
    app::Response(ctx, 200, 200, json::sorted({{"token", "a.b.c"}}));
    EXPECT_EQ(ctx.status(), 200u);
    EXPECT_EQ(content_type(ctx), "application/json; charset=utf-8");
    EXPECT_EQ(ctx.response().body(), "{\"code\":200,\"data\":{\"token\":\"a.b.c\"},\"msg\":\"ok\"}\n");
}

struct status_case {
    int http;
    int err;
    std::string body;
};

// Takes SetUp from StatusWriter and adds only the parameter interface; TestWithParam would bring
// in a second Test base.
class StatusWriterRows : public StatusWriter, public ::testing::WithParamInterface<status_case> {};

TEST_P(StatusWriterRows, RepliesWithTheStatusAndItsMessage) {
    auto ctx = make_context();
    // The two numbers part ways here: the first becomes both the HTTP status and the body's code,
    // the second only selects the message. So 401 with 40004 gives code 401 and the text of 40004,
    // and 12345, which has no entry, gives "fail".
    app::Response(ctx, GetParam().http, GetParam().err);
    EXPECT_EQ(ctx.status(), static_cast<unsigned>(GetParam().http));
    EXPECT_EQ(ctx.response().body(), GetParam().body);
}

INSTANTIATE_TEST_SUITE_P(
    Login, StatusWriterRows,
    ::testing::Values(
        status_case{400, 400, "{\"code\":400,\"data\":null,\"msg\":\"请求参数错误\"}\n"},
        status_case{401, 40004, "{\"code\":401,\"data\":null,\"msg\":\"Token错误\"}\n"},
        status_case{500, 40001, "{\"code\":500,\"data\":null,\"msg\":\"Token鉴权失败\"}\n"},
        status_case{500, 40003, "{\"code\":500,\"data\":null,\"msg\":\"Token生成失败\"}\n"},
        status_case{500, 12345, "{\"code\":500,\"data\":null,\"msg\":\"fail\"}\n"}));

TEST_F(StatusWriter, RefusalIs401WithTheTableCode) {
    auto missing = make_context();
    // Unlike Response, the status is fixed at 401 and the argument itself becomes the body's code.
    app::Unauthorized(missing, 400);
    EXPECT_EQ(missing.status(), 401u);
    EXPECT_EQ(content_type(missing), "application/json; charset=utf-8");
    EXPECT_EQ(missing.response().body(), "{\"code\":400,\"data\":null,\"msg\":\"请求参数错误\"}\n");

    auto unknown = make_context();
    app::Unauthorized(unknown, 40001);
    EXPECT_EQ(unknown.status(), 401u);
    EXPECT_EQ(unknown.response().body(),
              "{\"code\":40001,\"data\":null,\"msg\":\"Token鉴权失败\"}\n");
}

TEST_F(StatusWriter, MessageTable) {
    EXPECT_EQ(e::MsgFlags.size(), 34u);
    EXPECT_EQ(e::GetMsg(12345), "fail");
    EXPECT_EQ(e::GetMsg(200), "ok");
    EXPECT_EQ(e::GetMsg(500), "fail");
    EXPECT_EQ(e::GetMsg(40002), "Token已超时");
    EXPECT_EQ(e::GetMsg(10111), "平行链失败");
    EXPECT_EQ(e::GetMsg(30003), "校验图片错误，图片格式或大小有问题");
    // The coin rows come twice with the same texts.
    for (int i = 1; i <= 6; ++i) {
        // Pairs 10001 with 11111 up to 10006 with 11116; a failure prints i to name the pair.
        EXPECT_EQ(e::GetMsg(10000 + i), e::GetMsg(11110 + i)) << i;
    }
    e::Setup();  // filling again changes nothing
    EXPECT_EQ(e::MsgFlags.size(), 34u);
}

}  // namespace
