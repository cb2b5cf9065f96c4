/*
 * Exercises a slot that builds its default value on first use, hands it to readers on any thread
 * and lets it be replaced. Several tests share one static slot and one build counter, so each of
 * them resets the slot first and zeroes the counter if it checks it. The last test uses local
 * slots to show that a replaced value is destroyed without blocking readers.
 */
#include "VelInjected/Slot.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace {

using velinjected::Injected;
using velinjected::Slot;

std::atomic<int> builds{0};

Slot<std::shared_ptr<int>>& countedSlot() {
    // Initialised once, even when several threads arrive together. The function returns a
    // reference to it, and its address is what the holders below are given.
    static Slot<std::shared_ptr<int>> slot([] {
        builds.fetch_add(1);
        // Gives other first readers a chance to run in the middle of the build, where a second
        // build would start if nothing prevented it.
        std::this_thread::yield();
        return std::make_shared<int>(7);
    });
    return slot;
}

TEST(SlotTest, DefaultIsBuiltOnceUnderConcurrentFirstReaders) {
    countedSlot().resetForTesting();
    builds = 0;
    constexpr int readers = 16;
    std::latch start(readers);
    std::vector<std::shared_ptr<int>> seen(readers);
    std::vector<std::jthread> threads;
    for (int i = 0; i < readers; ++i) {
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            // Each thread writes only its own element of a vector sized beforehand, so no lock is
            // needed.
            seen[i] = countedSlot().get();
        });
    }
    // Destroying the threads joins them, which makes the results complete before they are read.
    threads.clear();
    EXPECT_EQ(builds.load(), 1);
    for (const auto& value : seen) {
        // Compares pointers, not numbers: two separate builds would both hold 7 and still differ
        // here.
        EXPECT_EQ(value, seen.front());
    }
}

TEST(SlotTest, WriteReplacesValueForEveryHolder) {
    countedSlot().resetForTesting();
    Injected<std::shared_ptr<int>> first(&countedSlot);
    Injected<std::shared_ptr<int>> second(&countedSlot);
    EXPECT_EQ(*first.get(), 7);
    countedSlot().set(std::make_shared<int>(9));
    EXPECT_EQ(*first.get(), 9);
    EXPECT_EQ(*second.get(), 9);
    countedSlot().modify([](std::shared_ptr<int>& value) { value = std::make_shared<int>(11); });
    EXPECT_EQ(*second.get(), 11);
}

TEST(SlotTest, WriteBeforeFirstReadStillBuildsTheDefaultOnce) {
    countedSlot().resetForTesting();
    builds = 0;
    countedSlot().set(std::make_shared<int>(3));
    // The write does not skip the default: it is built once and then replaced, and the later read
    // builds nothing.
    EXPECT_EQ(builds.load(), 1);
    EXPECT_EQ(*countedSlot().get(), 3);
    EXPECT_EQ(builds.load(), 1);
}

TEST(SlotTest, EmptySlotYieldsEmptyValueUntilSet) {
    Slot<std::shared_ptr<int>> slot;
    EXPECT_EQ(slot.get(), nullptr);
    slot.set(std::make_shared<int>(1));
    EXPECT_EQ(*slot.get(), 1);
    slot.resetForTesting();
    EXPECT_EQ(slot.get(), nullptr);
}

// A value whose destructor waits, for at most 10 s, for another thread to
// read the slot: as a client's destructor joins a listener that reads it.
struct WaitsForAReader {
    WaitsForAReader(Slot<std::shared_ptr<WaitsForAReader>>& slot, std::thread& reader, bool& readInTime)
        : slot(slot), reader(reader), readInTime(readInTime) {}
    ~WaitsForAReader() {
        std::promise<void> read;
        auto done = read.get_future();
        // The thread is stored in the test's variable, so it can be joined after this object is
        // gone. If the slot destroyed the value while holding its lock, get() would block, the
        // wait would run out and the flag would stay false instead of the test hanging.
        reader = std::thread([this, read = std::move(read)]() mutable {
            (void)slot.get();
            read.set_value();
        });
        readInTime = done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    }
    Slot<std::shared_ptr<WaitsForAReader>>& slot;
    std::thread& reader;
    bool& readInTime;
};

TEST(SlotTest, TheValueReplacedGoesOutsideTheLockSoItsDestructorMayWaitForAReader) {
    using Replace = void (*)(Slot<std::shared_ptr<WaitsForAReader>>&);
    const std::vector<std::pair<const char*, Replace>> cases{
        {"set", [](Slot<std::shared_ptr<WaitsForAReader>>& slot) { slot.set(nullptr); }},
        {"resetForTesting", [](Slot<std::shared_ptr<WaitsForAReader>>& slot) { slot.resetForTesting(); }},
    };
    for (const auto& [name, replace] : cases) {
        SCOPED_TRACE(name);
        Slot<std::shared_ptr<WaitsForAReader>> slot;
        std::thread reader;
        bool readInTime = false;
        // The slot holds the only reference, so replacing the value runs the destructor there and
        // then.
        slot.set(std::make_shared<WaitsForAReader>(slot, reader, readInTime));
        replace(slot);
        reader.join();
        EXPECT_TRUE(readInTime) << "the reader waited for the lock the replacement held";
    }
}

}  // namespace
