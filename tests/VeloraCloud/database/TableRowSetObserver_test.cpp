/*
 * Tests when an observer publishes the rows of a watched table and when it stays silent. Most
 * tests give the observer a DrivenWatchQueries, wait until the watch is registered, then change
 * rows in the real database and call deliver() to push one result through on the test's own
 * thread. That is why received_ can be read right after deliver() without a lock. The last test
 * passes the database itself, since there the failure comes before a result could be delivered.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Combine/AnyCancellable.hpp"
#include "VeloraCloud/database/TableRowSetObserver.hpp"
#include "VeloraCloud/database/TableRowSetUpserter.hpp"
#include "VeloraCloud/models/agent/AgentRecord.hpp"
#include "LocalDatabaseFixture.hpp"

namespace {

using VelUserCore::OrganizationUser;
using Members = std::vector<OrganizationUser>;

// A real database whose watches the test drives: each deliver() runs the
// watched query once and hands its result over on the calling thread.
class DrivenWatchQueries : public powersync::Queries {
public:
    explicit DrivenWatchQueries(std::shared_ptr<powersync::PowerSyncDatabase> database)
        : database_(std::move(database)) {}

    std::int64_t execute(const std::string& sql, const powersync::Parameters& parameters = {}) override {
        return database_->execute(sql, parameters);
    }
    void query(const std::string& sql, const powersync::Parameters& parameters,
               const powersync::RowVisitor& visitor) override {
        database_->query(sql, parameters, visitor);
    }
    void runLocked(powersync::LockKind kind, const std::function<void(powersync::ConnectionContext&)>& body) override {
        database_->runLocked(kind, body);
    }
    powersync::WatchSubscription watchChanges(const std::string& sql, const powersync::Parameters&,
                                              powersync::WatchHandlers handlers) override {
        // The observer may register its watch from another thread while the test waits, so the SQL
        // and the handlers are stored under the lock before the notification. A woken
        // waitForWatch() then finds both in place.
        std::lock_guard lock(mutex_);
        watchedSql_ = sql;
        handlers_ = std::move(handlers);
        started_.notify_all();
        // Cancelling sets a flag and leaves handlers_ filled, so a test can still call deliver()
        // afterwards and check that nothing comes out. The action holds a plain this, so it must
        // not run once this object is gone.
        return powersync::WatchSubscription([this] {
            std::lock_guard lock(mutex_);
            cancelled_ = true;
            started_.notify_all();
        });
    }

    bool waitForWatch() {
        std::unique_lock lock(mutex_);
        // The predicate also covers a watch registered before the wait began. A false result means
        // that ten seconds passed without one.
        return started_.wait_for(lock, std::chrono::seconds(10), [&] { return handlers_.has_value(); });
    }
    void deliver() {
        // The handlers are copied under the lock but run outside it, because a handler that leads
        // to a cancellation would take the same non-recursive mutex again. The optional is
        // dereferenced unchecked, so waitForWatch() must have succeeded first.
        powersync::WatchHandlers handlers;
        {
            std::lock_guard lock(mutex_);
            handlers = *handlers_;
        }
        // These are two calls: query() returns a callable, and the second pair of brackets runs
        // it.
        handlers.query()();
    }
    std::string watchedSql() {
        std::lock_guard lock(mutex_);
        return watchedSql_;
    }
    // The observer may still be storing the watch when it is cancelled, and
    // then cancels it right after; so this waits (bounded).
    bool waitForCancel() {
        std::unique_lock lock(mutex_);
        return started_.wait_for(lock, std::chrono::seconds(10), [&] { return cancelled_; });
    }

private:
    std::shared_ptr<powersync::PowerSyncDatabase> database_;
    std::mutex mutex_;
    // Signals both the start of the watch and its cancellation; the predicates of the two waits
    // tell them apart.
    std::condition_variable started_;
    std::optional<powersync::WatchHandlers> handlers_;
    std::string watchedSql_;
    bool cancelled_ = false;
};

class TableRowSetObserverTest : public vctest::LocalDatabaseFixture {
protected:
    void store(const OrganizationUser& value) { vc::TableRowSetUpserter<OrganizationUser>(*database_).upsert(value); }

    // Can use database_ here because the base fixture is constructed before the members of this
    // class.
    std::shared_ptr<DrivenWatchQueries> queries_ = std::make_shared<DrivenWatchQueries>(database_);
    std::vector<Members> received_;
};

TEST_F(TableRowSetObserverTest, PublishesChangesOnlyAndNeverAnEqualResultTwice) {
    store(member("m1", "admin"));
    vc::TableRowSetObserver<OrganizationUser> observer(queries_);
    auto sink = observer.values().sink([&](const Members& rows) { received_.push_back(rows); });
    ASSERT_TRUE(queries_->waitForWatch());
    EXPECT_EQ(queries_->watchedSql(), "SELECT * FROM organization_user");

    queries_->deliver();  // the rows as the priming read found them
    EXPECT_TRUE(received_.empty());

    store(member("m2", "viewer"));
    queries_->deliver();
    // The table still holds m1 and m2 as at the delivery before, so this one must add nothing:
    // three deliveries in the test, one published list.
    queries_->deliver();
    ASSERT_EQ(received_.size(), 1u);
    EXPECT_EQ(received_[0], (Members{member("m1", "admin"), member("m2", "viewer")}));
}

TEST_F(TableRowSetObserverTest, OwnQueryIsComparedWithTheWholeTableFirst) {
    store(member("m1", "admin", true));
    store(member("m2", "viewer", false));
    vc::TableRowSetObserver<OrganizationUser> observer(queries_,
                                                       "SELECT * FROM organization_user WHERE is_active = 1");
    auto sink = observer.values().sink([&](const Members& rows) { received_.push_back(rows); });
    ASSERT_TRUE(queries_->waitForWatch());
    // The first comparison is with both rows, m1 and m2, while this query finds m1 alone. So the
    // first delivery already counts as a change, unlike in the test above.
    queries_->deliver();
    ASSERT_EQ(received_.size(), 1u);
    EXPECT_EQ(received_[0], Members{member("m1", "admin", true)});
}

TEST_F(TableRowSetObserverTest, ASubscriberGetsOnlyChangesAfterItSubscribed) {
    vc::TableRowSetObserver<OrganizationUser> observer(queries_);
    ASSERT_TRUE(queries_->waitForWatch());
    store(member("m1", "admin"));
    // Publishes m1 while nobody is subscribed. The sink made below must not get that list
    // replayed; its first list is the one after m2 is stored, with two rows.
    queries_->deliver();

    auto sink = observer.values().sink([&](const Members& rows) { received_.push_back(rows); });
    store(member("m2", "viewer"));
    queries_->deliver();
    ASSERT_EQ(received_.size(), 1u);
    EXPECT_EQ(received_[0].size(), 2u);
}

TEST_F(TableRowSetObserverTest, CancellingEndsTheWatchSilently) {
    vc::TableRowSetObserver<OrganizationUser> observer(queries_);
    auto sink = observer.values().sink([&](const Members& rows) { received_.push_back(rows); });
    ASSERT_TRUE(queries_->waitForWatch());
    observer.cancelWatch();
    EXPECT_TRUE(queries_->waitForCancel());

    store(member("m1", "admin"));
    // The handlers are still there and m1 is a new row, so the silence has to come from the
    // cancelled observer and not from an unchanged table.
    queries_->deliver();
    EXPECT_TRUE(received_.empty());
    // A cancellation is not a failure, so it must leave no log line under the observer's tag.
    for (const auto& record : logs_.records()) {
        EXPECT_NE(record.tag, "VeloraCloud/TableRowSetObserver");
    }
}

TEST_F(TableRowSetObserverTest, ARowThatCannotBeDecodedIsReportedAndTheWatchGoesOn) {
    // Writes the column with plain SQL, so that it can hold text that is no date. Passing nullopt
    // takes the text away, after which the row equals the stored member again.
    const auto setDate = [&](const char* id, std::optional<std::string> text) {
        database_->execute("UPDATE organization_user SET updated_at = ? WHERE id = ?",
                           {text ? powersync::SqlValue(*text) : powersync::SqlValue(), std::string(id)});
    };
    const auto decodingReports = [&] {
        std::size_t count = 0;
        for (const auto& record : logs_.records()) {
            if (record.tag == "VeloraCloud/TableRowSetObserver" &&
                record.message == "TableRowSetObserver<OrganizationUser>" &&
                record.level == vccommon::LogLevel::Kind::error) {
                ++count;
            }
        }
        return count;
    };
    store(member("m1", "admin"));
    store(member("m2", "viewer"));
    setDate("m2", "not a date");  // already bad when the watch starts
    vc::TableRowSetObserver<OrganizationUser> observer(queries_);
    auto sink = observer.values().sink([&](const Members& rows) { received_.push_back(rows); });
    ASSERT_TRUE(queries_->waitForWatch());
    EXPECT_ANY_THROW(vc::TableRowSetReader<OrganizationUser>(database_).read()) << "a read still fails";

    queries_->deliver();
    EXPECT_TRUE(received_.empty());
    // The bad row was there at the start of the watch and again at this delivery, yet it counts
    // once.
    EXPECT_EQ(decodingReports(), 1u) << "one report while the row stays bad";

    setDate("m2", std::nullopt);
    queries_->deliver();
    ASSERT_EQ(received_.size(), 1u);
    EXPECT_EQ(received_[0], (Members{member("m1", "admin"), member("m2", "viewer")}));

    setDate("m1", "also not a date");
    queries_->deliver();
    EXPECT_EQ(received_.size(), 1u);
    // A good result came between the two bad ones, so the count goes from 1 to 2.
    EXPECT_EQ(decodingReports(), 2u) << "a new bad row after good results is reported again";

    // Removing the bad row mends the result as well as repairing it does. The list is now m2
    // alone, which differs from the last published pair, so it goes out.
    database_->execute("DELETE FROM organization_user WHERE id = ?", {std::string("m1")});
    queries_->deliver();
    ASSERT_EQ(received_.size(), 2u);
    EXPECT_EQ(received_[1], Members{member("m2", "viewer")});
}

TEST_F(TableRowSetObserverTest, AFailingWatchIsLoggedOnceUnderTheTypeName) {
    // The database has no agents table, so the priming read fails.
    std::mutex mutex;
    std::condition_variable logged;
    bool seen = false;
    // Registered before the TableRowSetObserver is created, so its failure cannot be logged before
    // anyone listens.
    const auto observerId = vccommon::VelLogger::addObserver([&](const vccommon::LogRecord& record) {
        if (record.tag == "VeloraCloud/TableRowSetObserver") {
            std::lock_guard lock(mutex);
            seen = true;
            logged.notify_all();
        }
    });
    {
        vc::TableRowSetObserver<Agent::AgentRecord> observer(database_);
        // Declared after the observer and so released before the observer is destroyed; a record
        // logged during the destruction can then still take the mutex.
        std::unique_lock lock(mutex);
        ASSERT_TRUE(logged.wait_for(lock, std::chrono::seconds(10), [&] { return seen; }));
    }
    vccommon::VelLogger::removeObserver(observerId);

    std::vector<vccommon::LogRecord> lines;
    for (const auto& record : logs_.records()) {
        if (record.tag == "VeloraCloud/TableRowSetObserver") {
            lines.push_back(record);
        }
    }
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].methodName, "observe()");
    EXPECT_EQ(lines[0].message, "TableRowSetObserver<AgentRecord>");
    EXPECT_EQ(lines[0].level, vccommon::LogLevel::Kind::error);
}

}  // namespace
