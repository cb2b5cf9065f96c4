/*
 * Runs AnonymousSignInManager::signIn() against callbacks that live in a fixture and note what
 * they are asked to do. A successful sign-in finds the store empty, gets the device ID, calls the
 * backend callback, writes the store and posts a notification; it also starts a device upsert that
 * it does not wait for. The tests check where this path stops early and what is left undone by
 * then. Those with several threads hold a call open with a Gate and wait for a visible state
 * before the next step, so that the order of events is fixed.
 */
#include "VeloraCloud/identity/AnonymousSignInManager.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "SessionTestSupport.hpp"
#include "VeloraCloud/common/InternalError.hpp"
#include "VeloraCloud/identity/DeviceUpserting.hpp"
#include "VeloraCloud/identity/SessionNotifications.hpp"
#include "VeloraCloudCore/AnonymousSignInManagingError.hpp"
#include "support/CountingUpserter.hpp"
#include "support/LogCapture.hpp"

namespace {

using namespace sessiontest;
using vc::AnonymousSignInManager;
using vccore::AnonymousSignInManagingError;
using vccore::VCSession;

// One call of the nativeSignIn callback: its arguments, plus stamps taken on entry and on normal
// return. Tests take stamps from the same counter, so events on different threads can be ordered
// by comparing numbers.
struct SignInCall {
    std::string deviceID;
    std::string platform;
    std::string language;
    std::uint64_t start = 0;
    // Stays 0 until the callback returns normally.
    std::uint64_t end = 0;
};

class AnonymousSignInManagerTest : public ::testing::Test {
protected:
    // Each successful sign-in starts an upsert task that calls back into the
    // fixture; the fixture must outlive them.
    void TearDown() override {
        // The number of posted notifications is the number of upserts to expect: a single
        // successful signIn() brings both counts to 1. If no sign-in succeeded, both are 0 and
        // there is nothing to wait for.
        if (fixtureUpserts) {
            waitUntil([this] { return upsertsFinished.load() == posted.load(); });
        }
    }

