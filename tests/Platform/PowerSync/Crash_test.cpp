/*
 * A forked child commits rows, opens another transaction and reports through a pipe that it is
 * ready; the parent then kills it and opens the same file. The parent opens its database only
 * after the child has been reaped, so no connection crosses the fork and none of the child's locks
 * remain. The committed rows must be there, the uncommitted ones gone and the file intact.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "DatabaseFixture.hpp"

using namespace powersync;
using namespace pstest;

namespace {

constexpr int kCommittedTransactions = 3;
constexpr int kRowsPerTransaction = 100;
constexpr int kUncommittedRows = 5000;

// Runs in the forked child: commits some transactions, then dies inside an
// open one. A tiny page cache makes the open transaction spill its pages into
// the write-ahead log before the kill, which is the case recovery must undo.
[[noreturn]] void writeThenHang(const std::string& path, int reportFd) {
    try {
        PowerSyncDatabase db(sampleSchema(), path, nullptr, {"PRAGMA cache_size=10"});
        for (int t = 0; t < kCommittedTransactions; ++t) {
            db.writeTransaction([&](ConnectionContext& tx) {
                for (int i = 0; i < kRowsPerTransaction; ++i) {
                    tx.execute("INSERT INTO items (id, name) VALUES (?, ?)",
                               {"c-" + std::to_string(t) + "-" + std::to_string(i), std::string(200, 'c')});
                }
            });
        }
        db.writeTransaction([&](ConnectionContext& tx) {
            for (int i = 0; i < kUncommittedRows; ++i) {
                tx.execute("INSERT INTO items (id, name) VALUES (?, ?)", {"u-" + std::to_string(i), std::string(200, 'u')});
            }
            char ready = 'U';
            // Sent with the transaction still open, so the kill cannot come before the uncommitted
            // rows are written. The _exit calls end the child without running the test framework's
            // cleanup inherited from the parent.
            if (write(reportFd, &ready, 1) != 1) _exit(3);
            // pause() returns after a handled signal, so the loop keeps the transaction from ever
            // reaching its commit.
            for (;;) pause();
        });
    } catch (...) {
        _exit(2);
    }
    _exit(4);
}

}  // namespace

TEST(CrashTest, KilledMidTransactionKeepsCommittedRowsOnlyAndAHealthyFile) {
    vctest::TempDir dir;
    const std::string path = (dir / "crash.sqlite").string();
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        writeThenHang(path, fds[1]);
    }
    // With the parent's copy of the write end closed, read() returns 0 if the child dies early
    // instead of blocking forever.
    close(fds[1]);
    char ready = 0;
    ASSERT_EQ(read(fds[0], &ready, 1), 1) << "the child died before its open transaction";
    close(fds[0]);
    EXPECT_GT(std::filesystem::file_size(path + "-wal"), 0u);
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);

    PowerSyncDatabase db(sampleSchema(), path, nullptr);
    auto count = [&](const std::string& pattern) {
        return db.get("SELECT count(*) FROM items WHERE id LIKE ?", {pattern},
                      [](const SqlCursor& c) { return c.getInt64(0); });
    };
    // 3 transactions of 100 rows each give 300.
    EXPECT_EQ(count("c-%"), kCommittedTransactions * kRowsPerTransaction);
    EXPECT_EQ(count("u-%"), 0);
    EXPECT_EQ(db.get("PRAGMA integrity_check", [](const SqlCursor& c) { return c.getString(0); }), "ok");
}
