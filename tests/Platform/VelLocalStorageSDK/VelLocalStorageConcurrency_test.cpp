#include "VelLocalStorageSDK/VelLocalStorage.hpp"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Foundation/UserDefaults.hpp"
#include "support/TempDir.hpp"

namespace {

using vellocalstorage::VelLocalStorage;

// Writers and readers share one store and one key; every read must yield a
// whole value that some writer wrote (or none before the first write), and no
// operation may throw. Bounded: 4 writers and 4 readers, 25 operations each.
TEST(VelLocalStorageConcurrencyTest, ConcurrentReadsAndWritesSeeWholeValues) {
    vctest::ScopedFileRoots roots;
    foundation::UserDefaults::resetStoresForTesting();
    VelLocalStorage store("key", "iv", {"ConcurrentSuite"}, {});
    constexpr int kThreads = 4;
    constexpr int kOperations = 25;
    std::atomic<int> failures{0};
    std::atomic<int> foreignValues{0};

    std::vector<std::thread> threads;
    for (int writer = 0; writer < kThreads; ++writer) {
        threads.emplace_back([&, writer] {
            for (int i = 0; i < kOperations; ++i) {
                try {
                    // A copy per write shares the key material with the original.
                    VelLocalStorage copy = store;
                    copy.set("writer-" + std::to_string(writer) + "-" + std::to_string(i), "shared");
                    copy.set(i, "own-" + std::to_string(writer));
                } catch (...) {
                    ++failures;
                }
            }
        });
    }
    for (int reader = 0; reader < kThreads; ++reader) {
        threads.emplace_back([&] {
            for (int i = 0; i < kOperations; ++i) {
                try {
                    auto value = store.object<std::string>("shared");
                    if (value && value->rfind("writer-", 0) != 0) {
                        ++foreignValues;
                    }
                    if (i % 10 == 0) {
                        store.removeObject("shared");
                    }
                } catch (...) {
                    ++failures;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }

    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(foreignValues.load(), 0);
    for (int writer = 0; writer < kThreads; ++writer) {
        EXPECT_EQ(store.object<int>("own-" + std::to_string(writer)), kOperations - 1);
    }
    foundation::UserDefaults::resetStoresForTesting();
}

}  // namespace
