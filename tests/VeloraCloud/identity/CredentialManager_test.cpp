/*
 * Checks which session CredentialManager hands out and which operations it uses to get it. The
 * fixture supplies the client session, the local store, the clock and the set and refresh calls as
 * callbacks, and records what passes through them. A client session with at least 60 seconds left
 * is returned untouched; otherwise the manager refreshes it or sets a stored or client session,
 * and writes the result to the store. When that step fails, an error reaches the caller and
 * nothing is written.
 */
#include "VeloraCloud/identity/CredentialManager.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "SessionTestSupport.hpp"
#include "VeloraCloud/common/InternalError.hpp"
#include "VeloraCloud/identity/SetSessionError.hpp"
#include "VeloraCloudCore/SessionRefreshRateLimited.hpp"

namespace {

using namespace sessiontest;
using vc::CredentialManager;
using vc::CredentialManagingError;
using vccore::VCSession;

// The two results differ, so the returned session shows whether set or refresh produced it.
const VCSession kSetResult{"set-access", "set-refresh"};
const VCSession kRefreshResult{"refreshed-access", "refreshed-refresh"};

// A client and a store in memory, with every call the manager makes recorded.
class CredentialManagerTest : public ::testing::Test {
protected:
    std::shared_ptr<runtime::ManualClock> clock = std::make_shared<runtime::ManualClock>();
    // Read once, after the clock above is built. It does not follow later advances, so expiry
    // times are always computed from the clock's starting point.
    double now = secondsSince1970(clock->now());

    std::optional<supabase::Session> native;
    std::optional<VCSession> stored;
    int storeReads = 0;
    std::vector<VCSession> storeWrites;
    std::vector<VCSession> setCalls;
    std::vector<VCSession> refreshCalls;
    // Both operations succeed by default; a test swaps in a throwing function to make one fail.
    std::function<VCSession(const VCSession&)> setBehaviour = [](const VCSession&) { return kSetResult; };
    std::function<VCSession(const VCSession&)> refreshBehaviour = [](const VCSession&) { return kRefreshResult; };

    // The callbacks capture the fixture itself, so a manager built from them must not outlive the
    // test. Passing a clock replaces the fixture's for that manager only.
    CredentialManager::Operations operations(std::shared_ptr<runtime::Clock> withClock = nullptr) {
        return {
            .readSessionFromLocalStore =
                [this] {
                    ++storeReads;
                    return stored;
                },
            .writeSessionToLocalStore = [this](const VCSession& session) { storeWrites.push_back(session); },
            .setSession =
                [this](const VCSession& session) {
                    setCalls.push_back(session);
                    return setBehaviour(session);
                },
            .refreshSession =
                [this](const VCSession& session) {
                    refreshCalls.push_back(session);
                    return refreshBehaviour(session);
                },
            .getNativeSession = [this] { return native; },
            .clock = withClock ? withClock : clock,
        };
    }

    // Builds a new manager for each call, so no state carries over between the cases of a table.
    VCSession resolve() { return CredentialManager(operations()).resolveSession(); }