    // The callbacks capture the fixture by pointer and read its members when called, so
    // nativeBehaviour, upsertBehaviour, deviceID and store may still be changed after this
    // returns. A test that needs another callback replaces it in the returned object.
    AnonymousSignInManager::Operations operations() {
        return {
            .nativeSignIn =
                [this](const foundation::UUID& id, const std::string& platform, const std::string& language) {
                    SignInCall call{id.uuidString(), platform, language, stamps.next(), 0};
                    std::size_t index;
                    {
                        // The call is listed before nativeBehaviour runs, so callCount() already
                        // shows a sign-in that is still in progress. Later access goes by index
                        // because calls may reallocate when another call is added.
                        std::lock_guard lock(mutex);
                        index = calls.size();
                        calls.push_back(call);
                    }
                    // Runs without the mutex: a behaviour may block on a Gate here while the test
                    // thread takes the mutex in callCount() to see that the call has begun. With
                    // the mutex held, neither could go on.
                    nativeBehaviour(index);
                    std::lock_guard lock(mutex);
                    calls[index].end = stamps.next();
                    // The index tells the users apart: the first call yields user-0, the second
                    // user-1, so the stored tokens show which call they came from.
                    return nativeSession(4'000'000'000, "user-" + std::to_string(index));
                },
            .readSessionFromLocalStore =
                [this] {
                    std::lock_guard lock(mutex);
                    return store;
                },
            .writeSessionToLocalStore =
                [this](const VCSession& session) {
                    std::lock_guard lock(mutex);
                    store = session;
                    ++storeWrites;
                },
            .getDeviceID =
                [this](bool create) {
                    createFlags.push_back(create);
                    return deviceID;
                },
            .getOSType = [] { return std::string("linux"); },
            .getDeviceLanguage = [] { return std::string("de"); },
            .upsertDevice =
                [this] {
                    // Counts in its destructor, so an upsertBehaviour that throws counts as
                    // finished too. Otherwise TearDown() would wait for an upsert that has already
                    // ended.
                    struct Finished {
                        std::atomic<int>& count;
                        ~Finished() { ++count; }
                    } finished{upsertsFinished};
                    upsertBehaviour();
                },
            .notificationCenter = &center,
        };
    }

    std::size_t callCount() {
        std::lock_guard lock(mutex);
        return calls.size();
    }

    Stamps stamps;
    std::mutex mutex;
    std::vector<SignInCall> calls;
    std::optional<VCSession> store;
    int storeWrites = 0;
    // The create argument of each getDeviceID request; an empty list shows that the device ID was
    // not asked for.
    std::vector<bool> createFlags;
    std::optional<foundation::UUID> deviceID = foundation::UUID();
    // Gets the index of the call, starting at 0, and may block or throw to delay or fail just that
    // call.
    std::function<void(std::size_t)> nativeBehaviour = [](std::size_t) {};
    std::function<void()> upsertBehaviour = [] {};
    // Set to false when upsertDevice is not the fixture's callback: upsertsFinished then stays 0
    // while posted reaches 1, and TearDown() would wait for counts that cannot meet.
    bool fixtureUpserts = true;
    std::atomic<int> upsertsFinished{0};
    foundation::NotificationCenter center;
    std::atomic<int> posted{0};
    // Declared after center and posted because members are destroyed in reverse order: this handle
    // goes first, while the center it came from still exists.
    foundation::NotificationCenter::Observation observation = center.addObserver(
        vc::NotificationName::didCompleteAnonymousSignIn, [this](const foundation::Notification&) { ++posted; });
};

// The presence of a stored session decides, not its expiry. signIn() returns before it even asks
// for a device ID, which the empty createFlags shows.
TEST_F(AnonymousSignInManagerTest, StoredSessionEvenExpiredMeansNothingHappens) {
    store = sessionExpiringIn(1'000, 0, "expired");
    AnonymousSignInManager(operations()).signIn();
    EXPECT_EQ(callCount(), 0u);
    EXPECT_TRUE(createFlags.empty());
    EXPECT_EQ(storeWrites, 0);
    EXPECT_EQ(posted.load(), 0);
}

TEST_F(AnonymousSignInManagerTest, SignsInWithTheDeviceFactsStoresAnnouncesAndStartsTheUpsert) {
    Gate upsertMayFinish;
    std::atomic<bool> upsertStarted{false};
    std::atomic<bool> upsertFinished{false};
    // The Gate keeps the upsert from finishing until the test opens it. The lambda uses locals by
    // reference, hence the wait at the end of the test: they must not go out of scope while the
    // upsert task is using them.
    upsertBehaviour = [&] {
        upsertStarted = true;
        upsertMayFinish.wait();
        upsertFinished = true;
    };
    AnonymousSignInManager(operations()).signIn();

    ASSERT_EQ(callCount(), 1u);
    EXPECT_EQ(calls[0].deviceID, deviceID->uuidString());
    EXPECT_EQ(calls[0].platform, "linux");
    EXPECT_EQ(calls[0].language, "de");
    EXPECT_EQ(createFlags, std::vector<bool>{true});
    const auto expected = nativeSession(4'000'000'000, "user-0");
    EXPECT_EQ(store, (VCSession{expected.accessToken, expected.refreshToken}));
    EXPECT_EQ(posted.load(), 1);
    EXPECT_FALSE(upsertFinished.load()) << "signIn does not wait for the upsert";
    waitUntil([&] { return upsertStarted.load(); });
    upsertMayFinish.open();
    waitUntil([&] { return upsertFinished.load(); });
}

// The upsert's error stays in its own task, so signIn() returns normally and the notification is
// posted all the same. Waiting for upsertRan proves that the failing upsert was really run.
TEST_F(AnonymousSignInManagerTest, FailedUpsertIsIgnored) {
    std::atomic<bool> upsertRan{false};
    upsertBehaviour = [&] {
        upsertRan = true;
        throw vc::InternalError::sessionFailure();
    };
    EXPECT_NO_THROW(AnonymousSignInManager(operations()).signIn());
    waitUntil([&] { return upsertRan.load(); });
    EXPECT_EQ(posted.load(), 1);
}

TEST_F(AnonymousSignInManagerTest, DefaultUpsertUsesTheDeviceUpsertingSlotWhenItHoldsOne) {
    auto upserter = std::make_shared<vctest::CountingUpserter>();
    InjectedValues::deviceUpserting().set(upserter);
    auto withSlot = operations();
    // With a null upsertDevice the manager falls back to its own upsert, which calls the upserter
    // in the slot.
    withSlot.upsertDevice = nullptr;
    fixtureUpserts = false;
    AnonymousSignInManager(withSlot).signIn();
    ASSERT_TRUE(upserter->waitForCalls(1));
    // Reset only after the call has arrived, because the upsert may still be looking at the slot
    // when signIn() returns.
    InjectedValues::deviceUpserting().resetForTesting();

    std::lock_guard lock(mutex);
    store.reset();
}

TEST_F(AnonymousSignInManagerTest, NoDeviceIDMeansNoBackendCall) {
    vctest::LogCapture logs;
    deviceID.reset();
    try {
        AnonymousSignInManager(operations()).signIn();
        FAIL() << "expected the plain case";
    } catch (const AnonymousSignInManagingError& error) {
        EXPECT_EQ(error.kind(), AnonymousSignInManagingError::Kind::noDeviceID);
    }
    EXPECT_EQ(callCount(), 0u);
    EXPECT_EQ(posted.load(), 0);
    bool logged = false;
    // Other code may log during the capture, so the line is searched for by its message; the flag
    // makes the test fail when no record matches.
    for (const auto& record : logs.records()) {
        if (record.message == "Failure: no deviceID") {
            logged = true;
            EXPECT_EQ(record.tag, "VeloraCloud/AnonymousSignInManager");
            EXPECT_EQ(record.methodName, "signIn()");
            EXPECT_EQ(record.level, vccommon::LogLevel::Kind::debug);
        }
    }
    EXPECT_TRUE(logged);
}

TEST_F(AnonymousSignInManagerTest, FailedSignInIsWrappedLoggedAndLeavesTheStoreAlone) {
    // Each case gives the error the backend callback throws, the level expected in the log and the
    // description the wrapped error must still carry. Being offline is logged as info, a missing
    // client as error.
    struct Case {
        const char* name;
        std::function<void()> failure;
        vccommon::LogLevel::Kind level;
        std::string carried;
    };
    const Case cases[] = {
        {"offline", [] { throw vc::InternalError::noInternetConnection(); }, vccommon::LogLevel::Kind::info,
         "noInternetConnection"},
        {"no client", [] { throw vc::InternalError::noClient(); }, vccommon::LogLevel::Kind::error, "noClient"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vctest::LogCapture logs;
        nativeBehaviour = [&](std::size_t) { c.failure(); };
        try {
            AnonymousSignInManager(operations()).signIn();
            FAIL() << "expected a failure";
        } catch (const AnonymousSignInManagingError& error) {
            EXPECT_EQ(error.kind(), AnonymousSignInManagingError::Kind::signInFailed);
            try {
                // The original error is held as an exception_ptr, so it has to be rethrown to get
                // at its type. An error of another type would pass the inner catch and fail the
                // test.
                std::rethrow_exception(error.underlyingError());
            } catch (const vc::InternalError& carried) {
                EXPECT_EQ(carried.description(), c.carried);
            }
        }
        // Both counts run on across the cases and must stay 0. The store stays empty as well, so
        // the second case gets as far as the backend callback too.
        EXPECT_EQ(storeWrites, 0);
        EXPECT_EQ(posted.load(), 0);
        std::vector<vccommon::LogRecord> lines;
        for (const auto& record : logs.records()) {
            if (record.tag == "VeloraCloud/AnonymousSignInManager") {
                lines.push_back(record);
            }
        }
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].level, c.level);
        EXPECT_EQ(lines[0].message, "Failure during anonymous sign in: error = " +
                                        (c.carried == "noClient" ? vc::InternalError::noClient()
                                                                 : vc::InternalError::noInternetConnection())
                                            .localizedDescription());
    }
}

// Two callers that both find the store empty must not create two accounts:
// the second waits for the first, then finds the session it stored.
TEST_F(AnonymousSignInManagerTest, OverlappingSignInsSignInOnce) {
    Gate firstMayFinish;
    // Only call 0 blocks. An unwanted second sign-in would run straight through and show up in
    // calls.
    nativeBehaviour = [&](std::size_t index) {
        if (index == 0) {
            firstMayFinish.wait();
        }
    };
    AnonymousSignInManager manager(operations());
    std::uint64_t secondReturned = 0;
    std::thread first([&] { manager.signIn(); });
    // The first thread must be inside the backend callback before the second starts; otherwise
    // either of them could become the one that signs in.
    waitUntil([&] { return callCount() == 1; });
    std::thread second([&] {
        manager.signIn();
        secondReturned = stamps.next();
    });
    // The gate opens only once the second caller is waiting. Opened sooner, that caller might
    // arrive after the store was filled, and the test would pass without any overlap.
    waitUntil([&] { return manager.debug_waitingCallers() == 1; });
    EXPECT_EQ(callCount(), 1u);
    firstMayFinish.open();
    first.join();
    second.join();

    ASSERT_EQ(callCount(), 1u);
    EXPECT_GT(secondReturned, calls[0].end) << "the second caller returned before the first had stored";
    const auto expected = nativeSession(4'000'000'000, "user-0");
    EXPECT_EQ(store, (VCSession{expected.accessToken, expected.refreshToken}));
    EXPECT_EQ(storeWrites, 1);
    EXPECT_EQ(posted.load(), 1);
}

// When the first sign-in fails, the caller that waited signs in itself.
TEST_F(AnonymousSignInManagerTest, WaiterSignsInItselfAfterTheFirstFailed) {
    Gate firstMayFail;
    // Call 0 fails once the gate opens, and call 1 succeeds at once. The store is still empty when
    // the waiter gets its turn, so it has to make call 1 itself.
    nativeBehaviour = [&](std::size_t index) {
        if (index == 0) {
            firstMayFail.wait();
            throw vc::InternalError::noInternetConnection();
        }
    };
    AnonymousSignInManager manager(operations());
    std::thread first([&] { EXPECT_THROW(manager.signIn(), AnonymousSignInManagingError); });
    waitUntil([&] { return callCount() == 1; });
    std::thread second([&] { EXPECT_NO_THROW(manager.signIn()); });
    waitUntil([&] { return manager.debug_waitingCallers() == 1; });
    firstMayFail.open();
    first.join();
    second.join();

    ASSERT_EQ(callCount(), 2u);
    EXPECT_GT(calls[1].start, calls[0].end);
    // One write and one notification, both from call 1; the failed call adds to neither.
    EXPECT_EQ(storeWrites, 1);
    EXPECT_EQ(posted.load(), 1);
}

// An observer may sign in again from inside the notification.
TEST_F(AnonymousSignInManagerTest, ObserverMayCallSignInAgain) {
    AnonymousSignInManager manager(operations());
    // The session has to be in the store before the notification is posted: the nested signIn()
    // then finds it and returns, which leaves one call and one notification. A nested call that
    // waited for the outer one would never return.
    auto reentrant = center.addObserver(vc::NotificationName::didCompleteAnonymousSignIn,
                                        [&](const foundation::Notification&) { manager.signIn(); });
    manager.signIn();
    EXPECT_EQ(callCount(), 1u);
    EXPECT_EQ(posted.load(), 1);
}

}  // namespace
