/*
 * Checks that the store is a bounded buffer read oldest first: append pushes out the oldest line
 * when full, setCapacity trims at once, and recent returns a snapshot that may be taken while
 * other threads append.
 */
#include "VeloraCloudCommon/LogStore.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using vccommon::LogRecord;
using vccommon::LogStore;

LogRecord line(const std::string& message) {
    LogRecord record;
    record.tag = "Test";
    record.methodName = "line()";
    record.message = message;
    return record;
}

TEST(LogStoreTest, KeepsOnlyTheNewestLinesOldestFirst) {
    LogStore store(3);
    for (int i = 0; i < 10; ++i) {
        store.append(line(std::to_string(i)));
    }
    const auto recent = store.recent();
    ASSERT_EQ(recent.size(), 3u);
    EXPECT_EQ(recent[0].message, "7");
    EXPECT_EQ(recent[2].message, "9");
}

TEST(LogStoreTest, ShrinkingDropsTheOldestAndZeroKeepsNothing) {
    LogStore store(5);
    for (int i = 0; i < 5; ++i) {
        store.append(line(std::to_string(i)));
    }
    store.setCapacity(2);
    const auto recent = store.recent();
    ASSERT_EQ(recent.size(), 2u);
    EXPECT_EQ(recent[0].message, "3");

    // Zero is a valid capacity: it empties the store, and later appends are accepted but dropped.
    store.setCapacity(0);
    store.append(line("dropped"));
    EXPECT_TRUE(store.recent().empty());
}

// Concurrent writers and a reader: the bound holds at every read and no line is torn.
TEST(LogStoreTest, StaysBoundedUnderConcurrentWriters) {
    constexpr std::size_t capacity = 64;
    LogStore store(capacity);
    std::vector<std::jthread> writers;
    for (int w = 0; w < 4; ++w) {
        writers.emplace_back([&store, w] {
            for (int i = 0; i < 2000; ++i) {
                store.append(line("w" + std::to_string(w)));
            }
        });
    }
    for (int i = 0; i < 200; ++i) {
        EXPECT_LE(store.recent().size(), capacity);
    }
    // Clearing the vector joins the writers, so no append runs during the last snapshot. By then 4
    // * 2000 = 8000 lines have passed through 64 places, so the store must be exactly full.
    writers.clear();
    const auto recent = store.recent();
    EXPECT_EQ(recent.size(), capacity);
    for (const auto& record : recent) {
        ASSERT_TRUE(record.message.has_value());
        // Messages run from "w0" to "w3", so a length other than 2 means a damaged line.
        EXPECT_EQ(record.message->size(), 2u);
    }
}

}  // namespace
