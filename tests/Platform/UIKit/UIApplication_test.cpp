/*
 * Exercises the background task bookkeeping of the process-wide UIApplication: beginning, ending
 * and expiring tasks, and the records it lists. The fixture resets that shared instance around
 * each test and turns on the keeping of ended tasks, so a record can still be inspected after its
 * task is over. One test resets again to see the list without that setting, and the last one
 * begins and ends tasks from several threads at once.
 */
#include <gtest/gtest.h>

#include <latch>
#include <set>
#include <thread>
#include <vector>

#include "UIKit/UIApplication.hpp"

namespace {

using uikit::UIApplication;
using uikit::UIBackgroundTaskIdentifier;

class UIApplicationTest : public ::testing::Test {
protected:
    UIApplicationTest() {
        // The reset must come first: it also turns off the keeping of ended tasks, so the other
        // order would lose the setting.
        app().resetForTesting();
        app().keepEndedTasksForTesting();
    }
    ~UIApplicationTest() override { app().resetForTesting(); }

    static UIApplication& app() { return UIApplication::shared(); }
    static UIApplication::BackgroundTaskRecord record(UIBackgroundTaskIdentifier identifier) {
        for (const auto& task : app().backgroundTasks()) {
            if (task.identifier == identifier) {
                return task;
            }
        }
        // This failure does not stop the test, so an empty record is returned for the caller's own
        // checks.
        ADD_FAILURE() << "no task " << identifier;
        return {};
    }
};

TEST_F(UIApplicationTest, BeginsAndEndsNamedTasks) {
    const auto first = app().beginBackgroundTask("first", [] {});
    const auto second = app().beginBackgroundTask("second", [] {});
    EXPECT_NE(first, uikit::UIBackgroundTaskInvalid);
    EXPECT_NE(first, second);
    app().endBackgroundTask(first);
    // Ending a task twice is only counted, which gives endCalls 2 below, and ending the invalid
    // identifier must leave both records alone.
    app().endBackgroundTask(first);
    app().endBackgroundTask(uikit::UIBackgroundTaskInvalid);

    EXPECT_EQ(record(first).name, "first");
    EXPECT_FALSE(record(first).running);
    EXPECT_EQ(record(first).endCalls, 2);
    EXPECT_TRUE(record(second).running);
    EXPECT_EQ(record(second).endCalls, 0);
}

TEST_F(UIApplicationTest, ExpiringRunsTheHandlerOnceAndOnlyForARunningTask) {
    int calls = 0;
    // Declared ahead of the call because the handler captures it by reference; it holds the real
    // identifier by the time the handler runs.
    UIBackgroundTaskIdentifier identifier = uikit::UIBackgroundTaskInvalid;
    identifier = app().beginBackgroundTask("work", [&] {
        ++calls;
        app().endBackgroundTask(identifier);  // the handler may end its own task
    });
    EXPECT_TRUE(app().expireBackgroundTask(identifier));
    EXPECT_FALSE(app().expireBackgroundTask(identifier));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(record(identifier).expired);
    // The single end call is the handler's own, so expiring a task does not count as ending it.
    EXPECT_EQ(record(identifier).endCalls, 1);

    const auto ended = app().beginBackgroundTask("ended", [&] { ++calls; });
    app().endBackgroundTask(ended);
    EXPECT_FALSE(app().expireBackgroundTask(ended));
    EXPECT_FALSE(app().expireBackgroundTask(9999));
    EXPECT_EQ(calls, 1);
}

TEST_F(UIApplicationTest, EndedTasksAreForgottenUnlessATestKeepsThem) {
    // Undoes the fixture's setting, so ended tasks are dropped from the list.
    app().resetForTesting();
    std::vector<UIBackgroundTaskIdentifier> ended;
    for (int i = 0; i < 100; ++i) {
        ended.push_back(app().beginBackgroundTask("write", [] {}));
        app().endBackgroundTask(ended.back());
    }
    const auto running = app().beginBackgroundTask("running", [] {});
    ASSERT_EQ(app().backgroundTasks().size(), 1u);
    EXPECT_EQ(app().backgroundTasks()[0].identifier, running);

    // Identifiers that are no longer listed must still be accepted: ending one does nothing
    // visible and expiring one returns false.
    app().endBackgroundTask(ended.front());
    EXPECT_FALSE(app().expireBackgroundTask(ended.back()));
    app().endBackgroundTask(running);
    EXPECT_TRUE(app().backgroundTasks().empty());
}

TEST_F(UIApplicationTest, ConcurrentBeginsGetDistinctIdentifiers) {
    constexpr int kThreads = 8;
    constexpr int kPerThread = 50;
    // Holds each thread until all eight have arrived, so that their begins overlap.
    std::latch start(kThreads);
    std::vector<std::vector<UIBackgroundTaskIdentifier>> begun(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int i = 0; i < kPerThread; ++i) {
                const auto identifier = app().beginBackgroundTask("task", [] {});
                begun[t].push_back(identifier);
                app().endBackgroundTask(identifier);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    std::set<UIBackgroundTaskIdentifier> distinct;
    for (const auto& identifiers : begun) {
        distinct.insert(identifiers.begin(), identifiers.end());
    }
    // 8 threads times 50 begins make 400 identifiers; one handed out twice would leave the set
    // smaller.
    EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kThreads * kPerThread));
    for (const auto& task : app().backgroundTasks()) {
        EXPECT_EQ(task.endCalls, 1);
    }
}

}  // namespace
