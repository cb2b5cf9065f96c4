/*
 * Runs the session and device identifier recorders from several threads at once over temporary
 * file roots. Threads only collect what they saw; the assertions run on the main thread after the
 * joins, when nothing else touches the results. Both tests reset the UserDefaults stores at the
 * start and at the end.
 */
#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Foundation/UserDefaults.hpp"
#include "VeloraCloudCore/DeviceIDRecorder.hpp"
#include "VeloraCloudCore/SessionRecorder.hpp"
#include "support/TempDir.hpp"

namespace {

using vccore::DeviceIDRecorder;
using vccore::SessionRecorder;
using vccore::VCSession;

// Readers only ever see a session some writer wrote (or none before the first
// write, or after a clear). Bounded: 3 writers and 3 readers, 20 operations each.
TEST(CoreConcurrencyTest, SessionReadsAndWritesFromManyThreadsStayWhole) {
    vctest::ScopedFileRoots roots;
    foundation::UserDefaults::resetStoresForTesting();
    const SessionRecorder recorder;
    std::atomic<int> torn{0};
    std::vector<std::thread> threads;
    for (int writer = 0; writer < 3; ++writer) {
        // The writer number is captured by value because the loop goes on changing it while the
        // thread runs. The references stay valid since the threads are joined before the test
        // returns.
        threads.emplace_back([&, writer] {
            for (int i = 0; i < 20; ++i) {
                const auto tag = std::to_string(writer) + "-" + std::to_string(i);
                // Both tokens carry the same tag, so a mixed pair can be told apart. Round 10
                // clears the session instead, which lets readers meet an empty store too.
                recorder.setValue(i == 10 ? std::nullopt : std::optional(VCSession{"access-" + tag, "refresh-" + tag}));
            }
        });
    }
    for (int reader = 0; reader < 3; ++reader) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20; ++i) {
                if (auto session = recorder.getValue()) {
                    // Cuts off "access-" (7 characters) and "refresh-" (8). For writer 2, round 4,
                    // both sides leave "2-4"; a difference means that the halves came from two
                    // writes.
                    if (session->accessToken.substr(7) != session->refreshToken.substr(8)) {
                        ++torn;
                    }
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(torn.load(), 0);
    foundation::UserDefaults::resetStoresForTesting();
}

TEST(CoreConcurrencyTest, ConcurrentCreatingReadsAgreeOnOneDeviceIdentifier) {
    vctest::ScopedFileRoots roots;
    foundation::UserDefaults::resetStoresForTesting();
    DeviceIDRecorder recorder;
    constexpr int kThreads = 8;
    // Sized up front so that the threads fill separate elements and the vector never reallocates
    // under them.
    std::vector<std::optional<foundation::UUID>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] { seen[i] = recorder.getValue(0, true); });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    std::set<foundation::UUID> distinct;
    for (const auto& identifier : seen) {
        ASSERT_TRUE(identifier.has_value());
        distinct.insert(*identifier);
    }
    // One distinct value means that the racing creators all returned the same identifier, not one
    // each.
    EXPECT_EQ(distinct.size(), 1u);
    foundation::UserDefaults::resetStoresForTesting();
}

}  // namespace
