/*
 * Drives the shared facade through explicit sign-in, sign-up, sign-in requests and account
 * deletion, and checks what each outcome throws, publishes, logs and reports. The fixture puts its
 * fakes into the injected values and the facade, both shared by the whole process, so a test that
 * replaces a fake must inject the new one before its next call. One table covers the sign-in
 * operations with fresh fakes for each row. The deletion tests add a backend client on a fake
 * transport, where the current user's metadata names the provider and the request count shows
 * whether the deletion was sent.
 */
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Combine/AnyCancellable.hpp"
#include "FacadeTestSupport.hpp"
#include "Foundation/Error.hpp"
#include "Platform/Supabase/ClientTestSupport.hpp"
#include "VelModels/Strings.hpp"
#include "VelModels/VeloraCloudError.hpp"
#include "VeloraCloud/identity/SupabaseClientSetup.hpp"
#include "support/FakeHttpTransport.hpp"
#include "support/LogCapture.hpp"

namespace {

using facadetest::Event;
using facadetest::ScriptedEnforcer;
using vc::VeloraCloud;
using velmodels::VeloraCloudError;
using Provider = VeloraCloud::Provider;

// Stands in for the explicit sign-in manager: records its calls and fails
// them with `failure` when set.
class FakeExplicitSignIn : public vc::ExplicitSignInManaging {
public:
    void signIn(Provider provider) override { record("signIn", provider); }
    void signUp(Provider provider) override { record("signUp", provider); }

    // The failure stays set, so each later call throws it again; passing null makes calls succeed.
    void failWith(std::exception_ptr failure) {
        std::lock_guard lock(mutex_);
        failure_ = std::move(failure);
    }
    std::vector<std::string> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    // Stores the call before throwing, so a failed attempt still appears in calls(): a failing
    // Apple sign-in leaves "signIn(apple)" there. When it rethrows, the guard releases the mutex
    // as the stack unwinds.
    void record(const char* what, Provider provider) {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::string(what) + "(" + std::string(provider.rawValue()) + ")");
        if (failure_) std::rethrow_exception(failure_);
    }

    // Mutable so that the const calls() can lock it while copying the list.
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
    std::exception_ptr failure_;
};

class SignInTest : public facadetest::FacadeFixture {
protected:
    // The members declared below are initialised before this body runs, so the fakes already exist
    // when they are injected. No enforcer is set here; tests that need one inject their own.
    SignInTest() {
        InjectedValues::sessionRefreshing().set(refresher);
        InjectedValues::trackError().set(events.sink());
        VeloraCloud::shared().setExplicitSignInManagingForTesting(manager);
    }

    // The scripted enforcer hands out this session and the refresher is expected to receive an
    // equal one, which ties the two steps together.
    const vccore::VCSession session{"access-S", "refresh-S"};
    // Assigning a new object to this pointer or to the manager does not reach the facade until it
    // is injected again.
    std::shared_ptr<facadetest::RecordingRefresher> refresher = std::make_shared<facadetest::RecordingRefresher>();
    std::shared_ptr<FakeExplicitSignIn> manager = std::make_shared<FakeExplicitSignIn>();
    // Its sink is injected once, in the constructor, so the table test clears this recorder
    // between rows instead of replacing it.
    facadetest::EventRecorder events;
};

// The three errors differ in domain or type, so an expectation can tell which collaborator's
// failure came out when more than one of them fails.
const foundation::NSError kManagerError("AuthDomain", 7, "The sign-in failed");
const foundation::NSError kRefreshError("RefreshDomain", 3, "The refresh was refused");
const vc::InternalError kEnforceError = vc::InternalError::sessionFailure();

// The localized text is what reported events carry; the plain description below is what thrown
// errors and log lines are compared by.
template <typename E>
std::string localized(const E& error) {
    return foundation::describeLocalized(std::make_exception_ptr(error));
}
template <typename E>
std::string described(const E& error) {
    return foundation::describe(std::make_exception_ptr(error));
}
// Builds the expected report: one JSON key, the error's localized text, and nothing else, because
// events are compared whole.
template <typename E>
Event event(const char* name, const E& error) {
    return Event{name, nlohmann::json{{velmodels::String::error, localized(error)}}};
}

