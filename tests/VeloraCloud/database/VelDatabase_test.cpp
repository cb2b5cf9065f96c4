/*
 * Tests the shared database object with real local reads, writes and watches, including the
 * background task around each write. The watch tests collect lists in a Received, write rows until
 * one gets through, and read the subscriber count of the publisher cache to see whether a watch is
 * still alive. Lists can arrive on another thread, so waits are bounded and shared data is locked.
 * A last test covers the lookup of the schema that registers a type.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Combine/AnyCancellable.hpp"
#include "UIKit/UIApplication.hpp"
#include "VeloraCloud/database/DatabaseRoles.hpp"
#include "VeloraCloud/database/PowerSyncDataSource.hpp"
#include "VeloraCloud/database/VelDatabase.hpp"
#include "VeloraCloud/database/WatchPublisherCache.hpp"
#include "VeloraCloud/models/agent/AgentRecord.hpp"
#include "LocalDatabaseFixture.hpp"

namespace {

using VelUserCore::OrganizationUser;
using velmodels::ReadMode;
using Members = std::vector<OrganizationUser>;

// Checked at compile time, so a type that loses a method its role needs breaks the build here.
// SupabaseDataSource is held to reading alone, PowerSyncDataSource to watching as well.
static_assert(vc::DatabaseWatching<vc::VelDatabase, OrganizationUser>);
static_assert(vc::LocalDatabaseUpserting<vc::VelDatabase, OrganizationUser>);
static_assert(vc::LocalDatabaseDeleting<vc::VelDatabase, OrganizationUser>);
static_assert(vc::DataSourceReading<vc::PowerSyncDataSource, OrganizationUser>);
static_assert(vc::DataSourceReading<vc::SupabaseDataSource, OrganizationUser>);
static_assert(vc::DatabaseWatching<vc::PowerSyncDataSource, OrganizationUser>);

// What a watcher received, waited for with a bound.
class Received {
public:
    void add(const Members& rows) {
        std::lock_guard lock(mutex_);
        lists_.push_back(rows);
        changed_.notify_all();
    }
    // Asks for at least count lists, since more may arrive before the waiter wakes. A timeout
    // returns false and fails nothing by itself, which lets writeUntilReceived() use short waits
    // and retry.
    bool waitFor(std::size_t count, std::chrono::milliseconds bound = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, bound, [&] { return lists_.size() >= count; });
    }
    // Returns a copy, so a test can look at it while further lists come in.
    std::vector<Members> lists() {
        std::lock_guard lock(mutex_);
        return lists_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Members> lists_;
};

class VelDatabaseTest : public vctest::LocalDatabaseFixture {
protected:
    VelDatabaseTest() {
        // Forgets the tasks of earlier tests, so that the exact task counts below hold.
        uikit::UIApplication::shared().resetForTesting();
        uikit::UIApplication::shared().keepEndedTasksForTesting();
    }
    ~VelDatabaseTest() override { uikit::UIApplication::shared().resetForTesting(); }

    static vc::VelDatabase& db() { return vc::VelDatabase::shared(); }
    // An empty result means that the cache has no entry for the type; the tests use it as the sign
    // that the watch has ended.
    static std::optional<std::size_t> watchers() {
        return vc::WatchPublisherCache::shared()->subscriberCount<OrganizationUser>();
    }
    // The entry goes once a cancellation has run; a bounded wait for
    // cancellations that run on the watch thread.
    // A watch starts on the pool after watch() returns, and writes that land
    // before its priming read are part of that read, not changes. So write
    // fresh rows until one reaches the watcher (bounded).
    static bool writeUntilReceived(Received& received, const std::string& prefix) {
        // At most 50 writes with 200 ms each, about 10 seconds in all. The ids differ (w0, w1 and
        // so on), so each write changes the table; writing an equal row again would give the
        // watcher nothing new.
        for (int i = 0; i < 50; ++i) {
            db().localUpsert(member(prefix + std::to_string(i), "writer"));
            if (received.waitFor(1, std::chrono::milliseconds(200))) {
                return true;
            }
        }
        return false;
    }
    static bool contains(const Members& rows, const std::string& id) {
        return std::any_of(rows.begin(), rows.end(), [&](const OrganizationUser& row) { return row.id == id; });
    }

    // Polls each millisecond for conditions that signal nothing when they change. The steady clock
    // keeps the bound right even if the system time is set.
    static bool waitUntil(const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
};

TEST_F(VelDatabaseTest, LocalReadsGiveTheTableOrAPage) {
    db().localUpsert(Members{member("m1", "a"), member("m2", "b"), member("m3", "c")});
    EXPECT_EQ(db().read<OrganizationUser>(ReadMode::local).size(), 3u);
    // One row after skipping one: m2 out of m1, m2 and m3. The page {0, 0} below gives no rows,
    // not the whole table.
    EXPECT_EQ(db().read<OrganizationUser>(ReadMode::local, velmodels::PaginationOptions{1, 1}),
              Members{member("m2", "b")});
    EXPECT_TRUE(db().read<OrganizationUser>(ReadMode::local, velmodels::PaginationOptions{0, 0}).empty());
}

TEST_F(VelDatabaseTest, UpsertsAndDeletesRunUnderTheWriteBackgroundTask) {
    db().localUpsert(member("m1", "admin"));
    db().localDelete<OrganizationUser>("m1");
    // Deleting an id that is not stored and upserting an empty list are no errors, and each still
    // gets a task. With the first upsert and delete that makes the 4 writes counted below.
    db().localDelete<OrganizationUser>("never-stored");
    db().localUpsert(Members{});
    EXPECT_TRUE(db().read<OrganizationUser>(ReadMode::local).empty());

    const auto tasks = uikit::UIApplication::shared().backgroundTasks();
    std::size_t writes = 0;
    for (const auto& task : tasks) {
        if (task.name == "VeloraCloud.UserDatabase.write") {
            ++writes;
            EXPECT_EQ(task.endCalls, 1);
        }
    }
    EXPECT_EQ(writes, 4u);
}

TEST_F(VelDatabaseTest, AFailingUpsertEndsItsBackgroundTaskBeforeTheErrorArrives) {
    EXPECT_ANY_THROW(db().localUpsert(Agent::AgentRecord{}));  // no agents table in this database
    const auto tasks = uikit::UIApplication::shared().backgroundTasks();
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0].endCalls, 1);
}

TEST_F(VelDatabaseTest, WritesReachAWatcherWhichNeverGetsTheRowsAsTheyWere) {
    db().localUpsert(member("m1", "admin"));
    // Declared before the sink and so destroyed after it: the callback refers to it, and the
    // sink's destructor cancels the subscription first.
    Received received;
    auto sink = db().watch<OrganizationUser>().sink([&](const Members& rows) { received.add(rows); });
    ASSERT_TRUE(writeUntilReceived(received, "w"));
    const Members first = received.lists().at(0);
    EXPECT_TRUE(contains(first, "m1"));
    // The list must hold m1 and at least one row written since. A list of m1 alone would be the
    // table as it was when the watch began.
    EXPECT_GT(first.size(), 1u);
    EXPECT_EQ(first, db().read<OrganizationUser>(ReadMode::local));
}

TEST_F(VelDatabaseTest, WatchersShareOnePublisherAndTheLastCancellationEndsIt) {
    Received first;
    Received second;
    auto a = db().watch<OrganizationUser>().sink([&](const Members& rows) { first.add(rows); });
    auto b = db().watch<OrganizationUser>().sink([&](const Members& rows) { second.add(rows); });
    EXPECT_EQ(watchers(), 2u);

    ASSERT_TRUE(writeUntilReceived(first, "w"));
    ASSERT_TRUE(second.waitFor(1));
    EXPECT_EQ(first.lists().at(0), second.lists().at(0));

    // The count goes from 2 to 1, and with the second cancellation the entry disappears rather
    // than staying at 0.
    a.cancel();
    EXPECT_EQ(watchers(), 1u);
    b.cancel();
    EXPECT_EQ(watchers(), std::nullopt);
}

TEST_F(VelDatabaseTest, AfterTheLastCancellationANewWatchReadsAfresh) {
    auto old = db().watch<OrganizationUser>().sink([](const Members&) {});
    old.cancel();
    ASSERT_EQ(watchers(), std::nullopt);

    db().localUpsert(member("m1", "admin"));  // nobody watches this one
    Received received;
    auto sink = db().watch<OrganizationUser>().sink([&](const Members& rows) { received.add(rows); });
    EXPECT_EQ(watchers(), 1u);
    ASSERT_TRUE(writeUntilReceived(received, "w"));
    // m1 was stored between the two watches, so it is here only if the new watch does not go on
    // from the old one's rows.
    EXPECT_TRUE(contains(received.lists().at(0), "m1"));
}

TEST_F(VelDatabaseTest, APublisherKeptPastTheEndOfItsWatchWatchesAfreshWhenSubscribedAgain) {
    auto publisher = db().watch<OrganizationUser>();
    // Subscribes and cancels at once, which ends the watch while the publisher object lives on.
    publisher.sink([](const Members&) {}).cancel();
    ASSERT_EQ(watchers(), std::nullopt);

    Received received;
    auto sink = publisher.sink([&](const Members& rows) { received.add(rows); });
    EXPECT_EQ(watchers(), 1u);
    ASSERT_TRUE(writeUntilReceived(received, "w"));
}

TEST_F(VelDatabaseTest, CancellingInsideAValueCallbackEndsTheWatchWithoutDeadlock) {
    Received received;
    std::mutex mutex;
    combine::AnyCancellable sink;
    {
        // Held until sink is assigned. A callback that comes early waits at its own lock, so it
        // cannot cancel a sink that is still empty.
        std::lock_guard lock(mutex);
        sink = db().watch<OrganizationUser>().sink([&](const Members& rows) {
            received.add(rows);
            std::lock_guard held(mutex);
            // Runs inside the delivery it cancels, so cancel() must not wait for that delivery to
            // finish.
            sink.cancel();
        });
    }
    ASSERT_TRUE(writeUntilReceived(received, "w"));
    // received wakes the test before the callback reaches its cancel(), so the end of the watch
    // has to be waited for.
    ASSERT_TRUE(waitUntil([] { return !watchers().has_value(); }));

    Received next;
    auto again = db().watch<OrganizationUser>().sink([&](const Members& rows) { next.add(rows); });
    ASSERT_TRUE(writeUntilReceived(next, "x"));
    // Checked after the second watcher has received new rows, so the cancelled one has had its
    // chance to get a second list wrongly.
    EXPECT_EQ(received.lists().size(), 1u);
}

}  // namespace

namespace {

TEST(ContainingRegistered, FindsTheFirstSchemaOfTheTypesNameThatRegistersIt) {
    auto unregistered = std::make_shared<vc::VelSchema>("vel_user_core");
    auto registering = std::make_shared<vc::VelSchema>("vel_user_core");
    registering->registerDatabaseStorable<VelUserCore::OrganizationUser>();
    auto otherName = std::make_shared<vc::VelSchema>("agent");

    // The first schema has another name and the second has the right name but no registration, so
    // the search must pass both and return the third.
    EXPECT_EQ(vc::containingRegistered<VelUserCore::OrganizationUser>({otherName, unregistered, registering}),
              registering);
    // Without a match the result is null, and an empty list is treated the same way.
    EXPECT_EQ(vc::containingRegistered<VelUserCore::OrganizationUser>({unregistered}), nullptr);
    EXPECT_EQ(vc::containingRegistered<VelUserCore::OrganizationUser>({}), nullptr);
}

}  // namespace
