// The first-sync wait: released by a connector's report, by closing, or by a
// stop request; cleared again when the synced tables are cleared.
#include <gtest/gtest.h>

#include <future>
#include <stop_token>
#include <thread>

#include "DatabaseFixture.hpp"
#include "PowerSync/PowerSyncDatabase.hpp"
#include "PowerSync/SqliteError.hpp"
#include "Runtime/CancellationError.hpp"
#include "support/TempDir.hpp"

using namespace powersync;
using namespace pstest;

namespace {

std::stop_token stopped() {
    std::stop_source source;
    source.request_stop();
    return source.get_token();
}

TEST(FirstSyncTest, AWaitLastsUntilAConnectorReportsASyncAndClearingStartsItOver) {
    vctest::TempDir dir;
    auto db = openDatabase(dir);
    EXPECT_FALSE(db->hasSynced());
    EXPECT_THROW(db->waitForFirstSync(stopped()), runtime::CancellationError) << "nothing has synced yet";

    auto waiter = std::async(std::launch::async, [&] { db->waitForFirstSync(); });
    db->reportSyncCompleted();
    waiter.get();
    EXPECT_TRUE(db->hasSynced());
    EXPECT_NO_THROW(db->waitForFirstSync(stopped())) << "a synced database is not waited for";

    db->reportSyncCompleted();
    db->disconnect();
    EXPECT_TRUE(db->hasSynced()) << "disconnecting keeps the synced rows";
    db->disconnectAndClear(false);
    EXPECT_FALSE(db->hasSynced());
    EXPECT_THROW(db->waitForFirstSync(stopped()), runtime::CancellationError);
}

// Whether the waiter is already waiting when the database closes or only
// starts afterwards, it ends with the closed database's error.
TEST(FirstSyncTest, ClosingEndsAWaitWithTheClosedError) {
    vctest::TempDir dir;
    auto db = openDatabase(dir);
    auto waiter = std::async(std::launch::async, [&] { db->waitForFirstSync(); });
    db->close();
    try {
        waiter.get();
        ADD_FAILURE() << "the wait returned without a sync";
    } catch (const SqliteError& error) {
        EXPECT_EQ(error.code(), 21);
    }
}

// Waiters on several threads are all released by one report.
TEST(FirstSyncTest, OneReportReleasesEveryWaiter) {
    vctest::TempDir dir;
    auto db = openDatabase(dir);
    std::vector<std::future<void>> waiters;
    for (int i = 0; i < 4; ++i) waiters.push_back(std::async(std::launch::async, [&] { db->waitForFirstSync(); }));
    db->reportSyncCompleted();
    for (auto& waiter : waiters) EXPECT_NO_THROW(waiter.get());
}

}  // namespace
