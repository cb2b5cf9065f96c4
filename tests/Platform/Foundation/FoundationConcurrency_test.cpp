/*
 * Puts UserDefaults and NotificationCenter under load from several threads. The first test has
 * many writers share one store and then reads the result back from disk. The others check that
 * removing an observer waits for its running callback, and that adding, posting and removing at
 * once neither loses a delivery nor leaves an observer behind. Barriers and atomic flags line the
 * threads up so that the operations really overlap.
 */
#include <atomic>
#include <barrier>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Foundation/NotificationCenter.hpp"
#include "Foundation/UserDefaults.hpp"
#include "support/TempDir.hpp"

namespace {

using foundation::Notification;
using foundation::NotificationCenter;
using foundation::UserDefaults;

TEST(UserDefaultsConcurrencyTest, ConcurrentWritersLoseNothingOnDisk) {
    vctest::ScopedFileRoots roots;
    constexpr int kThreads = 8;
    constexpr int kKeysPerThread = 25;
    std::barrier start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Each thread has its own object, but the shared name leads them all to the same
            // store.
            UserDefaults defaults("concurrent");
            start.arrive_and_wait();
            for (int k = 0; k < kKeysPerThread; ++k) {
                const std::string key = "t" + std::to_string(t) + "k" + std::to_string(k);
                defaults.set(k, key);
                EXPECT_EQ(defaults.integerValue(key), k);
                // All threads write this one key, so it is contended, while the numbered keys
                // belong to one thread each.
                defaults.set(t * 1000 + k, "last");
                (void)defaults.dictionaryRepresentation();
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // Drops the stores held in memory, so the object created next has to load what reached the
    // disk.
    UserDefaults::resetStoresForTesting();
    const auto values = UserDefaults("concurrent").dictionaryRepresentation();
    // 8 threads with 25 keys each, plus the shared key "last", make 201 entries.
    EXPECT_EQ(values.size(), static_cast<std::size_t>(kThreads * kKeysPerThread + 1));
    for (int t = 0; t < kThreads; ++t) {
        for (int k = 0; k < kKeysPerThread; ++k) {
            // The fallback -1 is never written under these keys, so a lost key fails the
            // comparison.
            EXPECT_EQ(values.value("t" + std::to_string(t) + "k" + std::to_string(k), -1), k);
        }
    }
    UserDefaults::resetStoresForTesting();
}

TEST(NotificationCenterConcurrencyTest, RemovalWaitsForACallbackRunningOnAnotherThread) {
    NotificationCenter center;
    // Stamps in the order events happened: the removal must end after the callback.
    std::atomic<int> clock{0};
    std::atomic<int> callbackEnd{-1};
    std::atomic<int> removeEnd{-1};
    std::atomic<bool> inCallback{false};
    std::atomic<bool> release{false};

    auto observation = center.addObserver("n", [&](const Notification&) {
        inCallback = true;
        // Keeps the callback running until the remover thread has been started.
        while (!release) {
            std::this_thread::yield();
        }
        callbackEnd = clock++;
    });
    std::thread poster([&] { center.post("n"); });
    // Without this wait the removal could come before the post, and the callback would never run.
    while (!inCallback) {
        std::this_thread::yield();
    }
    std::thread remover([&] {
        observation.remove();
        removeEnd = clock++;
    });
    release = true;
    // Both threads must finish before the stamps are read; the callback should then hold 0 and the
    // removal 1.
    remover.join();
    poster.join();
    EXPECT_LT(callbackEnd.load(), removeEnd.load());
}

TEST(NotificationCenterConcurrencyTest, PostsAddsAndRemovalsFromManyThreads) {
    NotificationCenter center;
    constexpr int kThreads = 6;
    constexpr int kRounds = 200;
    // Atomic because callbacks run on all posting threads. A thread may also reach observers added
    // by others, so 6 threads with 200 rounds give 1200 deliveries as a lower bound, not an exact
    // count.
    std::atomic<int> delivered{0};
    std::barrier start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            start.arrive_and_wait();
            for (int i = 0; i < kRounds; ++i) {
                auto observation = center.addObserver("n", [&](const Notification&) { ++delivered; });
                center.post("n");
                // Even rounds remove the observer explicitly; odd rounds leave that to the
                // destructor at the end of the round, so both ways are exercised.
                if (i % 2 == 0) {
                    observation.remove();
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // Each post reaches at least the observer its own thread added just before.
    EXPECT_GE(delivered.load(), kThreads * kRounds);
    // A plain int is enough here, since the worker threads have been joined and only this thread
    // posts.
    int afterwards = 0;
    auto last = center.addObserver("n", [&](const Notification&) { ++afterwards; });
    center.post("n");
    EXPECT_EQ(afterwards, 1) << "every earlier observation was dropped";
}

}  // namespace
