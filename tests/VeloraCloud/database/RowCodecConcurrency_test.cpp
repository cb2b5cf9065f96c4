/*
 * Lets eight threads make the first read of one record type together and checks that its template
 * is decoded a single time.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

#include "PowerSync/PowerSyncDatabase.hpp"
#include "VeloraCloud/database/RowCodec.hpp"
#include "CodecModels.hpp"
#include "support/TempDir.hpp"

namespace {

// Uses tag 2, while RowCodec_test.cpp uses tag 1, so the counters stay apart even in one program.
TEST(RowCodecGateTest, ConcurrentFirstReadsOfATypeCheckItOnce) {
    using Type = CodecModels::Gated<2>;
    using Gate = CodecModels::Gate<2>;
    vctest::TempDir dir;
    powersync::DatabaseOptions options;
    options.readConnections = 4;
    powersync::PowerSyncDatabase db(powersync::Schema{}, (dir / "gate.sqlite").string(), nullptr, {}, options);
    constexpr int kThreads = 8;
    std::latch start(kThreads);
    std::atomic<int> rowsRead{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&] {
            // Holds each thread until all eight are here. Otherwise an early one could finish the
            // decoding before the rest begin, and nothing would overlap.
            start.arrive_and_wait();
            rowsRead += static_cast<int>(db.getAll("SELECT 'g' AS id", vc::RowDecoder<Type>{}).size());
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(rowsRead, kThreads);
    EXPECT_EQ(Gate::templateDecodes, 1);
}

}  // namespace
