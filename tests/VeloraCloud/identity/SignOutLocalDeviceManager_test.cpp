/*
 * Checks the order of a local sign-out: clear the stored session, announce it, sign in
 * anonymously, reset the language code, announce completion. The manager gets closures that write
 * to the fixture, and the observers append to the same `steps` list, so one list shows how work
 * and notifications interleave. These run on different threads, so a mutex guards the shared lists
 * and the store. Tests flush the main queue before they judge the completion notice, which may
 * still be queued when the call returns.
 */
#include "VeloraCloud/identity/SignOutLocalDeviceManager.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/MainQueue.hpp"
#include "SessionTestSupport.hpp"
#include "VeloraCloud/identity/AnonymousSignInManager.hpp"
#include "VeloraCloud/identity/SessionNotifications.hpp"
#include "VeloraCloudCore/AnonymousSignInManagingError.hpp"
#include "VeloraCloudCoreAPI/NotificationNames.hpp"

namespace {

using namespace sessiontest;
using vc::SignOutLocalDeviceManager;
using vccore::VCSession;

class FakeSignIn : public vccoreapi::AnonymousSignInManaging {
public:
    std::atomic<int> calls{0};
    std::function<void()> behaviour = [] {};
    void signIn() override {
        // Counted before `behaviour` runs, so a sign-in that blocks or throws is already visible
        // to a waiting test.
        ++calls;
        behaviour();
    }
};

// What an observer of the two notifications saw: the name, whether it ran on
// the main thread, and whether the store was empty then.
struct Delivery {
    std::string name;
    bool onMainThread;
    bool storeEmpty;
};

class SignOutLocalDeviceManagerTest : public ::testing::Test {
protected:
    void SetUp() override { InjectedValues::anonymousSignInManaging().set(signIn); }
    void TearDown() override {
        // Queued deliveries use the fixture through `this`, so they must have run before its
        // members are destroyed.
        flushMainQueue();
        InjectedValues::anonymousSignInManaging().resetForTesting();
    }

    // Everything queued on the main queue so far has run once this returns.
    static void flushMainQueue() { runtime::MainQueue::shared().sync([] {}); }

    // The closures capture `this`, so a manager built from them must not outlive the fixture. The
    // tests keep it as a local.
    SignOutLocalDeviceManager::Operations operations() {
        return {
            .clearSessionRecord =
                [this] {
                    std::lock_guard lock(mutex);
                    steps.push_back("clear");
                    store.reset();
                },
            .resetCurrentLanguageCode =
                [this] {
                    std::lock_guard lock(mutex);
                    steps.push_back("resetLanguage");
                },
            .notificationCenter = &center,
        };
    }

    void observe(const char* name) {
        // The lambda keeps the pointer and not the text, so `name` must outlive the observation;
        // the tests pass named constants.
        observations.push_back(center.addObserver(name, [this, name](const foundation::Notification&) {
            std::lock_guard lock(mutex);
            // The store is read at the moment of delivery, which shows whether it was cleared
            // before observers heard of the sign-out.
            deliveries.push_back({name, runtime::MainQueue::isMainThread(), !store.has_value()});
            steps.push_back(std::string("delivered ") + name);
        }));
    }

    std::vector<std::string> deliveredNames() {
        std::lock_guard lock(mutex);
        std::vector<std::string> names;
        for (const auto& delivery : deliveries) {
            names.push_back(delivery.name);
        }
        return names;
    }

