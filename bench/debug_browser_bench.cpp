// The database browser's read against the typed read it stands on: readAny()
// of 10,000 and 100,000 installation rows into dictionaries against the
// facade's typed read of the same rows into records (goal: at most 1.3x).
//
// On a shared machine single runs vary by 10% or more; compare medians of
// interleaved repetitions:
//   debug_browser_bench --benchmark_repetitions=12 --benchmark_enable_random_interleaving=true

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "VeloraCloud/database/AnyRows.hpp"
#include "VeloraCloud/database/VelDatabase.hpp"
#include "VeloraCloud/models/Installation.hpp"
#include "SeededInstallations.hpp"

namespace {

using VelUserCore::Installation;

void BM_TypedFacadeRead(benchmark::State& state) {
    const auto rows = static_cast<int>(state.range(0));
    vcbench::seededInstallations(rows);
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
    vcbench::seededInstallations(rows);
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
