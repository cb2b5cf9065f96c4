/*
 * Shared helpers for the database tests: a sample schema, a way to open a database in a temporary
 * folder, a sorted list of ids, and a thread-safe collector for watch results. A watch calls the
 * collector from its own side while the test thread blocks in one of the wait methods or takes
 * copies of what has arrived. One mutex guards both lists, and one condition variable announces
 * changes to either.
 */
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "PowerSync/PowerSyncDatabase.hpp"
#include "support/TempDir.hpp"

namespace pstest {

using namespace std::chrono_literals;

// Two synced tables and one local-only table.
inline powersync::Schema sampleSchema() {
    using powersync::Column;
    return powersync::Schema{{
        powersync::Table{.name = "items",
                         .columns = {Column::text("name"), Column::integer("count"), Column::real("price")}},
        powersync::Table{.name = "other", .columns = {Column::text("note")}},
        powersync::Table{.name = "local_things", .columns = {Column::text("value")}, .localOnly = true},
    }};
}

// The file name is fixed, so a second call with the same folder reopens the same database. The
// folder has to outlive the returned database, which tests get by declaring it first.
inline std::unique_ptr<powersync::PowerSyncDatabase> openDatabase(const vctest::TempDir& dir,
                                                                  std::chrono::milliseconds throttle = 30ms,
                                                                  powersync::Schema schema = sampleSchema()) {
    powersync::DatabaseOptions options;
    options.watchThrottle = throttle;
    return std::make_unique<powersync::PowerSyncDatabase>(std::move(schema), (dir / "test.sqlite").string(),
                                                          nullptr, std::vector<std::string>{}, options);
}

// Takes the context type, so it works on the database and inside a transaction. The table name
// goes into the SQL unquoted and must be a plain identifier.
inline std::vector<std::string> ids(powersync::ConnectionContext& db, const std::string& table) {
    return db.getAll("SELECT id FROM " + table + " ORDER BY id",
                     [](const powersync::SqlCursor& c) { return c.getString(0); });
}

// Collects what a watch delivers and lets a test wait for the n-th result.
template <class Row>
class Recorder {
public:
    void operator()(std::vector<Row> rows) {
        {
            std::lock_guard lock(mutex_);
            results_.push_back(std::move(rows));
        }
        // Notified after the lock is released, so a woken waiter does not block on the mutex
        // straight away.
        changed_.notify_all();
    }
    void fail(std::exception_ptr error) {
        {
            std::lock_guard lock(mutex_);
            errors_.push_back(error);
        }
        changed_.notify_all();
    }
    // Counts all results since construction, not new ones: with three results stored, waitFor(2)
    // returns true at once. False means that the time ran out.
    bool waitFor(std::size_t count, std::chrono::milliseconds timeout = 5s) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return results_.size() >= count; });
    }
    bool waitForError(std::chrono::milliseconds timeout = 5s) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return !errors_.empty(); });
    }
    // Returns a copy, so the caller can inspect it without the lock while further results arrive.
    std::vector<std::vector<Row>> results() const {
        std::lock_guard lock(mutex_);
        return results_;
    }
    std::size_t count() const {
        std::lock_guard lock(mutex_);
        return results_.size();
    }
    std::vector<std::exception_ptr> errors() const {
        std::lock_guard lock(mutex_);
        return errors_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::vector<Row>> results_;
    std::vector<std::exception_ptr> errors_;
};

}  // namespace pstest
