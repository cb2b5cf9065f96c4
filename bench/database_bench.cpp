// The database facade against raw SQLite doing the same work, at 10,000 and
// 100,000 installation rows:
// - the bulk upsert against a raw transaction that deletes the listed ids and
//   inserts the rows, as the upsert does; once into a table without the
//   listed rows and once over rows already stored. The raw side runs twice:
//   with the same statements as ours (up to 999 parameters each: many ids per
//   delete, many rows per insert, temp_store=MEMORY), which is what our
//   overhead is measured against, and with one-row statements. The batch
//   size changes from one iteration to the next, so that neither side runs
//   one cached statement over and over.
// - the local read into records against raw stepping into structs of the
//   same fields, both parsing the dates, both making room for as many
//   records as the read before gave.
// - the time from a write through the facade to the watcher that sees it, on
//   a table of 0, 1,000 and 10,000 rows (goal: the watch throttle plus 2 ms).
// The upserts and reads report the process's peak memory during one call
// (peak_MB) and how much of it the call added (peak_added_MB); the probes run
// outside the timed region.
//
// On a shared machine single runs vary by 10% or more; compare medians of
// interleaved repetitions:
//   database_bench --benchmark_repetitions=12 --benchmark_enable_random_interleaving=true

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchSupport.hpp"
#include "Foundation/Date.hpp"
#include "PowerSync/PowerSyncDatabase.hpp"
#include "VeloraCloud/database/RowDates.hpp"
#include "VeloraCloud/database/UserDatabaseAccessing.hpp"
#include "VeloraCloud/database/VelDatabase.hpp"
#include "VeloraCloud/models/Installation.hpp"
#include "support/FixedUserDatabase.hpp"

namespace {

using namespace std::chrono_literals;
using VelUserCore::Installation;

constexpr int kRows = 10'000;
constexpr int kManyRows = 100'000;
constexpr auto kThrottle = 30ms;

// The facade's user database: a file with the installation table, served
// through the accessor slot.
struct FacadeDatabase {
    bench::ScratchDir dir;
    std::string path = dir.file("user.sqlite");
    std::shared_ptr<powersync::PowerSyncDatabase> db;

