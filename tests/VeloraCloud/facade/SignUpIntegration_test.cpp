/*
 * Runs a sign-up against a local backend and checks that the anonymous account becomes an Apple
 * account under the same user id. The fixture exports the backend's key and goes online before the
 * test sets up the facade. The outcome is then read from the published signals, the client's
 * current user and the stored session.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Combine/AnyCancellable.hpp"
#include "FacadeTestSupport.hpp"
#include "VeloraCloudCore/AccessTokenReaders.hpp"
#include "support/DevBackend.hpp"

namespace {

using vc::VeloraCloud;

// The shared facade with its own sign-in manager and its defaults, against
// the local backend.
class SignUpIntegrationTest : public facadetest::FacadeFixture {
protected:
    // The backend member is initialised before this body runs, so its key is available here.
    SignUpIntegrationTest() {
        ::setenv("VELORA_SUPABASE_KEY", backend.anonKey().c_str(), 1);
        network->setOnline(true);
    }
    ~SignUpIntegrationTest() override { ::unsetenv("VELORA_SUPABASE_KEY"); }

    vctest::DevBackend backend;
};

TEST_F(SignUpIntegrationTest, SignUpLinksTheAnonymousAccountWithTheDefaultManager) {
    facadetest::EventRecorder host;
    VeloraCloud& cloud = VeloraCloud::shared();
    cloud.setup(backend.url(), std::nullopt, std::nullopt, host.sink(), nullptr, false, nullptr, true, nullptr);
    int signIns = 0;
    int failures = 0;
    combine::AnyCancellable signInSink = cloud.accountSignIns().sink([&](combine::Void) { ++signIns; });
    combine::AnyCancellable failureSink =
        cloud.accountSignInErrors().sink([&](const velmodels::VeloraCloudError&) { ++failures; });

    // Must come before the sign-up: the user id in this token is the baseline that the linked
    // account is compared with.
    const auto anonymousToken = cloud.getAccessToken();
    const auto userId = vccore::jwtUserId(anonymousToken);
    ASSERT_TRUE(userId);
    ASSERT_EQ(vccore::jwtIsAnonymous(anonymousToken), true);

    // Applies to the next provider sign-in, so it has to precede performSignUp.
    backend.setNextProviderIdentity("apple", "sign-up-subject", "sign-up@example.test");
    cloud.performSignUp(VeloraCloud::Provider::apple);

    EXPECT_EQ(signIns, 1);
    EXPECT_EQ(failures, 0);
    const auto user = InjectedValues::supabaseClient().get()->auth().currentUser();
    ASSERT_TRUE(user);
    EXPECT_EQ(user->id, *userId) << "linking keeps the account";
    EXPECT_FALSE(user->isAnonymous);
    ASSERT_EQ(user->identities.size(), 1u);
    EXPECT_EQ(user->identities[0].provider, "apple");
    // The first token was marked anonymous, so finding false here shows that a token issued after
    // linking was stored.
    const auto stored = vccore::SessionRecorder::shared().getValue();
    ASSERT_TRUE(stored);
    EXPECT_EQ(vccore::jwtUserId(stored->accessToken), userId);
    EXPECT_EQ(vccore::jwtIsAnonymous(stored->accessToken), false);
    EXPECT_EQ(cloud.nativeGetCurrentProvider(), "apple");
}

}  // namespace
