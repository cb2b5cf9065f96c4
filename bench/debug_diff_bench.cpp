// The debug screens' line diff on the inputs that matter: two large JSON
// documents that differ a little, texts that share nothing, and texts that
// share their lines in a different order. Besides the time, each benchmark
// reports the peak heap the diff takes above what was in use before it.

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>
#include <string>

#include "VeloraCloud/debug/JSONPrettifier.hpp"
#include "VeloraCloud/debug/LineDiff.hpp"

namespace {

std::atomic<long long> inUse{0};
std::atomic<long long> peak{0};

void noteAllocated(void* p) {
    if (p != nullptr) {
        const long long now = inUse.fetch_add(static_cast<long long>(malloc_usable_size(p))) +
                              static_cast<long long>(malloc_usable_size(p));
        long long seen = peak.load();
        while (now > seen && !peak.compare_exchange_weak(seen, now)) {
        }
    }
}

}  // namespace

// The replacement pair below allocates with malloc and frees with free;
// GCC takes the free inside operator delete for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    noteAllocated(p);
    return p;
}

void operator delete(void* p) noexcept {
    if (p != nullptr) {
        inUse.fetch_sub(static_cast<long long>(malloc_usable_size(p)));
        std::free(p);
    }
}

void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

// A pretty-printed document of `lines` lines: records of five lines each.
std::string jsonDocument(int records, int changeEvery) {
    std::string text = "[";
    for (int i = 0; i < records; ++i) {
        const bool changed = changeEvery > 0 && i % changeEvery == 0;
        text += i == 0 ? "" : ",";
        text += "{\"id\":\"record-" + std::to_string(i) + "\",\"name\":\"" + (changed ? "changed " : "item ") +
                std::to_string(i) + "\",\"count\":" + std::to_string(i * 7) + "}";
    }
    return vc::prettifiedJSON(text + "]");
}

std::string numberedLines(const std::string& prefix, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += prefix + std::to_string(i) + "\n";
    }
    return text;
}

std::string shuffledLines(unsigned seed, int count, int kinds) {
    std::mt19937 random(seed);
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += "line " + std::to_string(random() % static_cast<unsigned>(kinds)) + "\n";
    }
    return text;
}

void runDiff(benchmark::State& state, const std::string& oldText, const std::string& newText) {
    long long peakAbove = 0;
    std::size_t lines = 0;
    for (auto _ : state) {
        const long long before = inUse.load();
        peak.store(before);
        auto diff = vc::diffLines(oldText, newText);
        lines = diff.size();
        benchmark::DoNotOptimize(diff);
        peakAbove = std::max(peakAbove, peak.load() - before);
    }
    state.counters["diff_lines"] = static_cast<double>(lines);
    state.counters["peak_MB"] = static_cast<double>(peakAbove) / (1024.0 * 1024.0);
}

// 4,000 records of five lines: 20,001 lines; every 20th record changes one
// line, so 1% of the lines differ.
void BM_Diff_Json20000Lines_OnePercentChanged(benchmark::State& state) {
    static const std::string oldText = jsonDocument(4000, 0);
    static const std::string newText = jsonDocument(4000, 20);
    runDiff(state, oldText, newText);
}
BENCHMARK(BM_Diff_Json20000Lines_OnePercentChanged)->Unit(benchmark::kMillisecond);

void BM_Diff_5000Lines_SharingNothing(benchmark::State& state) {
    static const std::string oldText = numberedLines("old ", 5000);
    static const std::string newText = numberedLines("new ", 5000);
    runDiff(state, oldText, newText);
}
BENCHMARK(BM_Diff_5000Lines_SharingNothing)->Unit(benchmark::kMillisecond);

// Every line occurs on both sides, in another order: the search itself has
// to cover a long distance.
void BM_Diff_5000Lines_SameLinesReordered(benchmark::State& state) {
    static const std::string oldText = shuffledLines(1, 5000, 50);
    static const std::string newText = shuffledLines(2, 5000, 50);
    runDiff(state, oldText, newText);
}
BENCHMARK(BM_Diff_5000Lines_SameLinesReordered)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
