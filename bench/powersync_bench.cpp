// The sync database against raw SQLite on the same work: a 100,000-row insert
// in one write transaction, a 100,000-row read into structs, and the time
// from a commit to the watch callback that reports it.
//
// On a shared machine single runs vary by 10% or more; compare medians of
// interleaved repetitions:
//   powersync_bench --benchmark_repetitions=12 --benchmark_enable_random_interleaving=true

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchSupport.hpp"
#include "PowerSync/PowerSyncDatabase.hpp"

namespace {

using namespace std::chrono_literals;

constexpr int kRows = 100'000;

// Mirrors one row of items: id is a plain string because the column is NOT NULL, while the other
// three can hold NULL and are optional.
struct Item {
    std::string id;
    std::optional<std::string> name;
    std::optional<std::int64_t> count;
    std::optional<double> price;
};

// Lists three columns although the inserts also fill id, which is not declared here.
powersync::Schema itemSchema() {
    using powersync::Column;
    return {{powersync::Table{.name = "items",
                              .columns = {Column::text("name"), Column::integer("count"), Column::real("price")}}}};
}

std::string rowId(int i) { return "item-" + std::to_string(i); }

// Each insert round starts from an empty table, built the same way for both.
const char* kCreate =
    "CREATE TABLE IF NOT EXISTS items (\"id\" TEXT PRIMARY KEY NOT NULL, \"name\" TEXT, \"count\" INTEGER, \"price\" REAL)";
// Both insert benchmarks run this same text, so the values must be given in the order id, name,
// count, price.
const char* kInsert = "INSERT INTO items (id, name, count, price) VALUES (?, ?, ?, ?)";
// Both readers fetch columns by position, 0 for id up to 3 for price, so reordering this list
// means changing both.
const char* kSelect = "SELECT id, name, count, price FROM items";

// A raw connection on the file with the items table.
sqlite3* openRaw(const std::string& path) {
    // The caller owns the connection and has to close it. On a file that already has the table,
    // kCreate changes nothing and the rows stay.
    sqlite3* db = bench::openRaw(path);
    bench::exec(db, kCreate);
    return db;
}

void BM_InsertThroughExecute(benchmark::State& state) {
    bench::ScratchDir dir;
    powersync::PowerSyncDatabase db(itemSchema(), dir.file("insert.sqlite"));
    for (auto _ : state) {
        // One transaction spans all kRows inserts, so the timed part includes a single commit
        // rather than one per row.
        db.writeTransaction([&](powersync::ConnectionContext& tx) {
            for (int i = 0; i < kRows; ++i) {
                tx.execute(kInsert, {rowId(i), "name", static_cast<std::int64_t>(i), i * 0.5});
            }
        });
        // The rebuild stays outside the measurement. It is needed because the next round inserts
        // item-0 onwards again, which would collide with the primary key if the old rows remained.
        state.PauseTiming();
        db.execute("DROP TABLE items");
        db.execute(kCreate);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_InsertRawSqlite(benchmark::State& state) {
    bench::ScratchDir dir;
    sqlite3* db = openRaw(dir.file("insert-raw.sqlite"));
    sqlite3_stmt* insert = nullptr;
    // Prepared once, outside the timing. The statement survives the table being dropped and
    // recreated each round because SQLite re-prepares a v2 statement when it finds the schema
    // changed.
    bench::check(sqlite3_prepare_v2(db, kInsert, -1, &insert, nullptr), db);
    for (auto _ : state) {
        bench::check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db);
        for (int i = 0; i < kRows; ++i) {
            std::string id = rowId(i);
            std::string name = "name";
            // SQLITE_STATIC makes SQLite keep the pointer instead of copying, so id and name must
            // live until the step below. The next pass binds new strings before it steps again.
            sqlite3_bind_text(insert, 1, id.data(), static_cast<int>(id.size()), SQLITE_STATIC);
            sqlite3_bind_text(insert, 2, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
            sqlite3_bind_int64(insert, 3, i);
            sqlite3_bind_double(insert, 4, i * 0.5);
            bench::check(sqlite3_step(insert), db);
            // A stepped statement must be reset before it accepts new bindings. After the last row
            // this also leaves no statement active that would block DROP TABLE.
            sqlite3_reset(insert);
        }
        bench::check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
        state.PauseTiming();
        bench::check(sqlite3_exec(db, "DROP TABLE items", nullptr, nullptr, nullptr), db);
        bench::check(sqlite3_exec(db, kCreate, nullptr, nullptr, nullptr), db);
        state.ResumeTiming();
    }
    sqlite3_finalize(insert);
    sqlite3_close_v2(db);
    state.SetItemsProcessed(state.iterations() * kRows);
}

// Members are built in order, since path needs dir and db needs path, and are destroyed in
// reverse, so the database goes before its folder.
struct FilledDatabase {
    bench::ScratchDir dir;
    std::string path = dir.file("read.sqlite");
    powersync::PowerSyncDatabase db{itemSchema(), path};

    FilledDatabase() {
        db.writeTransaction([&](powersync::ConnectionContext& tx) {
            for (int i = 0; i < kRows; ++i) {
                // Rows 0, 10, 20 and so on get a NULL name, 10,000 of the 100,000, so the readers
                // also take the NULL path.
                powersync::SqlValue name = i % 10 == 0 ? powersync::SqlValue() : powersync::SqlValue("name");
                tx.execute(kInsert, {rowId(i), name, static_cast<std::int64_t>(i), i * 0.5});
            }
        });
    }
};

void BM_GetAllIntoStructs(benchmark::State& state) {
    FilledDatabase filled;
    for (auto _ : state) {
        auto items = filled.db.getAll(kSelect, [](const powersync::SqlCursor& c) {
            return Item{c.getString(0), c.getStringOptional(1), c.getIntOptional(2), c.getDoubleOptional(3)};
        });
        if (items.size() != kRows) state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(items);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_GetAllRawSqlite(benchmark::State& state) {
    FilledDatabase filled;
    // A second connection to the same file, opened after the filling transaction has finished, so
    // it sees all rows.
    sqlite3* db = openRaw(filled.path);
    sqlite3_stmt* select = nullptr;
    bench::check(sqlite3_prepare_v2(db, kSelect, -1, &select, nullptr), db);
    auto text = [&](int column) { return bench::columnText(select, column); };
    for (auto _ : state) {
        std::vector<Item> items;
        while (sqlite3_step(select) == SQLITE_ROW) {
            Item item;
            item.id = *text(0);
            item.name = text(1);
            // SQLite returns 0 when a NULL is read as a number, so the type is checked first to
            // keep NULL apart from a stored 0.
            if (sqlite3_column_type(select, 2) != SQLITE_NULL) item.count = sqlite3_column_int64(select, 2);
            if (sqlite3_column_type(select, 3) != SQLITE_NULL) item.price = sqlite3_column_double(select, 3);
            items.push_back(std::move(item));
        }
        // Rewinds the statement so that the next iteration reads from the first row again.
        sqlite3_reset(select);
        if (items.size() != kRows) state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(items);
    }
    sqlite3_finalize(select);
    sqlite3_close_v2(db);
    state.SetItemsProcessed(state.iterations() * kRows);
}

// Each iteration commits one row and waits for the watch to report it; the
// time counted runs from the commit's return to the callback.
void BM_CommitToWatchCallback(benchmark::State& state) {
    bench::ScratchDir dir;
    powersync::DatabaseOptions options;
    options.watchThrottle = 30ms;
    powersync::PowerSyncDatabase db(itemSchema(), dir.file("watch.sqlite"), nullptr, {}, options);
    std::mutex mutex;
    std::condition_variable delivered;
    // No count can be -1, so this value means that nothing has been delivered yet.
    std::int64_t seenCount = -1;
    std::chrono::steady_clock::time_point seenAt;
    auto watch = db.watch("SELECT count(*) FROM items", {}, [](const powersync::SqlCursor& c) { return c.getInt64(0); },
                          [&](std::vector<std::int64_t> rows) {
                              // Taken before locking, so time spent waiting for the mutex does not
                              // count as latency.
                              auto now = std::chrono::steady_clock::now();
                              std::lock_guard lock(mutex);
                              seenCount = rows.at(0);
                              seenAt = now;
                              delivered.notify_all();
                          });
    {
        std::unique_lock lock(mutex);
        // Waits for the report of the empty table, so that the first insert is measured as a
        // change and not mixed up with the initial result.
        delivered.wait(lock, [&] { return seenCount == 0; });
    }
    std::vector<double> latencies;
    std::int64_t rows = 0;
    for (auto _ : state) {
        db.execute("INSERT INTO items (id) VALUES (?)", {rowId(static_cast<int>(rows))});
        auto committed = std::chrono::steady_clock::now();
        ++rows;
        std::unique_lock lock(mutex);
        // Rows go in one at a time, so the count identifies the commit: after the third insert
        // only a delivery of 3 ends the wait, and a late 2 does not.
        if (!delivered.wait_for(lock, 2s, [&] { return seenCount == rows; })) {
            state.SkipWithError("no watch callback");
            break;
        }
        double seconds = std::chrono::duration<double>(seenAt - committed).count();
        latencies.push_back(seconds);
        state.SetIterationTime(seconds);
    }
    if (!latencies.empty()) {
        std::sort(latencies.begin(), latencies.end());
        // With all 60 samples this takes index 30 of the sorted list, the upper of the two middle
        // values, and converts seconds to milliseconds.
        state.counters["median_ms"] = latencies[latencies.size() / 2] * 1000.0;
        state.counters["throttle_ms"] = 30;
    }
}

}  // namespace

BENCHMARK(BM_InsertThroughExecute)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_InsertRawSqlite)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_GetAllIntoStructs)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_GetAllRawSqlite)->Unit(benchmark::kMillisecond)->MinTime(1.0);
// Manual time makes the library report the values passed to SetIterationTime instead of the whole
// loop body, which includes the insert. The fixed count sets the number of latency samples per
// run.
BENCHMARK(BM_CommitToWatchCallback)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(60);

BENCHMARK_MAIN();
