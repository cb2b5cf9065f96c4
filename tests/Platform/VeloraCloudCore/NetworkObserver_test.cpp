/*
 * Drives a NetworkObserver from a connectivity source that the tests switch on and off. A new
 * observer reads the source at once; later changes reach its subject through refresh, or through
 * the poller once start is called. The source is static, shared by all observers in the process,
 * so the fixture installs it before each test and removes it afterwards.
 */
#include "VeloraCloudCore/NetworkObserver.hpp"

#include <atomic>
#include <cstdlib>
#include <future>

#include <gtest/gtest.h>

#include "Runtime/ManualClock.hpp"

namespace {

using vccore::NetworkObserver;

class NetworkObserverTest : public ::testing::Test {
protected:
    void SetUp() override {
        online_ = true;
        // The lambda holds the fixture's address, so TearDown has to remove it before the fixture
        // is destroyed.
        NetworkObserver::setConnectivitySource([this] { return online_.load(); });
    }
    void TearDown() override {
        NetworkObserver::setConnectivitySource({});
        ::unsetenv("VELORA_NETWORK_ONLINE");
    }

    std::atomic<bool> online_{true};
};

TEST_F(NetworkObserverTest, ANewObserverReadsTheSourceAtOnce) {
    EXPECT_TRUE(NetworkObserver().isConnected());
    online_ = false;
    EXPECT_FALSE(NetworkObserver().isConnected());
    // A source that throws counts as offline, and the exception does not leave the constructor.
    NetworkObserver::setConnectivitySource([]() -> bool { throw std::runtime_error("no answer"); });
    EXPECT_FALSE(NetworkObserver().isConnected());
}

TEST_F(NetworkObserverTest, WithoutASourceTheEnvironmentCanForceTheAnswer) {
    NetworkObserver::setConnectivitySource({});
    ::setenv("VELORA_NETWORK_ONLINE", "0", 1);
    EXPECT_FALSE(NetworkObserver().isConnected());
    ::setenv("VELORA_NETWORK_ONLINE", "yes", 1);
    EXPECT_TRUE(NetworkObserver().isConnected());
}

TEST_F(NetworkObserverTest, TheSubjectStartsWithTheSourceAndSendsOnlyChanges) {
    online_ = false;
    NetworkObserver observer;
    std::vector<bool> received;
    // The sink receives the current value on subscribing, which is the first false. The refreshes
    // then read false, true, true, false, and only the two changes are sent on.
    auto subscription = observer.isConnectedSubject().sink([&](bool value) { received.push_back(value); });
    observer.refresh();
    online_ = true;
    observer.refresh();
    observer.refresh();
    online_ = false;
    observer.refresh();
    EXPECT_EQ(received, (std::vector<bool>{false, true, false}));
    EXPECT_FALSE(observer.isConnectedSubject().value());
}

TEST_F(NetworkObserverTest, OnceStartedThePollerFollowsTheSource) {
    auto clock = std::make_shared<runtime::ManualClock>();
    NetworkObserver observer({clock, std::chrono::seconds(2)});
    std::promise<void> wentOffline;
    std::atomic<bool> done{false};
    auto subscription = observer.isConnectedSubject().sink([&](bool value) {
        // A promise can be set only once and throws on a second try, so the flag lets just the
        // first offline value through.
        if (!value && !done.exchange(true)) {
            wentOffline.set_value();
        }
    });
    observer.start();
    observer.start();
    // The poller must already be waiting on the clock. Were the clock advanced earlier, its
    // two-second wait would begin afterwards and never end.
    clock->waitForWaiters(1);
    online_ = false;
    clock->advance(std::chrono::seconds(2));
    wentOffline.get_future().wait();
    EXPECT_FALSE(observer.isConnectedSubject().value());
}

TEST_F(NetworkObserverTest, TheSlotDefaultIsANetworkObserverOnTheSameSource) {
    // Set before the slot is read, because the default observer takes its first value when it is
    // built.
    online_ = false;
    auto observer = InjectedValues::networkObservable().get();
    ASSERT_NE(std::dynamic_pointer_cast<NetworkObserver>(observer), nullptr);
    EXPECT_FALSE(observer->isConnectedSubject().value());
    EXPECT_EQ(InjectedValues::networkObservable().get(), observer);
    // The slot outlives this test, so its observer is dropped here.
    InjectedValues::networkObservable().resetForTesting();
}

}  // namespace
