/*
 * Checks equality and texts of an error type that is either one of four plain cases or a wrapper
 * around another error. Wrappers are equal when the errors they carry show the same text to a
 * user, whatever their types; a plain case equals only itself in the pairs tried here.
 */
#include "VelModels/VeloraCloudError.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using velmodels::VeloraCloudError;

// Two unrelated error types that read the same to a user.
struct FirstError : foundation::Error {
    std::string description() const override { return "FirstError"; }
    std::string localizedDescription() const override { return "Sign-in failed."; }
};
struct SecondError : foundation::Error {
    std::string description() const override { return "SecondError"; }
    std::string localizedDescription() const override { return "Sign-in failed."; }
};

TEST(VeloraCloudErrorTest, EqualityTable) {
    const auto wrappedFirst = VeloraCloudError::wrapping(FirstError{});
    const auto wrappedSecond = VeloraCloudError::wrapping(SecondError{});
    const auto wrappedOther = VeloraCloudError::wrapping(foundation::NSError("Auth", 7, "Other reason"));
    // A standard exception has no localized text, so what it was constructed with serves as the
    // text to compare.
    const auto wrappedStd = VeloraCloudError::wrapping(std::runtime_error("Sign-in failed."));
    struct Case {
        const char* name;
        VeloraCloudError lhs;
        VeloraCloudError rhs;
        bool equal;
    };
    // Pairs each plain case with itself, then tries unequal plain pairs, wrappers with equal and
    // different texts, and plain against wrapped in both positions.
    const std::vector<Case> cases = {
        {"plain 0 == plain 0", VeloraCloudError::noInternetConnection(), VeloraCloudError::noInternetConnection(), true},
        {"plain 1 == plain 1", VeloraCloudError::notSetUp(), VeloraCloudError::notSetUp(), true},
        {"plain 2 == plain 2", VeloraCloudError::alreadySetUp(), VeloraCloudError::alreadySetUp(), true},
        {"plain 3 == plain 3", VeloraCloudError::offlineWithoutSession(), VeloraCloudError::offlineWithoutSession(), true},
        {"plain 0 != plain 1", VeloraCloudError::noInternetConnection(), VeloraCloudError::notSetUp(), false},
        {"plain 2 != plain 3", VeloraCloudError::alreadySetUp(), VeloraCloudError::offlineWithoutSession(), false},
        {"same text, different types", wrappedFirst, wrappedSecond, true},
        {"foundation and std error, same text", wrappedFirst, wrappedStd, true},
        {"different texts", wrappedFirst, wrappedOther, false},
        {"plain never equals wrapper", VeloraCloudError::noInternetConnection(), wrappedFirst, false},
        {"wrapper never equals plain", wrappedOther, VeloraCloudError::alreadySetUp(), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.lhs == c.rhs, c.equal) << c.name;
        // Equality has to be symmetric, so each pair is also compared the other way round.
        EXPECT_EQ(c.rhs == c.lhs, c.equal) << c.name << " (swapped)";
    }
}

TEST(VeloraCloudErrorTest, WrapperShowsTheCarriedError) {
    const auto wrapped = VeloraCloudError::wrapping(foundation::NSError("Auth", 7, "Token refused"));
    EXPECT_EQ(wrapped.kind(), VeloraCloudError::Kind::wrapped);
    EXPECT_EQ(wrapped.localizedDescription(), "Token refused");
    // The description is for diagnosis and adds the domain and code, while the localized text
    // above is only the carried reason.
    EXPECT_EQ(wrapped.description(), "wrapped(Error Domain=Auth Code=7 \"Token refused\")");
    EXPECT_EQ(VeloraCloudError::alreadySetUp().description(), "alreadySetUp");
}

TEST(VeloraCloudErrorTest, WrappingNothingIsRejected) {
    // A null exception_ptr carries no error to describe, so it is refused when wrapping and not
    // later, when a text is asked for.
    EXPECT_THROW(VeloraCloudError::wrapping(std::exception_ptr{}), std::invalid_argument);
}

}  // namespace