    FacadeDatabase() {
        powersync::DatabaseOptions options;
        options.watchThrottle = kThrottle;
        db = std::make_shared<powersync::PowerSyncDatabase>(powersync::Schema{{Installation::table()}}, path, nullptr,
                                                            std::vector<std::string>{}, options);
        InjectedValues::userDatabaseAccessing().set(std::make_shared<vctest::FixedUserDatabase>(db));
    }
    ~FacadeDatabase() { InjectedValues::userDatabaseAccessing().resetForTesting(); }
};

const foundation::Date kCreated = foundation::Date::fromMicrosecondsSince1970(1'700'000'000'000'000);

// `generation` changes two of the values, so that an upsert over stored rows
// writes something new.
Installation installation(int i, int generation = 0) {
    Installation record;
    record.id = "installation-" + std::to_string(i);
    record.createdAt = kCreated + foundation::Date::Duration(i);
    record.velUserId = "user-" + std::to_string(i % 97);
    record.appVersion = "4.2." + std::to_string((i + generation) % 10);
    record.appleAppID = 1'234'567'890 + i;
    record.appleATTConsent = "authorized";
    record.appleIDFV = "IDFV-" + std::to_string(i);
    record.oneSignalID = "os-" + std::to_string(i) + "-" + std::to_string(generation);
    record.firebaseAppInstanceID = "fb-" + std::to_string(i);
    return record;
}

std::vector<Installation> installations(int count, int generation = 0) {
    std::vector<Installation> records;
    for (int i = 0; i < count; ++i) records.push_back(installation(i, generation));
    return records;
}

// From the full size down by up to 1% in eleven steps, one per iteration.
int batchSize(int rows, std::int64_t iteration) { return rows - static_cast<int>(iteration % 11) * (rows / 1000); }

enum class Path { insert, update };

// One timed upsert per iteration of `rows` or a little fewer records; the
// table holds none of them (insert) or all of them (update) beforehand.
template <class Upsert>
void runUpserts(benchmark::State& state, int rows, Path path, FacadeDatabase& facade, Upsert&& upsert) {
    if (path == Path::update) vc::VelDatabase::shared().localUpsert(installations(rows));
    bench::PeakMemory memory;
    std::int64_t iteration = 0;
    std::int64_t items = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const int size = batchSize(rows, iteration);
        const auto records = installations(size, static_cast<int>(++iteration));
        memory.start();
        state.ResumeTiming();
        upsert(records);
        state.PauseTiming();
        memory.stop();
        items += size;
        if (path == Path::insert) facade.db->execute("DELETE FROM installation");
        state.ResumeTiming();
    }
    state.SetItemsProcessed(items);
    state.counters["peak_added_MB"] = memory.addedMB();
    state.counters["peak_MB"] = memory.peakMB();
}

void velUpsert(benchmark::State& state, int rows, Path path) {
    FacadeDatabase facade;
    runUpserts(state, rows, path, facade,
               [](const std::vector<Installation>& records) { vc::VelDatabase::shared().localUpsert(records); });
}

const char* kRawDelete = "DELETE FROM installation WHERE id = ?";
const char* kRawInsert =
    "INSERT INTO installation (id, created_at, vel_user_id, app_version, apple_app_id, apple_att_consent, "
    "apple_idfv, onesignal_id, firebase_app_instance_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)";

// What the upsert does, by hand: in one transaction, delete every listed id,
// then insert every record.
void rawUpsert(benchmark::State& state, int rows, Path path) {
    FacadeDatabase facade;
    sqlite3* db = bench::openRaw(facade.path);
    sqlite3_stmt* remove = nullptr;
    sqlite3_stmt* insert = nullptr;
    bench::check(sqlite3_prepare_v2(db, kRawDelete, -1, &remove, nullptr), db);
    bench::check(sqlite3_prepare_v2(db, kRawInsert, -1, &insert, nullptr), db);
    runUpserts(state, rows, path, facade, [&](const std::vector<Installation>& records) {
        bench::exec(db, "BEGIN IMMEDIATE");
        for (const Installation& row : records) {
            bench::bindText(remove, 1, row.id);
            bench::check(sqlite3_step(remove), db);
            sqlite3_reset(remove);
        }
        for (const Installation& row : records) {
            // Every writer of this row format turns the date into its text.
            const std::string createdAt = vc::formatRowDate(*row.createdAt);
            bench::bindText(insert, 1, row.id);
            bench::bindText(insert, 2, createdAt);
            bench::bindText(insert, 3, row.velUserId);
            bench::bindText(insert, 4, row.appVersion);
            sqlite3_bind_int64(insert, 5, *row.appleAppID);
            bench::bindText(insert, 6, row.appleATTConsent);
            bench::bindText(insert, 7, row.appleIDFV);
            bench::bindText(insert, 8, row.oneSignalID);
            bench::bindText(insert, 9, row.firebaseAppInstanceID);
            bench::check(sqlite3_step(insert), db);
            sqlite3_reset(insert);
        }
        bench::exec(db, "COMMIT");
    });
    sqlite3_finalize(remove);
    sqlite3_finalize(insert);
    sqlite3_close_v2(db);
}

constexpr int kInstallationColumns = 9;
constexpr int kStatementParameters = 999;
constexpr int kIdsPerDelete = kStatementParameters;
constexpr int kRowsPerInsert = kStatementParameters / kInstallationColumns;

std::string placeholders(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += i == 0 ? "?" : ", ?";
    return text;
}

std::string manyDeleteSql(int ids) { return "DELETE FROM installation WHERE id IN (" + placeholders(ids) + ")"; }

std::string manyInsertSql(int rows) {
    std::string sql =
        "INSERT INTO installation (id, created_at, vel_user_id, app_version, apple_app_id, apple_att_consent, "
        "apple_idfv, onesignal_id, firebase_app_instance_id) VALUES ";
    const std::string row = "(" + placeholders(kInstallationColumns) + ")";
    for (int i = 0; i < rows; ++i) sql += (i == 0 ? "" : ", ") + row;
    return sql;
}

sqlite3_stmt* prepare(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    bench::check(sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &statement, nullptr), db);
    return statement;
}

