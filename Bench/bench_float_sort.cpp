// Sorting a column of 10,000,000 random floats ascending. Arg 0: one core
// (std::sort); 1: SMPSortableSNEArray on the pool of all cores. Items are floats.
#include "Source/Data/MultiProcessing/MPTaskController.h"
#include "Source/Data/TSNE/SMPSortableSNEArray.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

// Compares a single-threaded sort with a pooled one on identical input. SortBenchValues makes the
// random column once from a fixed seed, and BM_FloatSort copies it afresh for each iteration
// before sorting the copy. The global gMPTaskController points at the benchmark's own pool during
// the run and is put back afterwards.
constexpr SInt32 kSortBenchCount = 10000000;

const std::vector<float>& SortBenchValues()
{
    static const std::vector<float> values = [] {
        std::mt19937 rng(11);
        std::uniform_real_distribution<float> uni(-1.0e4f, 1.0e4f);
        std::vector<float> v(kSortBenchCount);
        for (float& x : v) x = uni(rng);
        return v;
    }();
    return values;
}

void BM_FloatSort(benchmark::State& state)
{
    static MPTaskController pool(true);
    const std::vector<float>& values = SortBenchValues();
    const bool useThePool = state.range(0) != 0;
    MPTaskController* saved = gMPTaskController;
    gMPTaskController = &pool;
    SMPSortableSNEArray array;
    array.ExpandTo(kSortBenchCount);
    array[kSortBenchCount - 1] = 0.0f;
    std::vector<float> copy;
    // Both branches sort in place, so each iteration must start from the unsorted values; without
    // the copy, later iterations would time already sorted data. The copy is timed in both.
    for (auto _ : state) {
        if (useThePool) {
            std::copy(values.begin(), values.end(), array.GetData());
            array.SortAll(true);
        } else {
            copy = values;
            std::sort(copy.begin(), copy.end());
        }
        benchmark::ClobberMemory();
    }
    gMPTaskController = saved;
    state.SetItemsProcessed(state.iterations() * kSortBenchCount);
}
// Wall time is needed because CPU time of the calling thread would miss work done on pool threads.
BENCHMARK(BM_FloatSort)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
