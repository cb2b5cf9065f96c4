/*
 * These tests run a database from several threads at once and check the ordering and isolation a
 * caller can rely on. Promises force a chosen interleaving where one is needed, and a shared
 * counter turns "this happened before that" into a comparison of two integers. Threads are joined
 * before the results they wrote are compared, which also makes plain variables they filled visible
 * to the test thread. The waits that could outlast a failure in the read and watch tests have time
 * limits, so those tests fail rather than hang.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "DatabaseFixture.hpp"

using namespace powersync;
using namespace pstest;

namespace {

// Stamps from one counter give the order in which events happened.
class Stamps {
public:
    // The increment is atomic, so two threads never get the same stamp. The first stamp is 1,
    // which leaves 0 free to mean "not stamped yet".
    int next() { return ++counter_; }

private:
    std::atomic<int> counter_{0};
};

}  // namespace

TEST(ConcurrencyTest, ReadsRunWhileALongWriteTransactionIsOpen) {
    vctest::TempDir dir;
    auto db = openDatabase(dir);
    db->execute("INSERT INTO items (id) VALUES ('committed')");
    Stamps stamps;
    std::promise<void> writeOpen;
    std::promise<void> readDone;
    int commitStamp = 0;

    std::thread writer([&] {
        db->writeTransaction([&](ConnectionContext& tx) {
            tx.execute("INSERT INTO items (id) VALUES ('pending')");
            // Signalled after the insert, so the reader starts while an uncommitted row exists and
            // would show up if isolation failed.
            writeOpen.set_value();
            // Without parallel reads the reader could not finish; the wait
            // is bounded so such a fault fails the test instead of hanging.
            readDone.get_future().wait_for(10s);
        });
        // Taken after writeTransaction has returned, so it stands for a moment after the commit.
        commitStamp = stamps.next();
    });

    writeOpen.get_future().wait();
    auto seen = ids(*db, "items");
    // Must come before readDone is set: the writer is still held inside its transaction, so the
    // read gets stamp 1 and the commit stamp 2.
    int readStamp = stamps.next();
    readDone.set_value();
    writer.join();

    EXPECT_LT(readStamp, commitStamp);
    EXPECT_EQ(seen, (std::vector<std::string>{"committed"}));
    EXPECT_EQ(ids(*db, "items"), (std::vector<std::string>{"committed", "pending"}));
}

TEST(ConcurrencyTest, WritesFromManyThreadsAreSerialisedWithoutLoss) {
    vctest::TempDir dir;
    auto db = openDatabase(dir);
    constexpr int kThreads = 4;
    constexpr int kRowsEach = 50;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while the threads are running.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRowsEach; ++i) {
                if (i % 2 == 0) {
                    // Thread and row number make each id unique, from 0-0 to 3-49, so no insert
                    // can fail on the key and a lost write shows as a count below 4 * 50 = 200.
                    db->execute("INSERT INTO items (id) VALUES (?)", {std::to_string(t) + "-" + std::to_string(i)});
                } else {
                    db->writeTransaction([&](ConnectionContext& tx) {
                        tx.execute("INSERT INTO items (id) VALUES (?)", {std::to_string(t) + "-" + std::to_string(i)});
                    });
                }
                ids(*db, "items");
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(ids(*db, "items").size(), static_cast<std::size_t>(kThreads * kRowsEach));
}

TEST(ConcurrencyTest, CancelWaitsForARunningCallbackOnAnotherThread) {
    vctest::TempDir dir;
    auto db = openDatabase(dir);
    Stamps stamps;
    std::atomic<bool> cancelling{false};
    std::promise<void> entered;
    std::atomic<int> callbackEnd{0};
    auto watch = db->watch("SELECT id FROM items", {}, [](const SqlCursor& c) { return c.getString(0); },
                           [&](std::vector<std::string>) {
                               entered.set_value();
                               // Returns at once if the flag is already true, so it does not
                               // matter which thread gets here first.
                               cancelling.wait(false);
                               // Gives cancel() time to start while the callback is still running.
                               // A cancel that did not wait would return during this sleep and
                               // take the lower stamp.
                               std::this_thread::sleep_for(20ms);
                               callbackEnd = stamps.next();
                           });
    entered.get_future().wait();
    std::thread canceller([&] {
        cancelling = true;
        cancelling.notify_all();
        watch.cancel();
    });
    canceller.join();
    int cancelReturned = stamps.next();
    EXPECT_LT(callbackEnd.load(), cancelReturned);
    // The initial 0 would also pass the less-than check, so this proves that the callback really
    // reached its end.
    EXPECT_NE(callbackEnd.load(), 0);
}

TEST(ConcurrencyTest, WatchesKeepUpWithConcurrentWriters) {
    vctest::TempDir dir;
    auto db = openDatabase(dir, 2ms);
    Recorder<std::string> recorder;
    auto watch = db->watch("SELECT id FROM items ORDER BY id", {}, [](const SqlCursor& c) { return c.getString(0); },
                           std::ref(recorder));
    std::vector<std::thread> writers;
    for (int t = 0; t < 3; ++t) {
        writers.emplace_back([&, t] {
            // The ranges 0-19, 100-119 and 200-219 do not overlap, which gives 60 distinct ids.
            for (int i = 0; i < 20; ++i) db->execute("INSERT INTO items (id) VALUES (?)", {std::to_string(t * 100 + i)});
        });
    }
    for (auto& writer : writers) writer.join();
    // Every commit is followed by a refresh, so some result holds all rows.
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < deadline) {
        auto results = recorder.results();
        if (!results.empty() && results.back().size() == 60u) break;
        // Waits for one result more than the copy held, and returns at once if it arrived in
        // between. The short limit lets the loop look at its deadline again.
        recorder.waitFor(results.size() + 1, 100ms);
    }
    ASSERT_FALSE(recorder.results().empty());
    EXPECT_EQ(recorder.results().back().size(), 60u);
}
