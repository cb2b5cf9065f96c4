/*
 * Checks that vc::withBackgroundTask runs its work under one named task of the shared
 * UIApplication, and that the task is ended exactly once whether the work returns, throws or goes
 * on past the task's expiry. UIApplication::shared() is state common to these tests, so the
 * fixture resets it before and after each one and asks it to keep ended tasks, whose records are
 * then read back. One test turns that keeping off again to see that nothing piles up, and the last
 * one drives vc::BackgroundTaskToken directly.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "UIKit/UIApplication.hpp"
#include "VeloraCloud/database/BackgroundTask.hpp"

namespace {

using uikit::UIApplication;
using vc::BackgroundTaskKind;

class BackgroundTaskTest : public ::testing::Test {
protected:
    BackgroundTaskTest() { keepEndedTasks(); }
    ~BackgroundTaskTest() override { UIApplication::shared().resetForTesting(); }

    // The reset comes before the switch: TheApplicationKeepsNothingOfEndedWork relies on a reset
    // alone leaving the keeping off, so the other order would undo it.
    static void keepEndedTasks() {
        UIApplication::shared().resetForTesting();
        UIApplication::shared().keepEndedTasksForTesting();
    }
    static std::vector<UIApplication::BackgroundTaskRecord> tasks() {
        return UIApplication::shared().backgroundTasks();
    }
    // Meant to be called while the work runs. With no running task it records a failure and
    // returns a default record, so the calling test goes on instead of stopping.
    static UIApplication::BackgroundTaskRecord runningTask() {
        for (const auto& task : tasks()) {
            if (task.running) {
                return task;
            }
        }
        ADD_FAILURE() << "no task is running";
        return {};
    }
};

TEST_F(BackgroundTaskTest, RunsEachKindUnderItsNamedTaskAndEndsItOnce) {
    const std::pair<BackgroundTaskKind, const char*> kinds[] = {
        {BackgroundTaskKind::initialize, "VeloraCloud.UserDatabase.initialize"},
        {BackgroundTaskKind::write, "VeloraCloud.UserDatabase.write"},
        {BackgroundTaskKind::clear, "VeloraCloud.UserDatabase.clear"},
    };
    // Background tasks can be off for a whole process. Without this check the loop would fail on
    // missing tasks, which says less about the cause.
    ASSERT_TRUE(vc::usesBackgroundTasks());
    for (const auto& [kind, taskName] : kinds) {
        // Clang 14 cannot capture a structured binding in a lambda.
        const char* name = taskName;
        // Starts afresh for each kind, so that tasks()[0] belongs to this round and the size can
        // be held to exactly 1.
        keepEndedTasks();
        const int result = vc::withBackgroundTask(kind, [&] {
            EXPECT_EQ(runningTask().name, name);
            return 42;
        });
        EXPECT_EQ(result, 42);
        ASSERT_EQ(tasks().size(), 1u);
        EXPECT_EQ(tasks()[0].name, name);
        EXPECT_FALSE(tasks()[0].running);
        EXPECT_EQ(tasks()[0].endCalls, 1);
    }
}

TEST_F(BackgroundTaskTest, AFailingOperationEndsItsTaskAndPassesItsError) {
    EXPECT_THROW(vc::withBackgroundTask(BackgroundTaskKind::write, []() -> int { throw std::runtime_error("no"); }),
                 std::runtime_error);
    ASSERT_EQ(tasks().size(), 1u);
    EXPECT_FALSE(tasks()[0].running);
    EXPECT_EQ(tasks()[0].endCalls, 1);
}

TEST_F(BackgroundTaskTest, ATaskExpiredBeforeTheWorkEndsIsEndedOnceByItsHandler) {
    // A failed ASSERT inside the lambda leaves only the lambda, so this flag also shows whether
    // the work ran to its end.
    bool workWentOn = false;
    vc::withBackgroundTask(BackgroundTaskKind::write, [&] {
        const auto task = runningTask();
        ASSERT_TRUE(UIApplication::shared().expireBackgroundTask(task.identifier));
        EXPECT_EQ(tasks()[0].endCalls, 1) << "the handler ends the task at once";
        EXPECT_FALSE(tasks()[0].running);
        workWentOn = true;
    });
    EXPECT_TRUE(workWentOn);
    ASSERT_EQ(tasks().size(), 1u);
    EXPECT_TRUE(tasks()[0].expired);
    EXPECT_EQ(tasks()[0].endCalls, 1) << "the normal end found nothing left to end";
}

TEST_F(BackgroundTaskTest, TheApplicationKeepsNothingOfEndedWork) {
    UIApplication::shared().resetForTesting();
    for (int i = 0; i < 50; ++i) {
        vc::withBackgroundTask(BackgroundTaskKind::write, [] {});
        EXPECT_ANY_THROW(vc::withBackgroundTask(BackgroundTaskKind::write, [] { throw std::runtime_error("no"); }));
        vc::withBackgroundTask(BackgroundTaskKind::write, [] {
            // With ended tasks dropped, only this call's own task may be listed. A leftover from
            // the two calls above or from an earlier round would make the size more than 1.
            const auto running = tasks();
            ASSERT_EQ(running.size(), 1u);
            ASSERT_TRUE(UIApplication::shared().expireBackgroundTask(running[0].identifier));
        });
    }
    EXPECT_TRUE(tasks().empty());
}

TEST_F(BackgroundTaskTest, ATokenEndsItsTaskOnceAndAnExpiryAfterItIsGoneDoesNothing) {
    auto token = vc::BackgroundTaskToken::begin("token");
    token->end();
    token->end();
    ASSERT_EQ(tasks().size(), 1u);
    EXPECT_EQ(tasks()[0].endCalls, 1);

    auto dropped = vc::BackgroundTaskToken::begin("dropped");
    const auto identifier = runningTask().identifier;
    // Dropping the token does not end the task: the application still finds it to expire, and
    // endCalls stays at 0 because the expiry no longer has a token to act through.
    dropped.reset();
    EXPECT_TRUE(UIApplication::shared().expireBackgroundTask(identifier));
    for (const auto& task : tasks()) {
        if (task.identifier == identifier) {
            EXPECT_EQ(task.endCalls, 0);
        }
    }
}

}  // namespace
