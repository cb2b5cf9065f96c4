#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "Foundation/NotificationCenter.hpp"
#include "Runtime/MainQueue.hpp"
#include "Supabase/SupabaseClient.hpp"
#include "VeloraCloud/common/SupabaseClientSlot.hpp"
#include "VeloraCloud/identity/CredentialManager.hpp"
#include "VeloraCloud/identity/DeviceUpserting.hpp"
#include "VeloraCloud/identity/SessionEnforcer.hpp"
#include "VeloraCloud/identity/SessionNotifications.hpp"
#include "VeloraCloudCore/AccessTokenReaders.hpp"
#include "VeloraCloudCore/NetworkObserver.hpp"
#include "VeloraCloudCore/SessionRecorder.hpp"
#include "VeloraCloudCoreAPI/NotificationNames.hpp"
#include "support/DevBackend.hpp"
#include "support/TempDir.hpp"

namespace {

// The system clock moved on by a settable number of seconds, so the client,
// the credential manager and the local backend can all jump ahead together.
class OffsetClock final : public runtime::Clock {
public:
    // Atomic because the clock can be read on other threads while the test moves it.
    std::atomic<std::int64_t> offsetSeconds{0};

    SystemTime now() const override {
        return std::chrono::system_clock::now() + std::chrono::seconds(offsetSeconds.load());
    }
    // Steady time is not shifted, so timeouts and waits keep their real length when the offset
    // jumps.
    SteadyTime steadyNow() const override { return std::chrono::steady_clock::now(); }
    void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                   SteadyTime deadline) const override {
        // Can return before the deadline on a notify or a spurious wake-up, so the caller, who
        // must hold the lock, has to check its condition again.
        cv.wait_until(lock, deadline);
    }

    std::int64_t secondsSince1970() const {
        return std::chrono::duration_cast<std::chrono::seconds>(now().time_since_epoch()).count();
    }
};

class SessionRecoveryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A sign-in starts a device upsert in the background, which enforces
        // through the framework's own enforcer on the system clock, at a time
        // of its own: with it, a refresh of the revoked session could reach
        // the backend at any point of the walk. The walk is about the session.
        InjectedValues::deviceUpserting().set(nullptr);
        vccore::NetworkObserver::setConnectivitySource([] { return true; });
        InjectedValues::networkObservable().set(std::make_shared<vccore::NetworkObserver>());

        supabase::SupabaseClientOptions options;
        options.auth.now = [clock = clock] { return clock->secondsSince1970(); };
        client = std::make_shared<supabase::SupabaseClient>(backend.url(), backend.anonKey(), options);
        InjectedValues::supabaseClient().set(client);

        for (const char* name : {vc::NotificationName::didCompleteAnonymousSignIn,
                                 vccoreapi::NotificationName::didSignOutLocalDevice,
                                 vc::NotificationName::didCompleteSignOutLocalDevice}) {
            observations.push_back(foundation::NotificationCenter::defaultCenter().addObserver(
                name, [this, name](const foundation::Notification&) {
                    std::lock_guard lock(mutex);
                    posted.emplace_back(name);
                }));
        }
    }

    void TearDown() override {
        flushMainQueue();
        observations.clear();
        InjectedValues::supabaseClient().set(nullptr);
        InjectedValues::networkObservable().resetForTesting();
        InjectedValues::deviceUpserting().resetForTesting();
        vccore::NetworkObserver::setConnectivitySource({});
    }

    // Everything queued on the main queue so far has run once this returns.
    static void flushMainQueue() { runtime::MainQueue::shared().sync([] {}); }

    // The requests to the auth endpoints, as "METHOD path status".
    std::vector<std::string> sessionRequests() {
        std::vector<std::string> requests;
        for (const auto& entry : backend.requestLog()) {
            if (entry["path"].get<std::string>().rfind("/auth/v1/", 0) != 0) {
                continue;
            }
            requests.push_back(entry["method"].get<std::string>() + " " + entry["path"].get<std::string>() + " " +
                               std::to_string(entry["status"].get<int>()));
        }
        return requests;
    }

    std::vector<std::string> postedNames() {
        std::lock_guard lock(mutex);
        return posted;
    }

    // Declared first, so the file roots are in place before the backend and the client are built
    // and outlast both.
    vctest::ScopedFileRoots roots;
    vctest::DevBackend backend;
    std::shared_ptr<OffsetClock> clock = std::make_shared<OffsetClock>();
    std::shared_ptr<supabase::SupabaseClient> client;
    std::mutex mutex;
    std::vector<std::string> posted;
    std::vector<foundation::NotificationCenter::Observation> observations;
};

TEST_F(SessionRecoveryTest, RevokedSessionIsReplacedByANewAnonymousUser) {
    vc::SessionEnforcer enforcer(
        std::make_shared<vc::CredentialManager>(vc::CredentialManager::Operations{.clock = clock}));

    const auto first = enforcer.enforce();
    const auto firstUser = vccore::jwtUserId(first.accessToken);
    ASSERT_TRUE(firstUser);
    EXPECT_EQ(vccore::jwtIsAnonymous(first.accessToken), true);
    EXPECT_EQ(vccore::SessionRecorder::shared().getValue(), first);
    flushMainQueue();
    EXPECT_EQ(postedNames(), std::vector<std::string>{"didCompleteAnonymousSignIn"});

    // The server ends the session; an hour later its token has expired, so
    // restoring it needs the refresh token the server no longer accepts.
    backend.revokeSessions(*firstUser);
    backend.advanceClock(7200);
    clock->offsetSeconds = 7200;
    backend.clearRequestLog();

    const auto second = enforcer.enforce();
    const auto secondUser = vccore::jwtUserId(second.accessToken);
    ASSERT_TRUE(secondUser);
    EXPECT_NE(*secondUser, *firstUser);
    EXPECT_EQ(vccore::jwtIsAnonymous(second.accessToken), true);
    EXPECT_EQ(vccore::SessionRecorder::shared().getValue(), second);
    ASSERT_TRUE(client->auth().currentSession());
    EXPECT_EQ(client->auth().currentSession()->accessToken, second.accessToken);

    flushMainQueue();
    EXPECT_EQ(postedNames(), (std::vector<std::string>{"didCompleteAnonymousSignIn", "didSignOutLocalDevice",
                                                       "didCompleteAnonymousSignIn", "didCompleteSignOutLocalDevice"}))
        << "the host hears of the sign-out before the new anonymous session";

    const auto requests = sessionRequests();
    ASSERT_EQ(requests.size(), 2u) << testing::PrintToString(requests);
    EXPECT_EQ(requests[0].rfind("POST /auth/v1/token", 0), 0u) << requests[0];
    EXPECT_NE(requests[0].substr(requests[0].size() - 3), "200");
    EXPECT_EQ(requests[1], "POST /auth/v1/signup 200");

    const auto users = backend.users();
    ASSERT_EQ(users.size(), 2u);

    // With a good session in place the next caller is served without a request.
    backend.clearRequestLog();
    EXPECT_EQ(enforcer.enforce(), second);
    EXPECT_EQ(sessionRequests(), std::vector<std::string>{});
}

}  // namespace
