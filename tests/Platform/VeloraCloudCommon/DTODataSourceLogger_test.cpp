/*
 * Exercises the in-memory logger through its publishers: the log calls put entries in, and
 * subscribers receive the whole list of warnings or infos, or a bare signal for an entry of any
 * kind. Sinks run during the subscribing or logging call, so the tests read their captured locals
 * straight afterwards. Most tests own their logger; the last one works on the shared slot behind
 * InjectedValues and has to reset it.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Combine/AnyCancellable.hpp"
#include "VeloraCloudCommon/InMemoryDTODataSourceLogger.hpp"

namespace {

using vccommon::DTODataSourceLoggedWarning;
using vccommon::InMemoryDTODataSourceLogger;

// Reduces entries to their texts, so that lists compare without ids, timestamps and source
// positions.
std::vector<std::string> messages(const std::vector<DTODataSourceLoggedWarning>& warnings) {
    std::vector<std::string> texts;
    for (const auto& warning : warnings) {
        texts.push_back(warning.message);
    }
    return texts;
}

TEST(InMemoryDTODataSourceLogger, ASubscriberGetsTheWholeCurrentListThenEveryLaterOne) {
    const auto at = foundation::Date::fromMicrosecondsSince1970(1'700'000'000'000'000);
    // The fixed clock makes the timestamp predictable, and 1000 entries of room keep trimming out
    // of this test.
    InMemoryDTODataSourceLogger logger(1000, [at] { return at; });
    logger.logWarning("first", "details");
    std::vector<std::vector<std::string>> received;
    auto subscription = logger.loggedWarnings().sink(
        [&](const std::vector<DTODataSourceLoggedWarning>& list) { received.push_back(messages(list)); });
    logger.logWarning("second", "more");

    // Two deliveries are expected: the list of one on subscribing, then the full list of two
    // rather than the new entry alone.
    EXPECT_EQ(received, (std::vector<std::vector<std::string>>{{"first"}, {"first", "second"}}));
    std::vector<DTODataSourceLoggedWarning> latest;
    auto again = logger.loggedWarnings().sink([&](const auto& list) { latest = list; });
    ASSERT_EQ(latest.size(), 2u);
    EXPECT_EQ(latest[1].details, "more");
    EXPECT_EQ(latest[1].timestamp, at);
    // The logger records the calling function and file although the test passes neither.
    // GoogleTest compiles a test's body as a method called TestBody, hence the name searched for.
    EXPECT_NE(latest[1].function.find("TestBody"), std::string::npos) << latest[1].function;
    EXPECT_TRUE(latest[1].file.ends_with("DTODataSourceLogger_test.cpp")) << latest[1].file;
    EXPECT_NE(latest[0].id, latest[1].id);
}

TEST(InMemoryDTODataSourceLogger, KeepsTheNewestEntriesOfEachKindUpToItsCapacity) {
    InMemoryDTODataSourceLogger logger(2);
    for (const char* message : {"a", "b", "c"}) {
        logger.logWarning(message, "");
    }
    // The info entry counts against its own list. If the kinds shared the capacity of 2, it would
    // push out "b" as "c" pushed out "a".
    logger.logInfo("i", std::string("text"));
    std::vector<DTODataSourceLoggedWarning> warnings;
    std::size_t infos = 0;
    auto a = logger.loggedWarnings().sink([&](const auto& list) { warnings = list; });
    auto b = logger.loggedInfos().sink([&](const auto& list) { infos = list.size(); });
    EXPECT_EQ(messages(warnings), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(infos, 1u);
}

TEST(InMemoryDTODataSourceLogger, SignalsOnceForEveryEntryOfAnyKind) {
    InMemoryDTODataSourceLogger logger;
    int signals = 0;
    auto subscription = logger.didLog().sink([&] { ++signals; });
    // One call for each of the four kinds. The total of 4 also shows that subscribing gives no
    // signal of its own.
    logger.logError(std::make_exception_ptr(std::runtime_error("x")));
    logger.logWarning("w", "");
    logger.logInfo("i", vccommon::DTODataSourceLogChange{"old", "new"});
    logger.logAPIResponse("id", "name", "{}", "Widget", "/widgets");
    EXPECT_EQ(signals, 4);
}

// Each list a subscriber sees is longer than the one before: lists logged
// from many threads reach it in the order they were made, none lost.
TEST(InMemoryDTODataSourceLogger, ListsFromManyThreadsArriveInTheOrderTheyWereMade) {
    constexpr int kThreads = 8;
    constexpr int kPerThread = 50;
    InMemoryDTODataSourceLogger logger;
    std::mutex mutex;
    std::vector<std::size_t> sizes;
    auto subscription = logger.loggedWarnings().sink([&](const auto& list) {
        // The sink can run on any of the logging threads, so the vector needs its own lock.
        std::lock_guard lock(mutex);
        sizes.push_back(list.size());
    });
    {
        // Leaving this scope destroys the jthreads, which joins them, so all logging has ended
        // before the sizes are checked.
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&logger, t] {
                for (int i = 0; i < kPerThread; ++i) {
                    logger.logWarning("w" + std::to_string(t) + "-" + std::to_string(i), "");
                }
            });
        }
    }
    std::lock_guard lock(mutex);
    // 8 * 50 = 400 warnings plus the empty list sent on subscribing make 401 deliveries. The list
    // at index i must hold i entries, so a lost, repeated or swapped delivery fails below. This
    // needs a default capacity of at least 400.
    ASSERT_EQ(sizes.size(), static_cast<std::size_t>(kThreads * kPerThread + 1));
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        EXPECT_EQ(sizes[i], i);
    }
}

TEST(InMemoryDTODataSourceLogger, AResolverCanBeSetAndReplaced) {
    InMemoryDTODataSourceLogger logger;
    EXPECT_FALSE(logger.localDTOResolver());
    logger.setLocalDTOResolver([](const auto&, const auto&, const auto&, const auto&) { return nullptr; });
    EXPECT_TRUE(logger.localDTOResolver());
    // An empty function takes the resolver away again.
    logger.setLocalDTOResolver({});
    EXPECT_FALSE(logger.localDTOResolver());
}

TEST(DTODataSourceLoggerSlot, StartsEmptyAndHoldsTheHostsLogger) {
    EXPECT_EQ(InjectedValues::dtoDataSourceLogger().get(), nullptr);
    auto logger = std::make_shared<InMemoryDTODataSourceLogger>();
    InjectedValues::dtoDataSourceLogger().set(logger);
    EXPECT_EQ(InjectedValues::dtoDataSourceLogger().get(), logger);
    // The slot outlives this test. The first expectation above holds only if nothing has left a
    // logger in it.
    InjectedValues::dtoDataSourceLogger().resetForTesting();
}

}  // namespace
