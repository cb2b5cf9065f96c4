/*
 * Checks that a serial queue runs its items one at a time, in submission order or by deadline, and
 * that it can be destroyed while work is running or pending. Results are collected in locals that
 * the queued work writes; an empty sync() or a promise then makes the test thread wait before it
 * reads them. A manual clock decides when delayed work falls due, except in the one test that
 * measures real time.
 */
#include "Runtime/ManualClock.hpp"
#include "Runtime/SerialQueue.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using runtime::ManualClock;
using runtime::SerialQueue;

TEST(SerialQueueTest, RunsWorkOneAtATimeInOrder) {
    SerialQueue queue("test.serial");
    std::vector<int> order;  // touched only on the queue
    std::atomic<int> inside{0};
    std::atomic<int> maxInside{0};
    // Submitted from several threads; each thread's items keep their order.
    std::vector<std::jthread> producers;
    for (int p = 0; p < 4; ++p) {
        producers.emplace_back([&, p] {
            for (int i = 0; i < 100; ++i) {
                queue.async([&, p, i] {
                    // An item counts itself in and out, so now is above 1 only if two items
                    // overlap.
                    const int now = inside.fetch_add(1) + 1;
                    maxInside.store(std::max(maxInside.load(), now));
                    // Packs producer and index into one number: item 37 of producer 2 becomes
                    // 2037, which / 1000 and % 1000 split again below. This works while indexes
                    // stay under 1000.
                    order.push_back(p * 1000 + i);
                    inside.fetch_sub(1);
                });
            }
        });
    }
    // Clearing the vector joins the producers, so all 400 items are queued before sync() lines up
    // behind them.
    producers.clear();
    queue.sync([] {});
    EXPECT_EQ(maxInside.load(), 1);
    ASSERT_EQ(order.size(), 400u);
    // Starting at -1 lets index 0 pass the strict comparison. Order is compared per producer,
    // since the scheduler decides how producers interleave.
    std::vector<int> lastOf(4, -1);
    for (int value : order) {
        EXPECT_GT(value % 1000, lastOf[value / 1000]);
        lastOf[value / 1000] = value % 1000;
    }
}

TEST(SerialQueueTest, AsyncAfterRunsByDeadlineAndTiesInSubmissionOrder) {
    auto clock = std::make_shared<ManualClock>();
    SerialQueue queue("test.after", clock);
    std::vector<std::string> order;
    const std::vector<std::pair<std::chrono::milliseconds, std::string>> items = {
        {20ms, "20a"}, {10ms, "10a"}, {20ms, "20b"}, {0ms, "0"}, {10ms, "10b"}, {10ms, "10c"},
    };
    // Submitted out of deadline order on purpose: 20a goes in first but has to wait for the three
    // 10 ms items, and 20b has to follow 20a.
    for (const auto& item : items) {
        // Clang 14 cannot capture a structured binding in a lambda.
        queue.asyncAfter(item.first, [&order, name = item.second] { order.push_back(name); });
    }
    // sync() queues behind everything already due, so it is a barrier.
    clock->advance(9ms);
    queue.sync([] {});
    EXPECT_EQ(order, (std::vector<std::string>{"0"}));
    clock->advance(1ms);
    queue.sync([] {});
    EXPECT_EQ(order, (std::vector<std::string>{"0", "10a", "10b", "10c"}));
    clock->advance(10ms);
    queue.sync([] {});
    EXPECT_EQ(order, (std::vector<std::string>{"0", "10a", "10b", "10c", "20a", "20b"}));
}

TEST(SerialQueueTest, AsyncAfterWaitsOnTheRealClock) {
    SerialQueue queue("test.real");
    // Taken before the item is queued, so the measured gap includes the full delay. Lateness is
    // not checked beyond the 10 s wait.
    const auto queued = std::chrono::steady_clock::now();
    std::promise<std::chrono::steady_clock::time_point> ranAt;
    queue.asyncAfter(5ms, [&] { ranAt.set_value(std::chrono::steady_clock::now()); });
    auto future = ranAt.get_future();
    ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
    EXPECT_GE(future.get() - queued, 5ms);
}

TEST(SerialQueueTest, SyncReturnsRethrowsAndRunsInlineOnTheQueue) {
    SerialQueue queue("test.sync");
    EXPECT_FALSE(queue.isCurrent());
    EXPECT_EQ(queue.label(), "test.sync");
    EXPECT_EQ(queue.sync([&] { return queue.isCurrent() ? 1 : 0; }), 1);
    EXPECT_THROW(queue.sync([]() -> int { throw std::runtime_error("boom"); }), std::runtime_error);
    // A nested sync on the same queue would deadlock if it were queued.
    EXPECT_EQ(queue.sync([&] { return queue.sync([] { return 7; }); }), 7);
}

TEST(SerialQueueTest, CanBeDestroyedFromItsOwnWork) {
    auto queue = std::make_unique<SerialQueue>("test.self");
    std::promise<void> done;
    std::latch submitted(1);  // async() has returned: nobody else uses the queue
    queue->async([&] {
        submitted.wait();
        // The destructor runs on the queue's own thread here, so it cannot wait for that thread to
        // end. The running lambda must also outlive the queue object, because the next line still
        // uses its captures.
        queue.reset();
        done.set_value();
    });
    submitted.count_down();
    ASSERT_EQ(done.get_future().wait_for(10s), std::future_status::ready);
    EXPECT_EQ(queue, nullptr);
}

TEST(SerialQueueTest, DestructionDropsPendingWorkAndWaitsForRunningWork) {
    auto clock = std::make_shared<ManualClock>();
    auto queue = std::make_unique<SerialQueue>("test.drop", clock);
    std::latch started(1);
    std::promise<void> release;
    std::atomic<bool> runningFinished{false};
    std::atomic<bool> delayedRan{false};
    queue->async([&] {
        started.count_down();
        release.get_future().wait();
        runningFinished = true;
    });
    // The clock is not advanced, so this item is still pending when the queue is destroyed.
    queue->asyncAfter(1s, [&] { delayedRan = true; });
    started.wait();
    // Released from another thread because reset() blocks until the running item ends. The flag
    // has to be true afterwards whichever of the two comes first.
    std::jthread releaser([&] { release.set_value(); });
    queue.reset();
    EXPECT_TRUE(runningFinished.load());
    EXPECT_FALSE(delayedRan.load());
}

}  // namespace