// Runs `statement` over `records` in full groups of `perStatement`, then the
// rest through a statement prepared for its size; `bind` binds one record
// from parameter `first` on, keeping any text it makes until the step.
template <class Bind>
void runGroups(sqlite3* db, sqlite3_stmt* statement, int perStatement, const std::vector<Installation>& records,
               std::string (*restSql)(int), Bind&& bind) {
    const int count = static_cast<int>(records.size());
    const int full = count / perStatement * perStatement;
    auto runOne = [&](sqlite3_stmt* target, int first, int rows) {
        for (int i = 0; i < rows; ++i) bind(target, i, records[static_cast<std::size_t>(first + i)]);
        bench::check(sqlite3_step(target), db);
        sqlite3_reset(target);
    };
    for (int first = 0; first < full; first += perStatement) runOne(statement, first, perStatement);
    if (full < count) {
        sqlite3_stmt* rest = prepare(db, restSql(count - full));
        runOne(rest, full, count - full);
        sqlite3_finalize(rest);
    }
}

// What the upsert does, by hand, with the statements it uses: in one
// transaction, delete the listed ids 999 at a time, then insert the records
// as many whole rows at a time as 999 parameters hold.
void rawBatchedUpsert(benchmark::State& state, int rows, Path path) {
    FacadeDatabase facade;
    sqlite3* db = bench::openRaw(facade.path);
    bench::exec(db, "PRAGMA temp_store=MEMORY");
    sqlite3_stmt* remove = prepare(db, manyDeleteSql(kIdsPerDelete));
    sqlite3_stmt* insert = prepare(db, manyInsertSql(kRowsPerInsert));
    std::vector<std::string> createdAt(kRowsPerInsert);
    runUpserts(state, rows, path, facade, [&](const std::vector<Installation>& records) {
        bench::exec(db, "BEGIN IMMEDIATE");
        runGroups(db, remove, kIdsPerDelete, records, manyDeleteSql,
                  [](sqlite3_stmt* target, int i, const Installation& row) { bench::bindText(target, i + 1, row.id); });
        runGroups(db, insert, kRowsPerInsert, records, manyInsertSql,
                  [&](sqlite3_stmt* target, int i, const Installation& row) {
                      // Every writer of this row format turns the date into its text.
                      createdAt[static_cast<std::size_t>(i)] = vc::formatRowDate(*row.createdAt);
                      const int first = i * kInstallationColumns;
                      bench::bindText(target, first + 1, row.id);
                      bench::bindText(target, first + 2, createdAt[static_cast<std::size_t>(i)]);
                      bench::bindText(target, first + 3, row.velUserId);
                      bench::bindText(target, first + 4, row.appVersion);
                      sqlite3_bind_int64(target, first + 5, *row.appleAppID);
                      bench::bindText(target, first + 6, row.appleATTConsent);
                      bench::bindText(target, first + 7, row.appleIDFV);
                      bench::bindText(target, first + 8, row.oneSignalID);
                      bench::bindText(target, first + 9, row.firebaseAppInstanceID);
                  });
        bench::exec(db, "COMMIT");
    });
    sqlite3_finalize(remove);
    sqlite3_finalize(insert);
    sqlite3_close_v2(db);
}

void BM_VelDatabaseBulkUpsert(benchmark::State& state) { velUpsert(state, kRows, Path::insert); }
void BM_RawSqliteBatchedInsert(benchmark::State& state) { rawBatchedUpsert(state, kRows, Path::insert); }
void BM_RawSqliteBatchedUpsertStored(benchmark::State& state) { rawBatchedUpsert(state, kRows, Path::update); }
void BM_RawSqliteBatchedInsert100k(benchmark::State& state) { rawBatchedUpsert(state, kManyRows, Path::insert); }
void BM_RawSqliteBatchedUpsertStored100k(benchmark::State& state) {
    rawBatchedUpsert(state, kManyRows, Path::update);
}
void BM_RawSqliteInsert(benchmark::State& state) { rawUpsert(state, kRows, Path::insert); }
void BM_VelDatabaseBulkUpsertStored(benchmark::State& state) { velUpsert(state, kRows, Path::update); }
void BM_RawSqliteUpsertStored(benchmark::State& state) { rawUpsert(state, kRows, Path::update); }
void BM_VelDatabaseBulkUpsert100k(benchmark::State& state) { velUpsert(state, kManyRows, Path::insert); }
void BM_RawSqliteInsert100k(benchmark::State& state) { rawUpsert(state, kManyRows, Path::insert); }
void BM_VelDatabaseBulkUpsertStored100k(benchmark::State& state) { velUpsert(state, kManyRows, Path::update); }
void BM_RawSqliteUpsertStored100k(benchmark::State& state) { rawUpsert(state, kManyRows, Path::update); }

