/*
 * Runs account deletion through the facade against a development backend and checks both ends of
 * it. The test sets up the facade, signs in with a prepared provider identity, deletes the
 * account, and then looks for the user in the backend's own list and for one deletion signal.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Combine/AnyCancellable.hpp"
#include "FacadeTestSupport.hpp"
#include "support/DevBackend.hpp"

namespace {

using vc::VeloraCloud;

class DeleteAccountIntegrationTest : public facadetest::FacadeFixture {
protected:
    // The backend member is already constructed when this body runs, so its key can go into the
    // environment before setup, which is given no key.
    DeleteAccountIntegrationTest() {
        ::setenv("VELORA_SUPABASE_KEY", backend.anonKey().c_str(), 1);
        network->setOnline(true);
    }
    ~DeleteAccountIntegrationTest() override { ::unsetenv("VELORA_SUPABASE_KEY"); }

    bool userExists(const std::string& id) {
        for (const auto& user : backend.users()) {
            if (user.value("id", "") == id) return true;
        }
        return false;
    }

    vctest::DevBackend backend;
};

TEST_F(DeleteAccountIntegrationTest, DeletingTheAccountRemovesTheUserAtTheBackend) {
    facadetest::EventRecorder host;
    VeloraCloud& cloud = VeloraCloud::shared();
    cloud.setup(backend.url(), std::nullopt, std::nullopt, host.sink(), nullptr, false, nullptr, true, nullptr);
    ASSERT_TRUE(cloud.isSetup());
    int signIns = 0;
    int deletions = 0;
    // Both subscriptions must exist before the sign-in and stay alive until the end, or the
    // counters would miss signals.
    combine::AnyCancellable signInSink = cloud.accountSignIns().sink([&](combine::Void) { ++signIns; });
    combine::AnyCancellable deletionSink = cloud.accountDeletions().sink([&](combine::Void) { ++deletions; });

    backend.setNextProviderIdentity("apple", "deletion-subject", "deletion@example.test");
    cloud.signInExplicitly(VeloraCloud::Provider::apple);
    ASSERT_EQ(signIns, 1);
    EXPECT_EQ(cloud.nativeGetCurrentProvider(), "apple");
    const auto user = InjectedValues::supabaseClient().get()->auth().currentUser();
    ASSERT_TRUE(user);
    // Proves the user was there first, so that its absence later means something.
    ASSERT_TRUE(userExists(user->id));

    // The same identity is offered again, so a provider sign-in made during deletion would reach
    // the same account.
    backend.setNextProviderIdentity("apple", "deletion-subject", "deletion@example.test");
    cloud.deleteAccount();

    EXPECT_FALSE(userExists(user->id));
    EXPECT_EQ(deletions, 1);
}

}  // namespace