    // The client's session, expiring `secondsLeft` after now. The client
    // keeps whole seconds, so fractions go through the clock instead.
    void setNative(double secondsLeft) {
        // For 59.5 the expiry is set 60 seconds ahead and the clock then moves 0.5 seconds, which
        // leaves 59.5. Rounding up keeps the advance from being negative: -5 is already whole and
        // moves the clock by nothing.
        const double whole = std::ceil(secondsLeft);
        native = nativeSession(static_cast<std::int64_t>(now + whole), "client");
        clock->advance(std::chrono::microseconds(static_cast<std::int64_t>((whole - secondsLeft) * 1e6)));
    }
};

// An unreadable session is present in the store, but its token is not one an expiry can be read
// from.
enum class Stored { none, readable, unreadable };
// setStored and setClient use the same operation and differ in whose session is passed to it.
enum class Action { keep, refreshClient, setStored, setClient, throwNoSession };

struct DecisionCase {
    const char* name;
    std::optional<double> clientSecondsLeft;  // none: no client session
    Stored stored;
    double storedSecondsLeft;
    Action action;
};

TEST_F(CredentialManagerTest, DecisionTable) {
    // The 60-second limit differs by side: a client session with exactly 60 is kept, while a
    // stored one needs more than 60 to be preferred over refreshing a live client session. Once
    // the client session has expired or is absent, a stored one is used even if it is expired or
    // unreadable.
    const DecisionCase cases[] = {
        {"client 60.0 s", 60.0, Stored::readable, 5, Action::keep},
        {"client 3600 s, no store", 3600, Stored::none, 0, Action::keep},
        {"client 59.5 s, no store", 59.5, Stored::none, 0, Action::refreshClient},
        {"client expired 5 s ago, no store", -5, Stored::none, 0, Action::setClient},
        {"client expiring now, no store", 0, Stored::none, 0, Action::setClient},
        {"client 30 s, stored 120 s", 30, Stored::readable, 120, Action::setStored},
        {"client 30 s, stored exactly 60 s", 30, Stored::readable, 60, Action::refreshClient},
        {"client 30 s, stored expiry unreadable", 30, Stored::unreadable, 0, Action::refreshClient},
        {"client expired, stored 120 s", -5, Stored::readable, 120, Action::setStored},
        {"client expired, stored expired too", -5, Stored::readable, -100, Action::setStored},
        {"client expired, stored expiry unreadable", -5, Stored::unreadable, 0, Action::setStored},
        {"no client session, stored expired", std::nullopt, Stored::readable, -100, Action::setStored},
        {"no client session, nothing stored", std::nullopt, Stored::none, 0, Action::throwNoSession},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new clock undoes the fraction an earlier case may have advanced, so the saved start
        // time is right again.
        clock = std::make_shared<runtime::ManualClock>();
        native.reset();
        stored.reset();
        storeReads = 0;
        storeWrites.clear();
        setCalls.clear();
        refreshCalls.clear();
        if (c.clientSecondsLeft) {
            setNative(*c.clientSecondsLeft);
        }
        if (c.stored == Stored::readable) {
            stored = sessionExpiringIn(now, c.storedSecondsLeft, "stored");
        } else if (c.stored == Stored::unreadable) {
            // Its refresh token is still usable as data, so this session can be passed to set
            // although its expiry is unknown.
            stored = VCSession{"not-a-token", "refresh-stored"};
        }
        // The client's session in the manager's own type, for comparing with results and recorded
        // calls.
        const auto clientVCSession =
            native ? std::optional<VCSession>(VCSession{native->accessToken, native->refreshToken}) : std::nullopt;

        // Handled before the common call to resolve(), which would otherwise throw out of the
        // loop.
        if (c.action == Action::throwNoSession) {
            EXPECT_THROW(resolve(), CredentialManagingError);
            EXPECT_TRUE(storeWrites.empty());
            continue;
        }
        const auto result = resolve();
        switch (c.action) {
            case Action::keep:
                EXPECT_EQ(result, *clientVCSession);
                // A client session that is good enough is returned without even reading the store.
                EXPECT_EQ(storeReads, 0);
                EXPECT_TRUE(storeWrites.empty());
                EXPECT_TRUE(setCalls.empty() && refreshCalls.empty());
                break;
            case Action::refreshClient:
                EXPECT_EQ(result, kRefreshResult);
                // The client's tokens are refreshed, not the stored ones, even in the cases where
                // a stored session exists.
                EXPECT_EQ(refreshCalls, std::vector<VCSession>{*clientVCSession});
                EXPECT_TRUE(setCalls.empty());
                // The new session is what gets written, exactly once, not the one that was sent.
                EXPECT_EQ(storeWrites, std::vector<VCSession>{kRefreshResult});
                break;
            case Action::setStored:
                EXPECT_EQ(result, kSetResult);
                EXPECT_EQ(setCalls, std::vector<VCSession>{*stored});
                EXPECT_TRUE(refreshCalls.empty());
                EXPECT_EQ(storeWrites, std::vector<VCSession>{kSetResult});
                break;
            case Action::setClient:
                EXPECT_EQ(result, kSetResult);
                // With an empty store the expired client session is the only one to try, so it
                // goes through set rather than refresh.
                EXPECT_EQ(setCalls, std::vector<VCSession>{*clientVCSession});
                EXPECT_TRUE(refreshCalls.empty());
                EXPECT_EQ(storeWrites, std::vector<VCSession>{kSetResult});
                break;
            // Never reached, as the loop has already continued; it completes the switch over the
            // enum.
            case Action::throwNoSession:
                break;
        }
    }
}

// The table checks only the error's type, so its kind is pinned here.
TEST_F(CredentialManagerTest, NoSessionAtAllIsTheNoSessionCase) {
    try {
        resolve();
        FAIL() << "expected noSession";
    } catch (const CredentialManagingError& error) {
        EXPECT_EQ(error.kind(), CredentialManagingError::Kind::noSession);
    }
}

// The second clock reading guards against a clock that moved on during the
// check: 60 s on the first reading but under 30 s on the second is not kept.
TEST_F(CredentialManagerTest, SessionIsKeptOnlyWithThirtySecondsOnTheSecondReading) {
    const auto start = runtime::Clock::SystemTime{runtime::ManualClock::defaultStart};
    native = nativeSession(static_cast<std::int64_t>(secondsSince1970(start)) + 60, "client");

    // With a 31-second step the first reading leaves 60 seconds and the second 29, which is below
    // 30, so the session is not kept.
    auto slowClock = std::make_shared<SteppingClock>(start, std::chrono::seconds(31));
    const auto result = CredentialManager(operations(slowClock)).resolveSession();
    EXPECT_EQ(result, kSetResult) << "not near expiry by the first reading, so the client's own is set";
    EXPECT_EQ(setCalls.size(), 1u);

    setCalls.clear();
    // With a 30-second step the second reading leaves exactly 30, which is still enough.
    auto steadyClock = std::make_shared<SteppingClock>(start, std::chrono::seconds(30));
    EXPECT_EQ(CredentialManager(operations(steadyClock)).resolveSession().accessToken, native->accessToken);
    EXPECT_TRUE(setCalls.empty());
}

// refreshPath selects which operation throws and also which sessions the loop prepares, so that
// the manager really takes that path.
struct FailureCase {
    const char* name;
    bool refreshPath;
    std::function<VCSession(const VCSession&)> failure;
    std::function<void(const std::exception_ptr&)> check;
};

// Makes a checker that rethrows the stored exception to recover its type. E cannot be deduced from
// a lambda, so callers name it. The handler for E comes first; any other standard exception is
// recorded as a test failure with its text.
template <typename E>
std::function<void(const std::exception_ptr&)> expectError(std::function<bool(const E&)> matches) {
    return [matches](const std::exception_ptr& error) {
        try {
            std::rethrow_exception(error);
        } catch (const E& e) {
            EXPECT_TRUE(matches(e)) << e.description();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "unexpected error " << e.what();
        }
    };
}

TEST_F(CredentialManagerTest, FailuresAreMappedAndLeaveTheStoreUntouched) {
    // An invalid refresh token means the session is lost, whether set or refresh reported it. The
    // other errors must arrive with their own type and kind.
    const auto lost = expectError<CredentialManagingError>(
        [](const CredentialManagingError& e) { return e.kind() == CredentialManagingError::Kind::sessionLost; });
    const FailureCase cases[] = {
        {"set: refresh token invalid", false, [](const VCSession&) -> VCSession { throw vc::SetSessionError::refreshTokenInvalid(); }, lost},
        {"refresh: refresh token invalid", true, [](const VCSession&) -> VCSession { throw vc::SetSessionError::refreshTokenInvalid(); }, lost},
        {"set: unknown", false, [](const VCSession&) -> VCSession { throw vc::SetSessionError::unknown(); },
         expectError<vc::SetSessionError>(
             [](const vc::SetSessionError& e) { return e.kind() == vc::SetSessionError::Kind::unknown; })},
        {"refresh: rate limited", true, [](const VCSession&) -> VCSession { throw vccore::SessionRefreshRateLimited(); },
         expectError<vccore::SessionRefreshRateLimited>([](const vccore::SessionRefreshRateLimited&) { return true; })},
        {"set: offline", false, [](const VCSession&) -> VCSession { throw vc::InternalError::noInternetConnection(); },
         expectError<vc::InternalError>(
             [](const vc::InternalError& e) { return e.kind() == vc::InternalError::Kind::noInternetConnection; })},
        {"set: no client", false, [](const VCSession&) -> VCSession { throw vc::InternalError::noClient(); },
         expectError<vc::InternalError>(
             [](const vc::InternalError& e) { return e.kind() == vc::InternalError::Kind::noClient; })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        storeWrites.clear();
        // The client has 30 seconds left, so the stored session decides: 10 seconds is too short
        // and leads to a refresh, while 120 is preferred and gets set.
        stored = sessionExpiringIn(now, c.refreshPath ? 10 : 120, "stored");
        native = nativeSession(static_cast<std::int64_t>(now) + 30, "client");
        (c.refreshPath ? refreshBehaviour : setBehaviour) = c.failure;
        // Stays null if resolve() returns normally, and the assertion below then stops the test
        // before the checker could rethrow nothing.
        std::exception_ptr error;
        try {
            resolve();
        } catch (...) {
            error = std::current_exception();
        }
        ASSERT_TRUE(error);
        c.check(error);
        // The store is written only after success, so the session saved earlier is still there
        // after a failure.
        EXPECT_TRUE(storeWrites.empty());
        // Both operations are restored, so a throwing one does not leak into the next case.
        setBehaviour = [](const VCSession&) { return kSetResult; };
        refreshBehaviour = [](const VCSession&) { return kRefreshResult; };
    }
}

}  // namespace
