// The database facade against raw SQLite on the same work: a bulk upsert of
// 10,000 installation records against inserting the same rows in one raw
// transaction, a local read of 10,000 rows into records against raw stepping
// into structs, and the time from a write through the facade to the watcher
// that sees it (goal: the watch throttle plus 2 ms).
//
// On a shared machine single runs vary by 10% or more; compare medians of
// interleaved repetitions:
//   database_bench --benchmark_repetitions=8 --benchmark_enable_random_interleaving=true

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Foundation/Date.hpp"
#include "PowerSync/PowerSyncDatabase.hpp"
#include "VeloraCloud/database/RowDates.hpp"
#include "VeloraCloud/database/UserDatabaseAccessing.hpp"
#include "VeloraCloud/database/VelDatabase.hpp"
#include "VeloraCloud/models/Installation.hpp"

namespace {

using namespace std::chrono_literals;
using VelUserCore::Installation;

constexpr int kRows = 10'000;
constexpr auto kThrottle = 30ms;

class ScratchDir {
public:
    ScratchDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vc-dbbench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

class FixedAccessor : public vc::UserDatabaseAccessing {
public:
    explicit FixedAccessor(std::shared_ptr<powersync::PowerSyncDatabase> database) : database_(std::move(database)) {}
    std::shared_ptr<powersync::PowerSyncDatabase> userDatabase() override { return database_; }
    void clear(bool) override {}

private:
    std::shared_ptr<powersync::PowerSyncDatabase> database_;
};

// The facade's user database: a file with the installation table, served
// through the accessor slot.
struct FacadeDatabase {
    ScratchDir dir;
    std::string path = dir.file("user.sqlite");
    std::shared_ptr<powersync::PowerSyncDatabase> db;

    FacadeDatabase() {
        powersync::DatabaseOptions options;
        options.watchThrottle = kThrottle;
        db = std::make_shared<powersync::PowerSyncDatabase>(powersync::Schema{{Installation::table()}}, path, nullptr,
                                                            std::vector<std::string>{}, options);
        InjectedValues::userDatabaseAccessing().set(std::make_shared<FixedAccessor>(db));
    }
    ~FacadeDatabase() { InjectedValues::userDatabaseAccessing().resetForTesting(); }
};

const foundation::Date kCreated = foundation::Date::fromMicrosecondsSince1970(1'700'000'000'000'000);

Installation installation(int i) {
    Installation record;
    record.id = "installation-" + std::to_string(i);
    record.createdAt = kCreated + foundation::Date::Duration(i);
    record.velUserId = "user-" + std::to_string(i % 97);
    record.appVersion = "4.2." + std::to_string(i % 10);
    record.appleAppID = 1'234'567'890 + i;
    record.appleATTConsent = "authorized";
    record.appleIDFV = "IDFV-" + std::to_string(i);
    record.oneSignalID = "os-" + std::to_string(i);
    record.firebaseAppInstanceID = "fb-" + std::to_string(i);
    return record;
}

std::vector<Installation> installations() {
    std::vector<Installation> records;
    for (int i = 0; i < kRows; ++i) records.push_back(installation(i));
    return records;
}

void check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) throw std::runtime_error(sqlite3_errmsg(db));
}

// A raw connection on the same file, set up as the database sets up its write connection.
sqlite3* openRaw(const std::string& path) {
    sqlite3* db = nullptr;
    check(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr), db);
    check(sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr), db);
    return db;
}

const char* kRawInsert =
    "INSERT INTO installation (id, created_at, vel_user_id, app_version, apple_app_id, apple_att_consent, "
    "apple_idfv, onesignal_id, firebase_app_instance_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)";