    std::mutex mutex;
    std::optional<VCSession> store = VCSession{"old-access", "old-refresh"};
    std::vector<std::string> steps;
    std::vector<Delivery> deliveries;
    foundation::NotificationCenter center;
    // Declared after `center`, so the observations are destroyed before the center they belong to.
    std::vector<foundation::NotificationCenter::Observation> observations;
    std::shared_ptr<FakeSignIn> signIn = std::make_shared<FakeSignIn>();
};

TEST_F(SignOutLocalDeviceManagerTest, ClearsAnnouncesSignsInResetsAndAnnouncesOnTheMainThread) {
    observe(vccoreapi::NotificationName::didSignOutLocalDevice);
    observe(vc::NotificationName::didCompleteSignOutLocalDevice);
    signIn->behaviour = [&] {
        std::lock_guard lock(mutex);
        EXPECT_FALSE(store.has_value()) << "the store is cleared before the sign-in";
        steps.push_back("signIn");
    };
    SignOutLocalDeviceManager manager(operations());
    manager.signOutLocalDevice();
    // The flag is already down when the call returns, before the completion notice is known to
    // have been delivered.
    EXPECT_FALSE(manager.isSignoutInProgress());
    flushMainQueue();
    // "delivered didSignOutLocalDevice" stands before "signIn", so the manager waits for the
    // observers and doesn't merely queue the notice.
    EXPECT_EQ(steps, (std::vector<std::string>{"clear", "delivered didSignOutLocalDevice", "signIn", "resetLanguage",
                                               "delivered didCompleteSignOutLocalDevice"}))
        << "the sign-out is delivered before the sign-in starts";
    ASSERT_EQ(deliveredNames(), (std::vector<std::string>{"didSignOutLocalDevice", "didCompleteSignOutLocalDevice"}));
    for (const auto& delivery : deliveries) {
        EXPECT_TRUE(delivery.onMainThread);
    }
}

TEST_F(SignOutLocalDeviceManagerTest, StoreIsEmptyWhenDidSignOutIsPostedAndSignInHasNotStarted) {
    observe(vccoreapi::NotificationName::didSignOutLocalDevice);
    Gate signInMayFinish;
    std::atomic<bool> signInStarted{false};
    signIn->behaviour = [&] {
        signInStarted = true;
        signInMayFinish.wait();
    };
    // The sign-out needs its own thread because the sign-in blocks on the gate, which this thread
    // opens.
    SignOutLocalDeviceManager manager(operations());
    std::thread signOut([&] { manager.signOutLocalDevice(); });
    waitUntil([&] { return signInStarted.load(); });
    signInMayFinish.open();
    signOut.join();
    // Only the first notification is observed in this test, so one delivery is expected.
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_TRUE(deliveries[0].storeEmpty);
}

TEST_F(SignOutLocalDeviceManagerTest, ConcurrentSignOutsPostOnePair) {
    observe(vccoreapi::NotificationName::didSignOutLocalDevice);
    observe(vc::NotificationName::didCompleteSignOutLocalDevice);
    Gate signInMayFinish;
    signIn->behaviour = [&] { signInMayFinish.wait(); };
    SignOutLocalDeviceManager manager(operations());

    std::thread first([&] { manager.signOutLocalDevice(); });
    // Once the count is 1, the first sign-out is inside the sign-in and stays there until the gate
    // opens, so the calls below are sure to overlap it.
    waitUntil([&] { return signIn->calls.load() == 1; });
    EXPECT_TRUE(manager.isSignoutInProgress());
    // Returns at once, without waiting for the running sign-out.
    std::vector<std::thread> others;
    for (int i = 0; i < 4; ++i) {
        others.emplace_back([&] { manager.signOutLocalDevice(); });
    }
    // Joined while the gate is still closed: if these calls waited for the running sign-out, the
    // test would hang here.
    for (auto& other : others) {
        other.join();
    }
    signInMayFinish.open();
    first.join();
    flushMainQueue();

    // Five calls lead to one sign-in and one pair of notifications; the four that came during the
    // run are dropped, not queued.
    EXPECT_EQ(signIn->calls.load(), 1);
    EXPECT_EQ(deliveredNames(), (std::vector<std::string>{"didSignOutLocalDevice", "didCompleteSignOutLocalDevice"}));
}

TEST_F(SignOutLocalDeviceManagerTest, FailedSignInClearsTheFlagAndTheNextCallRunsAgain) {
    observe(vccoreapi::NotificationName::didSignOutLocalDevice);
    observe(vc::NotificationName::didCompleteSignOutLocalDevice);
    signIn->behaviour = [] { throw vccore::AnonymousSignInManagingError::noDeviceID(); };
    SignOutLocalDeviceManager manager(operations());

    // The sign-in error passes through to the caller, but the flag must still come down, or later
    // sign-outs would be turned away.
    EXPECT_THROW(manager.signOutLocalDevice(), vccore::AnonymousSignInManagingError);
    EXPECT_FALSE(manager.isSignoutInProgress());
    // The old session is not put back after a failure.
    EXPECT_FALSE(store.has_value());
    EXPECT_EQ(steps, (std::vector<std::string>{"clear", "delivered didSignOutLocalDevice"}))
        << "the language code is not reset";
    // Gives a wrongly queued completion notice the chance to arrive before the names are compared.
    flushMainQueue();
    EXPECT_EQ(deliveredNames(), std::vector<std::string>{"didSignOutLocalDevice"});

    signIn->behaviour = [] {};
    manager.signOutLocalDevice();
    flushMainQueue();
    // The failed attempt counts too, so the retry makes two.
    EXPECT_EQ(signIn->calls.load(), 2);
    // The list carries on from the failed run: its first two entries belong to that run, the other
    // four to the retry. The sign-in itself leaves no entry, because neither behaviour in this
    // test records one.
    EXPECT_EQ(steps, (std::vector<std::string>{"clear", "delivered didSignOutLocalDevice", "clear",
                                               "delivered didSignOutLocalDevice", "resetLanguage",
                                               "delivered didCompleteSignOutLocalDevice"}));
    EXPECT_EQ(deliveredNames(), (std::vector<std::string>{"didSignOutLocalDevice", "didSignOutLocalDevice",
                                                          "didCompleteSignOutLocalDevice"}));
}

}  // namespace
