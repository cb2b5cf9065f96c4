/*
 * Checks which errors count as the user backing out of a sign-in, and that a callback error's
 * description leaves out the URL's query and fragment. The table holds its errors as exception
 * pointers, so bare, wrapped, non-standard and null values all take the same path through
 * isUserCancellation.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "AuthenticationServices/WebAuthenticationSessionError.hpp"
#include "Runtime/CancellationError.hpp"
#include "VelModels/VeloraCloudError.hpp"
#include "VeloraCloud/facade/VeloraCloud.hpp"
#include "VeloraCloud/identity/WebAuthenticatorAuthError.hpp"

namespace {

using velmodels::VeloraCloudError;
using vc::VeloraCloud;
using vc::WebAuthenticatorAuthError;

// Returns an exception pointer again, so calls can be nested: wrap(wrap(x)) has to be unwrapped
// twice before x is seen.
std::exception_ptr wrap(std::exception_ptr error) {
    return std::make_exception_ptr(VeloraCloudError::wrapping(std::move(error)));
}

TEST(UserCancellationTest, Table) {
    const auto cancelled = std::make_exception_ptr(WebAuthenticatorAuthError::cancelled());
    // The code decides, not the type alone: 1 counts as a cancellation, while 2 in the table does
    // not.
    const auto sessionCancelled = std::make_exception_ptr(authservices::WebAuthenticationSessionError(1));
    struct Case {
        const char* name;
        std::exception_ptr error;
        bool expected;
    };
    // Wrapping must not change the answer: a wrapped cancellation stays true and a wrapped runtime
    // error stays false. A thrown int and a null pointer must give false rather than raise an
    // error.
    const std::vector<Case> cases = {
        {"web authenticator cancelled", cancelled, true},
        {"web authenticator failed to start", std::make_exception_ptr(WebAuthenticatorAuthError::failedToStart()), false},
        {"web authenticator unexpected callback",
         std::make_exception_ptr(WebAuthenticatorAuthError::unexpectedCallback("app://cb")), false},
        {"session error code 1", sessionCancelled, true},
        {"session error code 2", std::make_exception_ptr(authservices::WebAuthenticationSessionError(2)), false},
        {"wrapped cancellation", wrap(cancelled), true},
        {"doubly wrapped session cancellation", wrap(wrap(sessionCancelled)), true},
        {"task cancellation", std::make_exception_ptr(runtime::CancellationError()), true},
        {"doubly wrapped task cancellation", wrap(wrap(std::make_exception_ptr(runtime::CancellationError()))), true},
        {"wrapped failure", wrap(std::make_exception_ptr(std::runtime_error("boom"))), false},
        {"plain case 0", std::make_exception_ptr(VeloraCloudError::noInternetConnection()), false},
        {"plain case 1", std::make_exception_ptr(VeloraCloudError::notSetUp()), false},
        {"plain case 2", std::make_exception_ptr(VeloraCloudError::alreadySetUp()), false},
        {"plain case 3", std::make_exception_ptr(VeloraCloudError::offlineWithoutSession()), false},
        {"unrelated error", std::make_exception_ptr(foundation::NSError("X", 1)), false},
        {"not a std::exception", std::make_exception_ptr(42), false},
        {"no error", nullptr, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VeloraCloud::isUserCancellation(c.error), c.expected) << c.name;
    }
    // Passes the error object itself instead of an exception pointer, which the table does not
    // cover.
    EXPECT_TRUE(VeloraCloud::isUserCancellation(WebAuthenticatorAuthError::cancelled()));
}

TEST(WebAuthenticatorAuthErrorTest, DescriptionHidesTheCallbackQuery) {
    const auto error = WebAuthenticatorAuthError::unexpectedCallback("app://host/cb?code=secret#frag");
    EXPECT_EQ(error.description(), "unexpectedCallback(app://host/cb)");
    EXPECT_EQ(error.url(), "app://host/cb?code=secret#frag");
}

}  // namespace