// The reads of both sides stay functions of their own, so that callgrind can
// count their instructions alone:
//   valgrind --tool=callgrind --toggle-collect='*readThroughFacade*' --toggle-collect='*readRaw*'
//     database_bench --benchmark_filter='LocalRead/|ReadIntoStructs/'
[[gnu::noinline]] std::vector<Installation> readThroughFacade() {
    return vc::VelDatabase::shared().read<Installation>(velmodels::ReadMode::local);
}

void velRead(benchmark::State& state, int rows) {
    FacadeDatabase facade;
    vc::VelDatabase::shared().localUpsert(installations(rows));
    bench::PeakMemory memory;
    for (auto _ : state) {
        state.PauseTiming();
        memory.start();
        state.ResumeTiming();
        auto records = readThroughFacade();
        state.PauseTiming();
        memory.stop();
        if (records.size() != static_cast<std::size_t>(rows)) state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(records);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * rows);
    state.counters["peak_added_MB"] = memory.addedMB();
    state.counters["peak_MB"] = memory.peakMB();
}

// The fields of an installation record, filled by hand.
struct RawInstallation {
    std::string id;
    std::optional<foundation::Date> createdAt;
    std::optional<std::string> velUserId;
    std::optional<std::string> appVersion;
    std::optional<std::int64_t> appleAppID;
    std::optional<std::string> appleDeviceTokenAPNS;
    std::optional<std::string> appleATTConsent;
    std::optional<std::string> appleIDFV;
    std::optional<std::string> adjustID;
    std::optional<std::string> oneSignalID;
    std::optional<std::string> oneSignalUserID;
    std::optional<std::string> firebaseAppInstanceID;
    std::optional<std::string> amplitudeId;
    std::optional<std::string> onesignalSubscriptionId;
};

[[gnu::noinline]] std::vector<RawInstallation> readRaw(sqlite3_stmt* select, std::size_t expectedRows) {
    // Where each field's column is, found once per run of the statement.
    auto column = [&](const char* name) {
        for (int i = 0; i < sqlite3_column_count(select); ++i) {
            if (std::string(sqlite3_column_name(select, i)) == name) return i;
        }
        throw std::runtime_error(std::string("no column ") + name);
    };
    const int id = column("id"), createdAt = column("created_at"), velUserId = column("vel_user_id"),
              appVersion = column("app_version"), appleAppID = column("apple_app_id"),
              apns = column("apple_device_token_apns"), att = column("apple_att_consent"),
              idfv = column("apple_idfv"), adjust = column("adjust_id"), oneSignal = column("onesignal_id"),
              oneSignalUser = column("onesignal_user_id"), firebase = column("firebase_app_instance_id"),
              amplitude = column("amplitude_id"), subscription = column("onesignal_subscription_id");
    std::vector<RawInstallation> records;
    records.reserve(expectedRows);
    while (sqlite3_step(select) == SQLITE_ROW) {
        RawInstallation row;
        row.id = *bench::columnText(select, id);
        if (auto text = bench::columnText(select, createdAt)) {
            row.createdAt = vc::parseRowDate(*text);
            if (!row.createdAt) throw std::runtime_error("Invalid date format: " + *text);
        }
        row.velUserId = bench::columnText(select, velUserId);
        row.appVersion = bench::columnText(select, appVersion);
        if (sqlite3_column_type(select, appleAppID) == SQLITE_INTEGER) {
            row.appleAppID = sqlite3_column_int64(select, appleAppID);
        }
        row.appleDeviceTokenAPNS = bench::columnText(select, apns);
        row.appleATTConsent = bench::columnText(select, att);
        row.appleIDFV = bench::columnText(select, idfv);
        row.adjustID = bench::columnText(select, adjust);
        row.oneSignalID = bench::columnText(select, oneSignal);
        row.oneSignalUserID = bench::columnText(select, oneSignalUser);
        row.firebaseAppInstanceID = bench::columnText(select, firebase);
        row.amplitudeId = bench::columnText(select, amplitude);
        row.onesignalSubscriptionId = bench::columnText(select, subscription);
        records.push_back(std::move(row));
    }
    sqlite3_reset(select);
    return records;
}

