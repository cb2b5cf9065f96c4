/*
 * Checks how an executor grows its pool, how a task handle reports its outcome, and what
 * destruction does with queued work. Tests mostly start work with Task::detached, on a local
 * executor or with none named, and then block on the handle's get(). Latches and promises, not
 * sleeps, fix the order of events between the test thread and the pool.
 */
#include "Runtime/CancellationError.hpp"
#include "Runtime/Executor.hpp"
#include "Runtime/Sleep.hpp"
#include "Runtime/Task.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <stdexcept>
#include <vector>

namespace {

using namespace std::chrono_literals;
using runtime::Executor;
using runtime::Task;

constexpr auto patience = 10s;

// The only set_value() sits in a fifth task, so the pool has to start another thread for it while
// the first four stay blocked.
TEST(ExecutorTest, TaskSubmittedWhileEveryThreadIsBlockedOnItCompletes) {
    Executor executor;
    constexpr int blockers = 4;
    std::latch allBlocked(blockers);
    std::promise<void> release;
    auto released = release.get_future().share();
    std::vector<runtime::TaskHandle<void>> waiting;
    for (int i = 0; i < blockers; ++i) {
        waiting.push_back(Task::detached(executor, [&allBlocked, released] {
            allBlocked.count_down();
            released.wait();
        }));
    }
    // Every thread the pool has is now blocked on the task below.
    allBlocked.wait();
    // Four blockers have counted down and none has returned, so each holds a thread of its own and
    // the pool has no spare.
    EXPECT_EQ(executor.threadCount(), static_cast<std::size_t>(blockers));
    Task::detached(executor, [&release] { release.set_value(); });
    ASSERT_EQ(released.wait_for(patience), std::future_status::ready);
    for (auto& task : waiting) {
        task.get();
    }
}

TEST(ExecutorTest, NestedTasksWaitingOnTheirChildrenComplete) {
    Executor executor;
    std::function<int(int)> chain = [&](int depth) -> int {
        if (depth == 0) {
            return 0;
        }
        // A level blocks in get() while its child runs, so chain(16) takes 17 tasks in all, 16 of
        // them waiting at once. Depth 0 gives 0 and each waiting level adds 1, hence 16.
        return Task::detached(executor, [&chain, depth] { return chain(depth - 1); }).get() + 1;
    };
    EXPECT_EQ(Task::detached(executor, [&] { return chain(16); }).get(), 16);
}

TEST(ExecutorTest, HandleYieldsResultOrRethrows) {
    EXPECT_EQ(Task::detached([] { return 42; }).get(), 42);
    auto failing = Task::detached([]() -> int { throw std::runtime_error("boom"); });
    EXPECT_THROW(failing.get(), std::runtime_error);
    // Each copy of a handle, and each get(), sees the same outcome.
    auto copy = failing;
    EXPECT_THROW(copy.get(), std::runtime_error);
}

TEST(ExecutorTest, CancelStopsASleepingTaskWithCancellationError) {
    std::latch started(1);
    auto task = Task::detached([&started](std::stop_token token) {
        started.count_down();
        // The token is what lets cancel() reach the sleep; without it the hour would have to pass.
        runtime::sleepFor(1h, token);
    });
    started.wait();
    EXPECT_FALSE(task.isCancelled());
    task.cancel();
    EXPECT_TRUE(task.isCancelled());
    EXPECT_THROW(task.get(), runtime::CancellationError);
}

TEST(ExecutorTest, DestructionRunsQueuedWorkFirst) {
    std::atomic<int> ran{0};
    {
        // The inner scope runs the destructor before the count is checked, most likely with much
        // of the 50 items still queued.
        Executor executor(Executor::Options{2, 10s});
        for (int i = 0; i < 50; ++i) {
            executor.submit([&ran] { ran.fetch_add(1); });
        }
    }
    EXPECT_EQ(ran.load(), 50);
}

TEST(ExecutorTest, ThreadsStayWithinTheCap) {
    Executor executor(Executor::Options{3, 10s});
    std::atomic<int> ran{0};
    std::vector<runtime::TaskHandle<void>> tasks;
    for (int i = 0; i < 20; ++i) {
        tasks.push_back(Task::detached(executor, [&] {
            // Checked inside the task, so the count is read while the pool is at work.
            EXPECT_LE(executor.threadCount(), 3u);
            ran.fetch_add(1);
        }));
    }
    for (auto& task : tasks) {
        task.get();
    }
    EXPECT_EQ(ran.load(), 20);
}

}  // namespace