// The rows pin down three different orders. Explicit sign-in and sign-up enforce a session first,
// so a failure there leaves the manager uncalled and nothing reported; if the manager then fails,
// the enforced session is refreshed once. The variant without the alias upsert calls the manager
// first, then enforces, then refreshes, and reports and wraps a failure from any of these steps.
TEST_F(SignInTest, WhatEachSignInOperationPublishesLogsReportsAndThrows) {
    enum class Operation { signInExplicitly, performSignUp, withoutAliasUpsert };
    struct Case {
        const char* label;
        Operation operation;
        bool enforcementFails;
        bool managerFails;
        bool refreshFails;
        std::vector<std::string> managerCalls;
        // How many times the fixture's session must have been refreshed; the check expands 1 to a
        // vector holding that session once and 0 to an empty vector.
        int refreshes;
        // Empty means the facade must log nothing under its own tag.
        std::optional<std::string> loggedMethod;
        // A flag is enough because the published error is the wrapped manager error in each row
        // that sets it.
        bool publishesError;
        int signIns;
        std::vector<Event> events;
        std::optional<std::string> thrown;  // its description
    };
    // Explicit sign-in throws the manager's error wrapped, with or without the alias upsert, while
    // sign-up throws it unwrapped, so the sign-up row describes kManagerError directly.
    const std::string wrappedManager = described(VeloraCloudError::wrapping(kManagerError));
    // When the restoring refresh fails as well, the expectations equal those of the plain manager
    // failure: the refresh error is neither thrown nor reported. Event order matters too, with the
    // alias event before the sign-in event. A successful sign-in without the alias upsert
    // announces nothing, hence its count of 0.
    const std::vector<Case> cases{
        {"sign-in, enforcement fails", Operation::signInExplicitly, true, false, false, {}, 0, std::nullopt, false, 0,
         {}, described(kEnforceError)},
        {"sign-in fails", Operation::signInExplicitly, false, true, false, {"signIn(apple)"}, 1,
         "signInExplicitly(provider:)", true, 0,
         {event(velmodels::String::coreUserAlias, kManagerError),
          event(velmodels::String::coreExplicitSignIn, kManagerError)},
         wrappedManager},
        {"sign-in fails, restoring refresh fails too", Operation::signInExplicitly, false, true, true,
         {"signIn(apple)"}, 1, "signInExplicitly(provider:)", true, 0,
         {event(velmodels::String::coreUserAlias, kManagerError),
          event(velmodels::String::coreExplicitSignIn, kManagerError)},
         wrappedManager},
        {"sign-in succeeds", Operation::signInExplicitly, false, false, false, {"signIn(apple)"}, 0, std::nullopt,
         false, 1, {}, std::nullopt},
        {"sign-up, enforcement fails", Operation::performSignUp, true, false, false, {}, 0, std::nullopt, false, 0,
         {}, described(kEnforceError)},
        {"sign-up fails", Operation::performSignUp, false, true, false, {"signUp(apple)"}, 1,
         "performSignUp(provider:)", true, 0, {event(velmodels::String::coreUserAlias, kManagerError)},
         described(kManagerError)},
        {"sign-up links or has nothing to link", Operation::performSignUp, false, false, false, {"signUp(apple)"}, 0,
         std::nullopt, false, 1, {}, std::nullopt},
        {"plain sign-in fails", Operation::withoutAliasUpsert, false, true, false, {"signIn(apple)"}, 0,
         std::nullopt, false, 0, {event(velmodels::String::coreExplicitSignIn, kManagerError)}, wrappedManager},
        {"plain sign-in, enforcement fails", Operation::withoutAliasUpsert, true, false, false, {"signIn(apple)"}, 0,
         std::nullopt, false, 0, {event(velmodels::String::coreExplicitSignIn, kEnforceError)},
         described(VeloraCloudError::wrapping(kEnforceError))},
        {"plain sign-in, refresh fails", Operation::withoutAliasUpsert, false, false, true, {"signIn(apple)"}, 1,
         std::nullopt, false, 0, {event(velmodels::String::coreExplicitSignIn, kRefreshError)},
         described(VeloraCloudError::wrapping(kRefreshError))},
        {"plain sign-in succeeds", Operation::withoutAliasUpsert, false, false, false, {"signIn(apple)"}, 1,
         std::nullopt, false, 0, {}, std::nullopt},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto enforcer = std::make_shared<ScriptedEnforcer>(
            c.enforcementFails ? ScriptedEnforcer::failure(kEnforceError) : ScriptedEnforcer::session(session));
        InjectedValues::sessionEnforcing().set(enforcer);
        // New fakes for each row start with empty call lists and without a failure left over from
        // an earlier row.
        refresher = std::make_shared<facadetest::RecordingRefresher>();
        if (c.refreshFails) refresher->failWith(std::make_exception_ptr(kRefreshError));
        InjectedValues::sessionRefreshing().set(refresher);
        manager = std::make_shared<FakeExplicitSignIn>();
        if (c.managerFails) manager->failWith(std::make_exception_ptr(kManagerError));
        VeloraCloud::shared().setExplicitSignInManagingForTesting(manager);
        events.clear();
        int signIns = 0;
        std::vector<VeloraCloudError> published;
        // Both sinks capture this row's locals by reference. They are declared after those locals
        // and so destroyed before them, which ends the subscriptions while the captured variables
        // still exist.
        combine::AnyCancellable signInSink = VeloraCloud::shared().accountSignIns().sink([&](combine::Void) { ++signIns; });
        combine::AnyCancellable errorSink = VeloraCloud::shared().accountSignInErrors().sink(
            [&](const VeloraCloudError& error) { published.push_back(error); });
        vctest::LogCapture logs;

        const auto thrown = facadetest::errorOf([&] {
            switch (c.operation) {
                case Operation::signInExplicitly: VeloraCloud::shared().signInExplicitly(Provider::apple); break;
                case Operation::performSignUp: VeloraCloud::shared().performSignUp(Provider::apple); break;
                case Operation::withoutAliasUpsert:
                    VeloraCloud::shared().signInExplicitlyWithoutAnonymousAliasUpsert(Provider::apple);
                    break;
            }
        });

        // Exception pointers do not compare by value, so descriptions are compared; a null
        // pointer, meaning nothing was thrown, becomes nullopt.
        EXPECT_EQ(thrown ? std::optional(foundation::describe(thrown)) : std::nullopt, c.thrown);
        EXPECT_EQ(manager->calls(), c.managerCalls);
        EXPECT_EQ(refresher->refreshed(), std::vector<vccore::VCSession>(c.refreshes, session));
        EXPECT_EQ(events.events(), c.events);
        EXPECT_EQ(signIns, c.signIns);
        // Asserts rather than expects because published[0] is read next; a mismatch ends the whole
        // test, including the remaining rows.
        ASSERT_EQ(published.size(), c.publishesError ? 1u : 0u);
        if (c.publishesError) {
            EXPECT_EQ(published[0], VeloraCloudError::wrapping(kManagerError));
            EXPECT_TRUE(VeloraCloud::isUserCancellation(published[0]) == false);
        }
        // Sign-up is left out because it throws the bare manager error while publishing the
        // wrapped one, so the two are not equal there.
        if (c.publishesError && c.operation == Operation::signInExplicitly) {
            try {
                std::rethrow_exception(thrown);
            } catch (const VeloraCloudError& error) {
                EXPECT_EQ(error, published[0]);
            } catch (...) {
                ADD_FAILURE() << "thrown is not a VeloraCloudError";
            }
        }
        // Lines from other tags are ignored. Comparing the collected method names with a list of
        // one or none also catches a duplicate log line.
        std::vector<std::string> facadeLines;
        for (const auto& record : logs.records()) {
            if (record.tag != "VeloraCloud") continue;
            facadeLines.push_back(record.methodName);
            EXPECT_EQ(record.message, "Explicit Sign In Upserting failed with error: " + described(kManagerError));
            EXPECT_EQ(record.level, vccommon::LogLevel::Kind::info);
        }
        EXPECT_EQ(facadeLines, c.loggedMethod ? std::vector<std::string>{*c.loggedMethod} : std::vector<std::string>{});
    }
}

