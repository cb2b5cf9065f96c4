/*
 * Races two threads into the first use of a fresh accessor, ten rounds in a row, and checks that
 * they share one result. Both steps of the accessor are replaced by wrappers that count and then
 * pass on to the default ones. A common counter numbers the end of the initialisation and each
 * return, so the order can be compared after the joins.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <latch>
#include <memory>
#include <mutex>
#include <thread>

#include "UserDatabaseAccessorFixture.hpp"
#include "VeloraCloud/database/UserDatabaseAccessor.hpp"

namespace {

using vc::UserDatabaseAccessor;

class UserDatabaseAccessorConcurrencyTest : public vctest::UserDatabaseAccessorFixture {};

// Order proven: the initialisation does not finish before both callers have
// started, and neither caller returns before it has finished; one database
// and one initialisation serve both.
TEST_F(UserDatabaseAccessorConcurrencyTest, TwoConcurrentFirstCallsOpenOneDatabaseAndInitialiseItOnce) {
    constexpr int kRounds = 10;
    for (int round = 0; round < kRounds; ++round) {
        // Each ++clock draws a new, higher number: the initialisation should draw 1 and the
        // callers 2 and 3 in either order. A caller that returned too early would draw 1 itself
        // and fail the comparison.
        std::atomic<int> clock{0};
        std::atomic<int> opened{0};
        std::atomic<int> initialized{0};
        std::atomic<int> initializationEnd{0};
        std::mutex mutex;
        std::condition_variable changed;
        int callersStarted = 0;

        UserDatabaseAccessor accessor({
            .getUserDatabase =
                [&](const auto& schemas, const auto& containerURL) {
                    ++opened;
                    return UserDatabaseAccessor::defaultGetUserDatabase(schemas, containerURL);
                },
            .initialize =
                [&](powersync::PowerSyncDatabase& db) {
                    ++initialized;
                    {
                        std::unique_lock lock(mutex);
                        // On a timeout this leaves the lambda only, not the test; HasFailure()
                        // then ends the rounds.
                        ASSERT_TRUE(
                            changed.wait_for(lock, std::chrono::seconds(10), [&] { return callersStarted == 2; }));
                    }
                    UserDatabaseAccessor::defaultInitialize(db);
                    initializationEnd = ++clock;
                },
        });

        std::latch start(2);
        std::shared_ptr<powersync::PowerSyncDatabase> results[2];
        int returnedAt[2] = {0, 0};
        std::thread callers[2];
        for (int i = 0; i < 2; ++i) {
            callers[i] = std::thread([&, i] {
                start.arrive_and_wait();
                {
                    std::lock_guard lock(mutex);
                    ++callersStarted;
                }
                changed.notify_all();
                results[i] = accessor.userDatabase();
                // Each thread writes its own slots, and they are read after the joins, so they
                // need no lock.
                returnedAt[i] = ++clock;
            });
        }
        for (auto& caller : callers) {
            caller.join();
        }

        EXPECT_EQ(opened, 1);
        EXPECT_EQ(initialized, 1);
        ASSERT_NE(results[0], nullptr);
        EXPECT_EQ(results[0], results[1]);
        EXPECT_GT(returnedAt[0], initializationEnd);
        EXPECT_GT(returnedAt[1], initializationEnd);
        if (HasFailure()) {
            break;
        }
    }
}

}  // namespace
