// The database browser's read against the typed read it stands on: readAny()
// of 10,000 and 100,000 installation rows into dictionaries against the
// facade's typed read of the same rows into records (goal: at most 1.3x).
//
// On a shared machine single runs vary by 10% or more; compare medians of
// interleaved repetitions:
//   debug_browser_bench --benchmark_repetitions=12 --benchmark_enable_random_interleaving=true

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "PowerSync/PowerSyncDatabase.hpp"
#include "VeloraCloud/database/AnyRows.hpp"
#include "VeloraCloud/database/UserDatabaseAccessing.hpp"
#include "VeloraCloud/database/VelDatabase.hpp"
#include "VeloraCloud/models/Installation.hpp"
#include "support/FixedUserDatabase.hpp"

namespace {

using VelUserCore::Installation;

// A user database file in a scratch folder holding `rows` installations,
// served through the accessor slot while it is in use.
class SeededDatabase {
public:
    explicit SeededDatabase(int rows) {
        std::string pattern = (std::filesystem::temp_directory_path() / "vc-debugbench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        dir_ = pattern;
        database_ = std::make_shared<powersync::PowerSyncDatabase>(powersync::Schema{{Installation::table()}},
                                                                   (dir_ / "user.sqlite").string());
        use();
        std::vector<Installation> records;
        const auto created = foundation::Date::fromMicrosecondsSince1970(1'700'000'000'000'000);
        for (int i = 0; i < rows; ++i) {
            Installation record;
            record.id = "installation-" + std::to_string(i);
            record.createdAt = created + foundation::Date::Duration(i);
            record.velUserId = "user-" + std::to_string(i % 97);
            record.appVersion = "4.2." + std::to_string(i % 10);
            record.appleAppID = 1'234'567'890 + i;
            record.appleATTConsent = "authorized";
            record.appleIDFV = "IDFV-" + std::to_string(i);
            record.oneSignalID = "os-" + std::to_string(i);
            record.firebaseAppInstanceID = "fb-" + std::to_string(i);
            records.push_back(std::move(record));
        }
        vc::VelDatabase::shared().localUpsert(records);
    }
    ~SeededDatabase() {
        InjectedValues::userDatabaseAccessing().resetForTesting();
        database_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    void use() { InjectedValues::userDatabaseAccessing().set(std::make_shared<vctest::FixedUserDatabase>(database_)); }

private:
    std::filesystem::path dir_;
    std::shared_ptr<powersync::PowerSyncDatabase> database_;
};

// One seeded database per row count, each made once and kept for the run,
// and put into the slot for the benchmark that asks for it.
SeededDatabase& seeded(int rows) {
    static auto& databases = *new std::map<int, std::unique_ptr<SeededDatabase>>();
    auto& database = databases[rows];
    if (!database) {
        database = std::make_unique<SeededDatabase>(rows);
    }
    database->use();
    return *database;
}

void BM_TypedFacadeRead(benchmark::State& state) {
    const auto rows = static_cast<int>(state.range(0));
    seeded(rows);
    for (auto _ : state) {
        auto records = vc::VelDatabase::shared().read<Installation>(velmodels::ReadMode::local);
        if (records.size() != static_cast<std::size_t>(rows)) state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(records);
    }
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_TypedFacadeRead)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_ReadAnyIntoDictionaries(benchmark::State& state) {
    const auto rows = static_cast<int>(state.range(0));
    seeded(rows);
    const auto& type = vc::storableTypeDescriptor<Installation>();
    for (auto _ : state) {
        auto read = type.readAny();
        if (read.size() != static_cast<std::size_t>(rows)) state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(read);
    }
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_ReadAnyIntoDictionaries)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
