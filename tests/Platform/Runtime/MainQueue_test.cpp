/*
 * Checks the shared main queue in both of its modes: pumped by hand, where work runs on the thread
 * that calls drainForTesting(), and unpumped, where the queue's own thread runs it. The tests use
 * one instance, so the fixture puts its clock and mode back after each of them.
 */
#include "Runtime/MainQueue.hpp"
#include "Runtime/ManualClock.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using runtime::MainQueue;

class MainQueueTest : public ::testing::Test {
protected:
    // Drains before restoring anything, because the queue outlives the test and work left in it
    // could touch locals that are gone.
    void TearDown() override {
        main().drainForTesting();
        main().setClockForTesting(runtime::Clock::system());
        main().setManualPumpingForTesting(false);
    }
    static MainQueue& main() { return MainQueue::shared(); }
};

TEST_F(MainQueueTest, ManualPumpingRunsWorkOnTheDrainingThreadInOrder) {
    main().setManualPumpingForTesting(true);
    std::vector<int> order;
    std::vector<bool> onMain;
    for (int i = 0; i < 3; ++i) {
        main().async([&, i] {
            order.push_back(i);
            onMain.push_back(MainQueue::isMainThread());
            if (i == 0) {
                // Queued while draining: runs in the same drain, after the rest.
                main().async([&] { order.push_back(3); });
            }
        });
    }
    // Being main depends on the drain, not on the thread: this same thread gets true inside the
    // work.
    EXPECT_FALSE(MainQueue::isMainThread());
    // Three items plus the one queued by item 0 make 4, so a drain also picks up work added while
    // it runs.
    EXPECT_EQ(main().drainForTesting(), 4u);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(onMain, (std::vector<bool>{true, true, true}));
    EXPECT_EQ(main().drainForTesting(), 0u);
}

TEST_F(MainQueueTest, AsyncAfterFollowsTheInjectedClock) {
    auto clock = std::make_shared<runtime::ManualClock>();
    main().setManualPumpingForTesting(true);
    main().setClockForTesting(clock);
    bool ran = false;
    main().asyncAfter(200ms, [&] { ran = true; });
    clock->advance(199ms);
    // At 199 ms the item is 1 ms short; at exactly 200 ms it counts as due.
    EXPECT_EQ(main().drainForTesting(), 0u);
    clock->advance(1ms);
    EXPECT_EQ(main().drainForTesting(), 1u);
    EXPECT_TRUE(ran);
}

TEST_F(MainQueueTest, ItsThreadRunsWorkWhenNotPumpedManually) {
    const auto testThread = std::this_thread::get_id();
    auto [onMain, thread] = main().sync([] { return std::pair(MainQueue::isMainThread(), std::this_thread::get_id()); });
    EXPECT_TRUE(onMain);
    EXPECT_NE(thread, testThread);
    std::promise<bool> seen;
    main().async([&] { seen.set_value(MainQueue::isMainThread()); });
    auto future = seen.get_future();
    ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(future.get());
}

}  // namespace
