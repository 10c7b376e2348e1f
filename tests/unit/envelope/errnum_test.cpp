/*
 * Checks the error values and how DecodeErr turns them into the code and text that a reply
 * carries. A fixed Errno, an Err with a text that can grow, and a foreign error all fit into
 * errnum::error, and decoding picks the pair by the kind held. The cases also pin down what
 * wrapping must keep: the address of a constant and the text added later.
 */
#include "errnum/errnum.hpp"

#include <gtest/gtest.h>

#include <boost/system/errc.hpp>

#include <string>

namespace {

TEST(DecodeErr, FollowsTheFourRules) {
    // No error at all decodes to success, 0 and "OK".
    EXPECT_EQ(errnum::DecodeErr({}), std::make_pair(std::int64_t{0}, std::string("OK")));
    EXPECT_EQ(errnum::DecodeErr(errnum::ErrUserTokenIncorrect),
              std::make_pair(std::int64_t{40001}, std::string("The user token was incorrect.")));
    EXPECT_EQ(errnum::DecodeErr(errnum::Err(7, "x")),
              std::make_pair(std::int64_t{7}, std::string("x")));
    // A foreign error has no code of its own, so it gets 10001 and keeps its text.
    EXPECT_EQ(errnum::DecodeErr(errnum::error::other{"disk full"}),
              std::make_pair(std::int64_t{10001}, std::string("disk full")));
}

TEST(Err, AddAndAddfExtendTheMessageInPlace) {
    errnum::Err err(7, "x");
    errnum::Err& same = err.Add("y");
    // Add returns the same object, not a copy, so calls can be chained and each one changes err.
    EXPECT_EQ(&same, &err);
    EXPECT_EQ(errnum::DecodeErr(err), std::make_pair(std::int64_t{7}, std::string("x y")));

    // Each call puts a blank before its text, even when the text is empty. That leaves the blank
    // at the end of the message, and adding "z" below then shows two.
    err.Addf("id=%d name=%s", 42, "btc").Add("");
    EXPECT_EQ(err.Message, "x y id=42 name=btc ");

    // Decoding an error that wraps the Err sees everything added later too.
    errnum::error wrapped(err);
    wrapped.as_err()->Add("z");
    EXPECT_EQ(errnum::DecodeErr(wrapped).second, "x y id=42 name=btc  z");
}

TEST(Err, TextFormNamesCodeMessageAndCause) {
    errnum::Err plain(7, "x");
    EXPECT_EQ(plain.Error(), "Err - code: 7, message: x, error: none");

    errnum::Err wrapping(20101, "lookup", errnum::ErrWalletNotFound);
    EXPECT_EQ(wrapping.Error(),
              "Err - code: 20101, message: lookup, error: The wallet was not found.");

    // The cause is written with its own Error() text, so a nested Err prints in full, down to its
    // own "none".
    errnum::Err nested(1, "outer", errnum::error(errnum::Err(2, "inner")));
    EXPECT_EQ(nested.Error(),
              "Err - code: 1, message: outer, error: Err - code: 2, message: inner, error: none");
}

TEST(Error, CarriesValuesByIdentity) {
    errnum::error e = errnum::ErrBind;
    // Compares addresses, not contents. Callers that single out one constant, as SendResponse does
    // with ErrBind, depend on this.
    EXPECT_EQ(e.as_errno(), &errnum::ErrBind);
    EXPECT_EQ(e.Error(), "Error occurred while binding the request body to the struct.");
    EXPECT_TRUE(static_cast<bool>(e));
    EXPECT_TRUE(errnum::error().none());
    // Values that share a code stay distinct.
    EXPECT_NE(errnum::error(errnum::ErrAddChain).as_errno(),
              errnum::error(errnum::ErrAddCoin).as_errno());

    // A success error_code must become no error; otherwise every call that went well would decode
    // as a failure.
    EXPECT_TRUE(errnum::error::from(boost::system::error_code{}).none());
    const auto ec = boost::system::errc::make_error_code(boost::system::errc::timed_out);
    EXPECT_EQ(errnum::DecodeErr(errnum::error::from(ec)).first, 10001);
    EXPECT_EQ(errnum::DecodeErr(errnum::error::from(ec)).second, ec.message());
}

}  // namespace