// The first call runs before a handler is set and must simply return. The last check shows that
// calling the handler does not remove it.
TEST_F(SignInTest, RequestToSignInFlowCallsTheHandlerOnlyWhenOneIsSet) {
    EXPECT_NO_THROW(VeloraCloud::shared().requestToSignInFlow());
    int requests = 0;
    VeloraCloud::shared().setRequestSignInHandler([&] { ++requests; });
    VeloraCloud::shared().requestToSignInFlow();
    EXPECT_EQ(requests, 1);
    EXPECT_TRUE(VeloraCloud::shared().requestSignInHandler());
}

// A backend client on a fake transport whose current user carries
// `appMetadata`, and that answers the deletion procedure with 204.
struct FakeClient {
    // Order matters: the transport goes into the options before the client is built from them, and
    // the sign-up answer is registered before the anonymous sign-in that requests it. That answer
    // carries the metadata, which is how it reaches the current user.
    explicit FakeClient(const nlohmann::json& appMetadata) {
        auto options = vc::SupabaseClientSetup::clientOptions();
        options.global.transport = transport;
        client = std::make_shared<supabase::SupabaseClient>(supabasetest::kBaseURL, supabasetest::kKey, options);
        const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
        // Expires an hour ahead, so the session is still valid while the test runs.
        auto body = supabasetest::sessionJson("access-1", "refresh-1", now + 3600);
        body["user"]["app_metadata"] = appMetadata;
        transport->respond("POST", "/auth/v1/signup", 200, body);
        transport->on("POST", "/rest/v1/rpc/handle_user_deletion",
                      [](const supabase::HttpRequest&) { return supabase::HttpResponse{204, {}, ""}; });
        client->auth().signInAnonymously();
    }
    // Compares only the path of each request and adds 1 for a match. The count covers the client's
    // whole life, so a second deletion on the same client gives 2.
    int deletions() const {
        int count = 0;
        for (const auto& request : transport->requests()) {
            count += vctest::FakeHttpTransport::pathOf(request.url) == "/rest/v1/rpc/handle_user_deletion";
        }
        return count;
    }