void bindText(sqlite3_stmt* statement, int index, const std::string& text) {
    sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

void bindText(sqlite3_stmt* statement, int index, const std::optional<std::string>& text) {
    if (text) {
        sqlite3_bind_text(statement, index, text->data(), static_cast<int>(text->size()), SQLITE_STATIC);
    } else {
        sqlite3_bind_null(statement, index);
    }
}

void BM_VelDatabaseBulkUpsert(benchmark::State& state) {
    FacadeDatabase facade;
    const auto records = installations();
    for (auto _ : state) {
        vc::VelDatabase::shared().localUpsert(records);
        state.PauseTiming();
        facade.db->execute("DELETE FROM installation");
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_RawSqliteInsert(benchmark::State& state) {
    FacadeDatabase facade;
    const auto records = installations();
    sqlite3* db = openRaw(facade.path);
    sqlite3_stmt* insert = nullptr;
    check(sqlite3_prepare_v2(db, kRawInsert, -1, &insert, nullptr), db);
    for (auto _ : state) {
        check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db);
        for (const Installation& row : records) {
            // Every writer of this row format turns the date into its text.
            const std::string createdAt = vc::formatRowDate(*row.createdAt);
            bindText(insert, 1, row.id);
            bindText(insert, 2, createdAt);
            bindText(insert, 3, row.velUserId);
            bindText(insert, 4, row.appVersion);
            sqlite3_bind_int64(insert, 5, *row.appleAppID);
            bindText(insert, 6, row.appleATTConsent);
            bindText(insert, 7, row.appleIDFV);
            bindText(insert, 8, row.oneSignalID);
            bindText(insert, 9, row.firebaseAppInstanceID);
            check(sqlite3_step(insert), db);
            sqlite3_reset(insert);
        }
        check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
        state.PauseTiming();
        check(sqlite3_exec(db, "DELETE FROM installation", nullptr, nullptr, nullptr), db);
        state.ResumeTiming();
    }
    sqlite3_finalize(insert);
    sqlite3_close_v2(db);
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_VelDatabaseLocalRead(benchmark::State& state) {
    FacadeDatabase facade;
    vc::VelDatabase::shared().localUpsert(installations());
    for (auto _ : state) {
        auto records = vc::VelDatabase::shared().read<Installation>(velmodels::ReadMode::local);
        if (records.size() != kRows) state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(records);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_RawSqliteReadIntoStructs(benchmark::State& state) {
    FacadeDatabase facade;
    vc::VelDatabase::shared().localUpsert(installations());
    sqlite3* db = openRaw(facade.path);
    sqlite3_stmt* select = nullptr;
    check(sqlite3_prepare_v2(db, "SELECT * FROM installation", -1, &select, nullptr), db);
    auto text = [&](int column) -> std::optional<std::string> {
        if (sqlite3_column_type(select, column) == SQLITE_NULL) return std::nullopt;
        return std::string(reinterpret_cast<const char*>(sqlite3_column_text(select, column)),
                           static_cast<std::size_t>(sqlite3_column_bytes(select, column)));
    };
    // The struct keeps every text column (dates as their text) and the one integer.
    struct Row {
        std::string id;
        std::vector<std::optional<std::string>> texts;
        std::optional<std::int64_t> appleAppID;
    };
    int idColumn = -1;
    int appIdColumn = -1;
    std::vector<int> textColumns;
    for (int column = 0; column < sqlite3_column_count(select); ++column) {
        const std::string name = sqlite3_column_name(select, column);
        if (name == "id") {
            idColumn = column;
        } else if (name == "apple_app_id") {
            appIdColumn = column;
        } else {
            textColumns.push_back(column);
        }
    }
    for (auto _ : state) {
        std::vector<Row> rows;
        while (sqlite3_step(select) == SQLITE_ROW) {
            Row row;
            row.id = *text(idColumn);
            if (sqlite3_column_type(select, appIdColumn) != SQLITE_NULL) {
                row.appleAppID = sqlite3_column_int64(select, appIdColumn);
            }
            row.texts.reserve(textColumns.size());
            for (int column : textColumns) {
                row.texts.push_back(text(column));
            }
            rows.push_back(std::move(row));
        }
        sqlite3_reset(select);
        if (rows.size() != kRows) state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(rows);
    }
    sqlite3_finalize(select);
    sqlite3_close_v2(db);
    state.SetItemsProcessed(state.iterations() * kRows);
}

// Each iteration upserts one new record through the facade and waits for the
// watcher to receive it; the time counted runs from the upsert's return to
// the watcher's callback.
void BM_WriteToWatcher(benchmark::State& state) {
    FacadeDatabase facade;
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
    std::size_t written = 0;
    for (bool live = false; !live && written < 100;) {
        vc::VelDatabase::shared().localUpsert(installation(static_cast<int>(written++)));
        std::unique_lock lock(mutex);
        live = delivered.wait_for(lock, 200ms, [&] { return seenRows == written; });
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
BENCHMARK(BM_RawSqliteInsert)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_VelDatabaseLocalRead)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_RawSqliteReadIntoStructs)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_WriteToWatcher)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(60);

BENCHMARK_MAIN();
