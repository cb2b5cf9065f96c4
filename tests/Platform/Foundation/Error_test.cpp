/*
 * Checks the texts an NSError gives for logs and for users, and how describe turns an arbitrary
 * exception pointer into text.
 */
#include "Foundation/Error.hpp"

#include <gtest/gtest.h>

namespace {

TEST(NSErrorTest, DescribesDomainCodeAndMessage) {
    foundation::NSError withMessage("SQLBuilder", 1, "Empty list");
    EXPECT_EQ(withMessage.description(), "Error Domain=SQLBuilder Code=1 \"Empty list\"");
    EXPECT_EQ(withMessage.localizedDescription(), "Empty list");
    EXPECT_STREQ(withMessage.what(), "Error Domain=SQLBuilder Code=1 \"Empty list\"");

    foundation::NSError bare("InvalidImageData", -1);
    EXPECT_EQ(bare.description(), "Error Domain=InvalidImageData Code=-1");
    // Without a message, the user text falls back to a general sentence built from the domain and
    // code.
    EXPECT_EQ(bare.localizedDescription(), "The operation couldn\u2019t be completed. (InvalidImageData error -1.)");
}

TEST(NSErrorTest, DescribeHandlesEveryExceptionKind) {
    EXPECT_EQ(foundation::describe(std::make_exception_ptr(foundation::NSError("D", 2))), "Error Domain=D Code=2");
    EXPECT_EQ(foundation::describe(std::make_exception_ptr(std::runtime_error("boom"))), "boom");
    // A thrown int does not derive from std::exception and has no text to ask for, so a fixed
    // phrase is used; a null pointer means that nothing was thrown.
    EXPECT_EQ(foundation::describe(std::make_exception_ptr(42)), "unknown error");
    EXPECT_EQ(foundation::describe(nullptr), "no error");
}

}  // namespace