    std::shared_ptr<vctest::FakeHttpTransport> transport = std::make_shared<vctest::FakeHttpTransport>();
    std::shared_ptr<supabase::SupabaseClient> client;
};

// The match is exact: a missing provider, different letter case, another name, an empty string, a
// number and an array holding "apple" are all refused. Being online keeps connectivity from being
// the cause.
TEST_F(SignInTest, DeletionWithoutAProviderThatIsExactlyAppleOrGoogleGivesNoProvider) {
    network->setOnline(true);
    auto enforcer = std::make_shared<ScriptedEnforcer>(ScriptedEnforcer::session(session));
    InjectedValues::sessionEnforcing().set(enforcer);
    int deletions = 0;
    combine::AnyCancellable sink = VeloraCloud::shared().accountDeletions().sink([&](combine::Void) { ++deletions; });

    for (const nlohmann::json& metadata :
         {nlohmann::json::object(), nlohmann::json{{"provider", "Apple"}}, nlohmann::json{{"provider", "GOOGLE"}},
          nlohmann::json{{"provider", "github"}}, nlohmann::json{{"provider", ""}}, nlohmann::json{{"provider", 5}},
          nlohmann::json{{"provider", nlohmann::json::array({"apple"})}}}) {
        SCOPED_TRACE(metadata.dump());
        FakeClient fake(metadata);
        InjectedValues::supabaseClient().set(fake.client);

        const auto thrown = facadetest::errorOf([] { VeloraCloud::shared().deleteAccount(); });
        EXPECT_EQ(foundation::describe(thrown), vc::InternalError::noProvider().description());
        EXPECT_EQ(fake.deletions(), 0);
    }
    // Without a client there is no current user to read a provider from, and the error is the
    // same.
    InjectedValues::supabaseClient().set(nullptr);
    EXPECT_EQ(foundation::describe(facadetest::errorOf([] { VeloraCloud::shared().deleteAccount(); })),
              vc::InternalError::noProvider().description());

    // After seven metadata values and the missing client, no attempt has reached the manager or
    // the enforcer, so the provider is checked before any other step has an effect.
    EXPECT_TRUE(manager->calls().empty());
    EXPECT_EQ(enforcer->calls(), 0);
    EXPECT_EQ(deletions, 0);
    EXPECT_TRUE(events.events().empty());
}

TEST_F(SignInTest, DeletionSignsInAgainDeletesThenEnforcesAndOnlyThenAnnounces) {
    network->setOnline(true);
    FakeClient fake(nlohmann::json{{"provider", "google"}});
    InjectedValues::supabaseClient().set(fake.client);
    auto enforcer = std::make_shared<ScriptedEnforcer>(ScriptedEnforcer::session(session));
    InjectedValues::sessionEnforcing().set(enforcer);
    int deletions = 0;
    combine::AnyCancellable sink = VeloraCloud::shared().accountDeletions().sink([&](combine::Void) { ++deletions; });

    VeloraCloud::shared().deleteAccount();
    EXPECT_EQ(manager->calls(), std::vector<std::string>{"signIn(google)"});
    EXPECT_EQ(refresher->refreshed(), std::vector<vccore::VCSession>{session});
    EXPECT_EQ(fake.deletions(), 1);
    // One enforcement belongs to the repeated sign-in and supplies the session refreshed above;
    // the other follows the deletion procedure.
    EXPECT_EQ(enforcer->calls(), 2);
    EXPECT_EQ(deletions, 1);

    // The account is gone once the procedure ran; a failed final enforcement
    // is still the caller's failure, and nothing is announced.
    enforcer->then(ScriptedEnforcer::session(session));
    // The scripted answers are used in order: the session serves the repeated sign-in and the
    // failure hits the enforcement after the procedure. So the deletion count rises from 1 to 2
    // while the announcements stay at 1.
    enforcer->then(ScriptedEnforcer::failure(kEnforceError));
    EXPECT_EQ(foundation::describe(facadetest::errorOf([] { VeloraCloud::shared().deleteAccount(); })),
              described(kEnforceError));
    EXPECT_EQ(fake.deletions(), 2);
    EXPECT_EQ(deletions, 1);

    // Offline the procedure is refused before it is sent.
    network->setOnline(false);
    EXPECT_EQ(foundation::describe(facadetest::errorOf([] { VeloraCloud::shared().deleteAccount(); })),
              vc::InternalError::noInternetConnection().description());
    // Still 2 from the earlier deletions, so the offline attempt sent no request.
    EXPECT_EQ(fake.deletions(), 2);
    EXPECT_EQ(deletions, 1);
}

}  // namespace