void rawRead(benchmark::State& state, int rows) {
    FacadeDatabase facade;
    vc::VelDatabase::shared().localUpsert(installations(rows));
    sqlite3* db = bench::openRaw(facade.path);
    sqlite3_stmt* select = nullptr;
    bench::check(sqlite3_prepare_v2(db, "SELECT * FROM installation", -1, &select, nullptr), db);
    bench::PeakMemory memory;
    std::size_t lastRowCount = 0;
    for (auto _ : state) {
        state.PauseTiming();
        memory.start();
        state.ResumeTiming();
        auto records = readRaw(select, lastRowCount);
        state.PauseTiming();
        memory.stop();
        lastRowCount = records.size();
        if (records.size() != static_cast<std::size_t>(rows)) state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(records);
        state.ResumeTiming();
    }
    sqlite3_finalize(select);
    sqlite3_close_v2(db);
    state.SetItemsProcessed(state.iterations() * rows);
    state.counters["peak_added_MB"] = memory.addedMB();
    state.counters["peak_MB"] = memory.peakMB();
}

void BM_VelDatabaseLocalRead(benchmark::State& state) { velRead(state, kRows); }
void BM_RawSqliteReadIntoStructs(benchmark::State& state) { rawRead(state, kRows); }
void BM_VelDatabaseLocalRead100k(benchmark::State& state) { velRead(state, kManyRows); }
void BM_RawSqliteReadIntoStructs100k(benchmark::State& state) { rawRead(state, kManyRows); }

// The table starts with state.range(0) rows. Each iteration upserts one new
// record through the facade and waits for the watcher to receive it; the
// time counted runs from the upsert's return to the watcher's callback.
void BM_WriteToWatcher(benchmark::State& state) {
    FacadeDatabase facade;
    const auto stored = static_cast<std::size_t>(state.range(0));
    if (stored > 0) vc::VelDatabase::shared().localUpsert(installations(static_cast<int>(stored)));
    std::mutex mutex;
    std::condition_variable delivered;
    std::size_t seenRows = 0;
    std::chrono::steady_clock::time_point seenAt;
    auto sink = vc::VelDatabase::shared().watch<Installation>().sink([&](const std::vector<Installation>& rows) {
        auto now = std::chrono::steady_clock::now();
        std::lock_guard lock(mutex);
        seenRows = rows.size();
        seenAt = now;
        delivered.notify_all();
    });
    // The watch starts on the pool; write until it reports something.
    std::size_t written = stored;
    for (bool live = false; !live && written < stored + 100;) {
        vc::VelDatabase::shared().localUpsert(installation(static_cast<int>(written++)));
        std::unique_lock lock(mutex);
        live = delivered.wait_for(lock, 500ms, [&] { return seenRows == written; });
    }
    std::vector<double> latencies;
    for (auto _ : state) {
        vc::VelDatabase::shared().localUpsert(installation(static_cast<int>(written++)));
        auto committed = std::chrono::steady_clock::now();
        std::unique_lock lock(mutex);
        if (!delivered.wait_for(lock, 2s, [&] { return seenRows == written; })) {
            state.SkipWithError("no watch callback");
            break;
        }
        double seconds = std::chrono::duration<double>(seenAt - committed).count();
        latencies.push_back(seconds);
        state.SetIterationTime(seconds);
    }
    if (!latencies.empty()) {
        std::sort(latencies.begin(), latencies.end());
        state.counters["median_ms"] = latencies[latencies.size() / 2] * 1000.0;
        state.counters["max_ms"] = latencies.back() * 1000.0;
        state.counters["throttle_ms"] = static_cast<double>(kThrottle.count());
    }
}

}  // namespace

BENCHMARK(BM_VelDatabaseBulkUpsert)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_RawSqliteBatchedInsert)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_RawSqliteInsert)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_VelDatabaseBulkUpsertStored)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_RawSqliteBatchedUpsertStored)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_RawSqliteUpsertStored)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_VelDatabaseBulkUpsert100k)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_RawSqliteBatchedInsert100k)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_RawSqliteInsert100k)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_VelDatabaseBulkUpsertStored100k)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_RawSqliteBatchedUpsertStored100k)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_RawSqliteUpsertStored100k)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_VelDatabaseLocalRead)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_RawSqliteReadIntoStructs)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_VelDatabaseLocalRead100k)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_RawSqliteReadIntoStructs100k)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_WriteToWatcher)->Arg(0)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(60);

BENCHMARK_MAIN();
