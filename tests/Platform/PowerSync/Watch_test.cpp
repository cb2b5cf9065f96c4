/*
 * Exercises watched queries, which deliver a first result and then a fresh one after commits to
 * the tables they read, at most once per throttle interval. Deliveries are collected in recorders
 * that the tests wait on. Where a test must show that nothing was delivered, it uses a barrier
 * watch, since a missing delivery cannot be waited for directly. The tests with long intervals
 * measure elapsed time to prove that their commits fell inside one interval, and the rest use 5ms
 * to finish quickly.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "DatabaseFixture.hpp"
#include "PowerSync/SqliteError.hpp"

using namespace powersync;
using namespace pstest;

namespace {

std::string idOf(const SqlCursor& c) { return c.getString(0); }

// A watch on a table nothing else uses. Its refresh, due after a write to
// that table, comes after every refresh that an earlier commit made due, so
// waiting for it proves the earlier commits' refreshes have been delivered.
class Barrier {
public:
    // The table has to exist before it can be watched. Waiting for the first, empty result fixes
    // the recorder's count at one, which the arithmetic in pass() depends on.
    explicit Barrier(PowerSyncDatabase& db) : db_(db) {
        db_.execute("CREATE TABLE IF NOT EXISTS barrier (id TEXT PRIMARY KEY)");
        subscription_ = db_.watch("SELECT id FROM barrier", {}, idOf, std::ref(recorder_));
        EXPECT_TRUE(recorder_.waitFor(1));
    }
    void pass() {
        db_.execute("INSERT INTO barrier (id) VALUES (?)", {std::to_string(++passes_)});
        // The first result plus one per pass: the first pass inserts '1' and waits for two
        // results. Each pass waits for its own delivery, so two passes can't merge into one
        // refresh. A failed assertion here leaves only pass(), and the calling test goes on.
        ASSERT_TRUE(recorder_.waitFor(static_cast<std::size_t>(passes_) + 1));
    }

private:
    PowerSyncDatabase& db_;
    Recorder<std::string> recorder_;
    // Declared after the recorder it delivers to by reference, so it is destroyed first.
    WatchSubscription subscription_;
    int passes_ = 0;
};

}  // namespace

TEST(WatchTest, EmitsOnceThenAfterCommitsToItsOwnTablesOnly) {
    vctest::TempDir dir;
    auto db = openDatabase(dir, 5ms);
    db->execute("INSERT INTO items (id) VALUES ('first')");
    Recorder<std::string> items;
    Recorder<std::string> other;
    auto itemsWatch = db->watch("SELECT id FROM items ORDER BY id", {}, idOf, std::ref(items));
    // The join matches no rows in this test, yet a write to either table still brings a new, empty
    // result. That makes the count, not the content, the thing to check.
    auto otherWatch = db->watch("SELECT o.id FROM other o JOIN local_things l ON l.id = o.id", {}, idOf, std::ref(other));
    ASSERT_TRUE(items.waitFor(1));
    ASSERT_TRUE(other.waitFor(1));
    Barrier barrier(*db);

    db->execute("INSERT INTO local_things (id) VALUES ('x')");
    barrier.pass();
    EXPECT_EQ(other.count(), 2u);
    EXPECT_EQ(items.count(), 1u);

    db->execute("INSERT INTO items (id) VALUES ('second')");
    barrier.pass();
    EXPECT_EQ(items.results(), (std::vector<std::vector<std::string>>{{"first"}, {"first", "second"}}));
    EXPECT_EQ(other.count(), 2u);
}

TEST(WatchTest, ABurstOfCommitsIsDeliveredOnce) {
    vctest::TempDir dir;
    // Wide enough for five durable commits on a loaded machine under a sanitizer.
    constexpr auto throttle = 2000ms;
    auto db = openDatabase(dir, throttle);
    Recorder<std::string> items;
    auto watch = db->watch("SELECT id FROM items ORDER BY id", {}, idOf, std::ref(items));
    ASSERT_TRUE(items.waitFor(1));

    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 5; ++i) db->execute("INSERT INTO items (id) VALUES (?)", {std::to_string(i)});
    // A slower burst could rightly be delivered in several parts, so the test stops here instead
    // of checking counts that no longer apply.
    ASSERT_LT(std::chrono::steady_clock::now() - start, throttle) << "the burst must fit into one throttle interval";

    ASSERT_TRUE(items.waitFor(2));
    // This commit shows that the burst left no second delivery behind: an extra one would arrive
    // as the third result with five rows, where six are expected.
    db->execute("INSERT INTO items (id) VALUES ('5')");
    ASSERT_TRUE(items.waitFor(3));
    auto results = items.results();
    EXPECT_EQ(results[1], (std::vector<std::string>{"0", "1", "2", "3", "4"}));
    EXPECT_EQ(results[2].size(), 6u);
}

namespace {

// Counts the runs of a one-row query and lets a test wait for the n-th.
class RunCounter {
public:
    // Called once per row, so calls equal runs only for a query that returns exactly one row, as
    // count(*) does. Tests pass it by std::ref, because its mutex can't be copied and the test
    // must see the same count.
    std::int64_t operator()(const SqlCursor& c) {
        {
            std::lock_guard lock(mutex_);
            ++runs_;
        }
        changed_.notify_all();
        return c.getInt64(0);
    }
    // Returns true at once if the count has already been reached, and false after five seconds
    // without it, which is well beyond the intervals used below.
    bool waitFor(int runs) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 5s, [&] { return runs_ >= runs; });
    }
    int runs() const {
        std::lock_guard lock(mutex_);
        return runs_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int runs_ = 0;
};

}  // namespace

// The query runs as soon as a commit makes the watch due, but its result is
// delivered only when the throttle interval has passed; with no commit in
// between, that read is the one delivered.
TEST(WatchTest, AResultReadAheadIsDeliveredAtTheEndOfTheIntervalWithoutReadingAgain) {
    vctest::TempDir dir;
    constexpr auto throttle = 1500ms;
    auto db = openDatabase(dir, throttle);
    RunCounter counter;
    Recorder<std::int64_t> counts;
    auto watch = db->watch("SELECT count(*) FROM items", {}, std::ref(counter), std::ref(counts));
    ASSERT_TRUE(counts.waitFor(1));

    const auto beforeCommit = std::chrono::steady_clock::now();
    db->execute("INSERT INTO items (id) VALUES ('a')");
    // The first run served the initial result, so the second is the read made ahead for this
    // commit.
    ASSERT_TRUE(counter.waitFor(2));
    const auto readAt = std::chrono::steady_clock::now();
    // The read began as the commit made the watch due, well inside the interval.
    EXPECT_LT(readAt - beforeCommit, throttle);
    // Once the interval is over the delivery may already have happened, so the count is checked
    // only while it is still running.
    if (readAt - beforeCommit < throttle) {
        EXPECT_EQ(counts.count(), 1u) << "delivered before the interval ended";
    }
    ASSERT_TRUE(counts.waitFor(2));
    EXPECT_GE(std::chrono::steady_clock::now() - beforeCommit, throttle);
    EXPECT_EQ(counts.results()[1], std::vector<std::int64_t>{1});
    // One run for the initial result and one for the read ahead; a third would mean the query was
    // read again at delivery.
    EXPECT_EQ(counter.runs(), 2);
}

// A commit after the read ahead began makes that result stale: the refresh
// reads again, and the one result delivered holds both commits.
TEST(WatchTest, ACommitAfterTheReadAheadIsInTheDeliveredResult) {
    vctest::TempDir dir;
    constexpr auto throttle = 1500ms;
    auto db = openDatabase(dir, throttle);
    RunCounter counter;
    Recorder<std::int64_t> counts;
    auto watch = db->watch("SELECT count(*) FROM items", {}, std::ref(counter), std::ref(counts));
    ASSERT_TRUE(counts.waitFor(1));

    const auto beforeCommit = std::chrono::steady_clock::now();
    db->execute("INSERT INTO items (id) VALUES ('a')");
    ASSERT_TRUE(counter.waitFor(2));
    // Must come after the second run has been counted, or both commits could be covered by a
    // single read.
    db->execute("INSERT INTO items (id) VALUES ('b')");
    ASSERT_LT(std::chrono::steady_clock::now() - beforeCommit, throttle) << "both commits must fit one interval";
    ASSERT_TRUE(counts.waitFor(2));
    EXPECT_EQ(counts.results()[1], std::vector<std::int64_t>{2});
    // The initial read, the read ahead that saw one row, and the repeat that saw two. The stale
    // count of 1 is never delivered.
    EXPECT_EQ(counter.runs(), 3);
    db->execute("INSERT INTO items (id) VALUES ('c')");
    ASSERT_TRUE(counts.waitFor(3));
    EXPECT_EQ(counts.results()[2], std::vector<std::int64_t>{3});
}

TEST(WatchTest, RolledBackWorkNotifiesNothing) {
    vctest::TempDir dir;
    auto db = openDatabase(dir, 5ms);
    Recorder<std::string> items;
    auto watch = db->watch("SELECT id FROM items", {}, idOf, std::ref(items));
    ASSERT_TRUE(items.waitFor(1));
    Barrier barrier(*db);

    // An exception leaving the callback rolls the transaction back and reaches the caller
    // unchanged.
    EXPECT_THROW(db->writeTransaction([](ConnectionContext& tx) {
        tx.execute("INSERT INTO items (id) VALUES ('gone')");
        throw std::runtime_error("abandon");
    }),
                 std::runtime_error);
    // The second 'a' breaks the key after two rows have gone in, so the whole statement is undone
    // and leaves nothing to report.
    EXPECT_THROW(db->execute("INSERT INTO items (id) VALUES ('a'), ('b'), ('a')"), SqliteError);
    barrier.pass();
    EXPECT_EQ(items.count(), 1u);
    EXPECT_TRUE(ids(*db, "items").empty());
}

TEST(WatchTest, ClearingATableNotifiesItsWatches) {
    vctest::TempDir dir;
    auto db = openDatabase(dir, 5ms);
    db->execute("INSERT INTO items (id) VALUES ('a')");
    Recorder<std::string> items;
    auto watch = db->watch("SELECT id FROM items", {}, idOf, std::ref(items));
    ASSERT_TRUE(items.waitFor(1));
    db->disconnectAndClear();
    ASSERT_TRUE(items.waitFor(2));
    EXPECT_TRUE(items.results()[1].empty());
}

TEST(WatchTest, CancelledWatchStopsIncludingFromItsOwnCallback) {
    vctest::TempDir dir;
    auto db = openDatabase(dir, 5ms);
    Recorder<std::string> cancelled;
    auto plain = db->watch("SELECT id FROM items", {}, idOf, std::ref(cancelled));
    ASSERT_TRUE(cancelled.waitFor(1));
    plain.cancel();
    EXPECT_FALSE(plain.isActive());

    std::mutex mutex;
    WatchSubscription self;
    std::atomic<int> selfCalls{0};
    {
        // The first callback may run on another thread before watch() has returned. Holding the
        // mutex across the assignment means the callback can't cancel through self until it has
        // been stored.
        std::lock_guard lock(mutex);
        self = db->watch("SELECT id FROM items", {}, idOf, [&](std::vector<std::string>) {
            // The first call is the initial result and the second follows the insert of 'a'.
            // Cancelling there must keep the insert of 'b' from making a third.
            if (++selfCalls == 2) {
                std::lock_guard inner(mutex);
                self.cancel();
            }
        });
    }
    Barrier barrier(*db);
    db->execute("INSERT INTO items (id) VALUES ('a')");
    barrier.pass();
    db->execute("INSERT INTO items (id) VALUES ('b')");
    barrier.pass();

    EXPECT_EQ(cancelled.count(), 1u);
    EXPECT_EQ(selfCalls.load(), 2);
}

TEST(WatchTest, FailuresReachTheSubscriberAndEndTheWatch) {
    vctest::TempDir dir;
    auto db = openDatabase(dir, 5ms);
    Recorder<std::int64_t> recorder;
    // The table starts empty, so the first result needs no getInt64 call. The row inserted next
    // has a null count, which makes getInt64 throw during the refresh and sends the error to the
    // last callback.
    auto watch = db->watch(
        "SELECT count FROM items", {}, [](const SqlCursor& c) { return c.getInt64(0); }, std::ref(recorder),
        [&](std::exception_ptr error) { recorder.fail(error); });
    ASSERT_TRUE(recorder.waitFor(1));
    db->execute("INSERT INTO items (id) VALUES ('null count')");
    ASSERT_TRUE(recorder.waitForError());
    Barrier barrier(*db);
    // This makes the query readable again, so a watch that had survived its error would deliver a
    // second result.
    db->execute("UPDATE items SET count = 1");
    barrier.pass();
    EXPECT_EQ(recorder.count(), 1u);
    ASSERT_EQ(recorder.errors().size(), 1u);
    EXPECT_THROW(std::rethrow_exception(recorder.errors()[0]), SqliteError);

    // A statement that can't be prepared, or one short of a parameter, fails in the watch() call
    // itself and not through a callback.
    EXPECT_THROW(db->watch("SELECT nope FROM items", {}, idOf, [](std::vector<std::string>) {}), SqliteError);
    EXPECT_THROW(db->watch("SELECT id FROM items WHERE id = ?", {}, idOf, [](std::vector<std::string>) {}),
                 SqliteError);
}

TEST(WatchTest, StreamYieldsResultsAndEndsWhenTheDatabaseCloses) {
    vctest::TempDir dir;
    auto db = openDatabase(dir, 5ms);
    auto stream = db->watchStream("SELECT id FROM items WHERE name = ?", {"x"}, idOf);
    // An empty result is still a value; only nullopt means that no result is coming from this
    // call.
    EXPECT_EQ(stream.next(), std::vector<std::string>{});
    db->execute("INSERT INTO items (id, name) VALUES ('a', 'x')");
    EXPECT_EQ(stream.next(), std::vector<std::string>{"a"});

    std::stop_source stop;
    stop.request_stop();
    // With nothing pending and the stop already requested, next() returns instead of waiting for a
    // commit.
    EXPECT_EQ(stream.next(stop.get_token()), std::nullopt);

    db->close();
    EXPECT_EQ(stream.next(), std::nullopt);
}

TEST(WatchTest, CallbackMayCloseTheDatabase) {
    vctest::TempDir dir;
    auto db = openDatabase(dir, 5ms);
    std::atomic<bool> closed{false};
    auto watch = db->watch("SELECT id FROM items", {}, idOf, [&](std::vector<std::string>) {
        // Runs within the delivery of the first result, so close() has to return without waiting
        // for the callback that called it.
        db->close();
        closed = true;
        closed.notify_all();
    });
    // Returns at once if the flag is already set, so it doesn't matter whether the callback
    // finishes before or after this point.
    closed.wait(false);
    EXPECT_TRUE(db->isClosed());
}
