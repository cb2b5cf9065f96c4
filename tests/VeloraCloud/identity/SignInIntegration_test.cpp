/*
 * Runs sign-in, sign-up and linking through a real client against a local backend, then checks
 * what is left in the client, the session recorder, the upserter and the log. The fixture puts the
 * client and a counting upserter into the shared slots. A test then names the identity the backend
 * hands out next, or swaps the web authentication starter for a lambda that answers without a
 * page. Failed links are checked by the error that reaches the caller and, in several tests, by
 * the user who must still be signed in.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "DevClient.hpp"
#include "IdentityTestSupport.hpp"
#include "Supabase/AuthError.hpp"
#include "VeloraCloud/common/InternalError.hpp"
#include "VeloraCloud/identity/DeviceUpserting.hpp"
#include "VeloraCloud/identity/ExplicitSignInManager.hpp"
#include "VeloraCloud/identity/OAuthSignIn.hpp"
#include "VeloraCloud/identity/SessionRefreshing.hpp"
#include "VeloraCloud/identity/WebAuthenticator.hpp"
#include "VeloraCloud/identity/WebAuthenticatorAuthError.hpp"
#include "VeloraCloudCore/AccessTokenReaders.hpp"
#include "VeloraCloudCore/SessionRecorder.hpp"
#include "support/CountingUpserter.hpp"
#include "support/DevBackend.hpp"
#include "support/LogCapture.hpp"

namespace {

using vctest::CountingUpserter;

// Adds a backend, a client and a counting upserter to the base fixture, which supplies the network
// switch and the event recorder used further down.
class SignInIntegrationTest : public identitytest::SlotsFixture {
protected:
    // The members are built before this body runs, so the client and the upserter already exist
    // when they go into their slots. The two resets drop any starter or refresher that an earlier
    // test put in.
    SignInIntegrationTest() {
        InjectedValues::supabaseClient().set(dev.client);
        InjectedValues::deviceUpserting().set(upserter);
        InjectedValues::sessionRefreshing().resetForTesting();
        InjectedValues::webAuthenticationSessionStarter().resetForTesting();
    }
    // Runs before the members are destroyed. The starter must go here, because a test may have
    // installed a lambda that refers to its own local variables.
    ~SignInIntegrationTest() override {
        InjectedValues::deviceUpserting().set(nullptr);
        InjectedValues::sessionRefreshing().resetForTesting();
        InjectedValues::webAuthenticationSessionStarter().resetForTesting();
    }

    // The real operations, except that anonymity is read from the client's own
    // session (the facade's access token is not part of this test).
    vc::ExplicitSignInManager manager() {
        vc::ExplicitSignInManager::Operations ops;
        // No session gives nullopt, which keeps "nobody is signed in" apart from "signed in, but
        // not anonymous".
        ops.getUserIsAnonymous = [client = dev.client]() -> std::optional<bool> {
            auto session = client->auth().currentSession();
            if (!session) return std::nullopt;
            return vccore::jwtIsAnonymous(session->accessToken);
        };
        return vc::ExplicitSignInManager(ops);
    }

    std::optional<vccore::VCSession> stored() const { return vccore::SessionRecorder::shared().getValue(); }

    // Must stay declared before the client, which is built from it; members are initialised in the
    // order of declaration.
    vctest::DevBackend backend;
    identitytest::DevClient dev{backend};
    std::shared_ptr<CountingUpserter> upserter = std::make_shared<CountingUpserter>();
};

// The second round signs in while the first round's user is still current. Finding exactly one
// identity then shows that a plain sign-in does not add Google to the Apple user.
TEST_F(SignInIntegrationTest, SignsInWithAppleAndWithGoogle) {
    for (const vc::Provider provider : {vc::Provider::apple, vc::Provider::google}) {
        const std::string name(provider.rawValue());
        backend.setNextProviderIdentity(name, name + "-subject", name + "@example.test");
        manager().signIn(provider);

        const auto user = dev.client->auth().currentUser();
        ASSERT_TRUE(user) << name;
        EXPECT_FALSE(user->isAnonymous);
        ASSERT_EQ(user->identities.size(), 1u);
        EXPECT_EQ(user->identities[0].provider, name);
        ASSERT_TRUE(stored()) << name;
        // The recorder and the client must agree: the same user, and on the next line the very
        // same access token.
        EXPECT_EQ(vccore::jwtUserId(stored()->accessToken), user->id);
        EXPECT_EQ(stored()->accessToken, dev.client->auth().currentSession()->accessToken);
    }
    EXPECT_EQ(upserter->calls(), 2);
}

TEST_F(SignInIntegrationTest, SignUpLinksTheAnonymousUserAndKeepsItsId) {
    const auto anonymous = dev.client->auth().signInAnonymously();
    backend.setNextProviderIdentity("google", "link-subject", "linked@example.test");

    // Calls the free function directly, without the manager, so this link leaves the upsert count
    // alone.
    const auto linked = vc::linkWith(dev.client, vc::Provider::google);
    EXPECT_EQ(linked.user.id, anonymous.user.id);
    EXPECT_FALSE(linked.user.isAnonymous);
    EXPECT_EQ(vccore::jwtIsAnonymous(linked.accessToken), false);
    EXPECT_EQ(linked.refreshToken, dev.client->auth().currentSession()->refreshToken);

    // The same through the manager, for an Apple identity on a fresh anonymous user.
    const auto second = dev.client->auth().signInAnonymously();
    backend.setNextProviderIdentity("apple", "apple-link-subject", "apple@example.test");
    manager().signUp(vc::Provider::apple);
    ASSERT_TRUE(stored());
    EXPECT_EQ(vccore::jwtUserId(stored()->accessToken), second.user.id);
    EXPECT_EQ(vccore::jwtIsAnonymous(stored()->accessToken), false);
    // Two links were made but one upsert is counted: it belongs to signUp, not to the direct
    // linkWith.
    EXPECT_EQ(upserter->calls(), 1);
}

TEST_F(SignInIntegrationTest, LinkingAnIdentityOfAnotherUserIsAlreadyLinkedForTheRequestedProvider) {
    vctest::LogCapture logs;
    backend.setNextProviderIdentity("google", "taken-subject", "owner@example.test");
    // A second client on the same backend takes the identity first, so the ownership lies with
    // another user and the session of the client under test is not touched.
    identitytest::DevClient owner(backend);
    owner.client->auth().signInWithOAuth(supabase::Provider::google, vc::loginCallbackURL());

    const auto anonymous = dev.client->auth().signInAnonymously();
    // The same subject as the owner's, so this link runs into an identity that is already taken.
    backend.setNextProviderIdentity("google", "taken-subject", "owner@example.test");
    try {
        manager().signUp(vc::Provider::google);
        ADD_FAILURE() << "linked";
    } catch (const vc::InternalError& error) {
        EXPECT_EQ(error, vc::InternalError::alreadylinkedFailure(vc::Provider::google));
    }
    bool logged = false;
    for (const auto& record : logs.records()) {
        // The message is optional, so it is tested before its prefix is read.
        logged = logged || (record.tag == "SupabaseClient+extension" && record.methodName == "linkWith(provider:)" &&
                            record.message && record.message->starts_with("Identity already linked: "));
    }
    EXPECT_TRUE(logged);
    // A refused link leaves the anonymous user signed in and records no session.
    EXPECT_EQ(dev.client->auth().currentUser()->id, anonymous.user.id);
    EXPECT_FALSE(stored());
}

// Only the exact code "identity_already_exists" means the identity is taken;
// any other code-exchange error reaches the caller as the client threw it.
TEST_F(SignInIntegrationTest, ACodeExchangeErrorWithAnyOtherCodeIsLoggedAndThrownUnchanged) {
    struct Case {
        const char* name;
        std::string query;
        std::optional<std::string> errorCode;
    };
    // The second case differs from the real code in its capitals alone, so a comparison that
    // ignores case would fail here.
    const Case cases[] = {
        {"another code", "error=server_error&error_code=email_exists&error_description=Email+taken", "email_exists"},
        {"the code in another case", "error=server_error&error_code=Identity_Already_Exists&error_description=Taken",
         "Identity_Already_Exists"},
        {"no code", "error=server_error&error_description=Something+failed", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A capture for each round, so a record from one case cannot satisfy the check of the
        // next.
        vctest::LogCapture logs;
        const auto anonymous = dev.client->auth().signInAnonymously();
        // Answers at once with a callback URL that carries the error. The lambda holds its own
        // copy of that URL.
        InjectedValues::webAuthenticationSessionStarter().set(
            [callback = vc::loginCallbackURL() + "?" + c.query](const std::string&, const std::string&,
                                                                 vc::WebAuthenticator::Completion done) {
                done(callback, nullptr);
                return true;
            });
        try {
            vc::linkWith(dev.client, vc::Provider::google);
            ADD_FAILURE() << "linked";
        } catch (const supabase::AuthError& error) {
            EXPECT_EQ(error.kind(), supabase::AuthError::Kind::pkceGrantCodeExchange);
            EXPECT_EQ(error.errorCode(), c.errorCode);
        } catch (const vc::InternalError& error) {
            ADD_FAILURE() << "turned into " << error.description();
        }
        bool logged = false;
        for (const auto& record : logs.records()) {
            EXPECT_FALSE(record.message && record.message->starts_with("Identity already linked: "));
            logged = logged || (record.tag == "SupabaseClient+extension" && record.methodName == "linkWith(provider:)" &&
                                record.message && record.message->starts_with("error = ") &&
                                record.level == vccommon::LogLevel::Kind::error);
        }
        EXPECT_TRUE(logged);
        EXPECT_EQ(dev.client->auth().currentUser()->id, anonymous.user.id);
    }
}

TEST_F(SignInIntegrationTest, LinkingRefusesWithoutAnAnonymousUserAndWithoutClientOrNetwork) {
    backend.setNextProviderIdentity("apple", "explicit-subject", "explicit@example.test");
    // Leaves the client with a user who is signed in but not anonymous, which is what the first
    // refusal needs.
    dev.client->auth().signInWithOAuth(supabase::Provider::apple, vc::loginCallbackURL());
    std::atomic<int> pagesOpened{0};
    InjectedValues::webAuthenticationSessionStarter().set(
        [&](const std::string&, const std::string&, vc::WebAuthenticator::Completion) {
            pagesOpened.fetch_add(1);
            return false;
        });

    // Turns a thrown InternalError into its kind. An operation that returns normally gives
    // nullopt, which equals none of the expected kinds; other exceptions pass through and fail the
    // test.
    auto kindOf = [](auto operation) {
        try {
            operation();
        } catch (const vc::InternalError& error) {
            return std::optional(error.kind());
        }
        return std::optional<vc::InternalError::Kind>();
    };
    EXPECT_EQ(kindOf([&] { vc::linkWith(dev.client, vc::Provider::google); }),
              vc::InternalError::Kind::noAnonymousUserId);
    EXPECT_EQ(kindOf([&] { vc::linkWith(nullptr, vc::Provider::google); }), vc::InternalError::Kind::noClient);
    EXPECT_EQ(kindOf([&] { vc::signInWith(nullptr, vc::Provider::google); }), vc::InternalError::Kind::noClient);
    network->setOnline(false);
    // The user is still not anonymous, yet the answer is now noInternetConnection: the network is
    // checked before the user.
    EXPECT_EQ(kindOf([&] { vc::linkWith(dev.client, vc::Provider::google); }),
              vc::InternalError::Kind::noInternetConnection);
    EXPECT_EQ(kindOf([&] { vc::signInWith(dev.client, vc::Provider::apple); }),
              vc::InternalError::Kind::noInternetConnection);
    // The refusals come before a page is opened and before an event is recorded.
    EXPECT_EQ(pagesOpened.load(), 0);
    EXPECT_TRUE(recorder.events().empty());
}

TEST_F(SignInIntegrationTest, AWebAuthenticationFailureOfTheLinkIsLoggedAndThrown) {
    vctest::LogCapture logs;
    dev.client->auth().signInAnonymously();
    InjectedValues::webAuthenticationSessionStarter().set(
        [](const std::string&, const std::string&, vc::WebAuthenticator::Completion done) {
            // Neither a callback URL nor an error: this pair is reported as cancelled.
            done(std::nullopt, nullptr);
            return true;
        });
    try {
        vc::linkWith(dev.client, vc::Provider::apple);
        ADD_FAILURE() << "linked";
    } catch (const vc::WebAuthenticatorAuthError& error) {
        EXPECT_EQ(error.kind(), vc::WebAuthenticatorAuthError::Kind::cancelled);
    }
    bool logged = false;
    for (const auto& record : logs.records()) {
        logged = logged || (record.tag == "SupabaseClient+extension" && record.message &&
                            record.message->starts_with("error = ") &&
                            record.level == vccommon::LogLevel::Kind::error);
    }
    EXPECT_TRUE(logged);
    // The cancelled link has not cost the user the anonymous session.
    EXPECT_TRUE(dev.client->auth().currentUser()->isAnonymous);
}

}  // namespace
