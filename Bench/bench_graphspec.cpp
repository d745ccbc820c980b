// The transformed position of events on a region gate's graph: 10,000,000
// events of two parameters, each value brought to 0..1 by its axis (linear,
// logarithmic over 4.5 decades, or a biexponential table of 4096 channels)
// and then placed by GraphSpec::GetScaledTransValue under a non-orthogonal
// vector transformation. One thread: the figure is values per second per
// core.
#include "Bench/AppBenchMain.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Documents/Workspace/FWorkspace.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

// One pass reads two values per event, so Values() holds 20,000,000 floats, and the largest index,
// 2 * i + 1, still fits in SInt32.
constexpr SInt32 kEvents = 10'000'000;
constexpr double kTop = 262144;

enum Axis { kLinear = 0, kLog = 1, kBiexponential = 2 };

// Built once, on the first call, from a fixed seed, so the three axis runs read the same numbers.
// The two parameters of event i lie side by side at 2i and 2i + 1.
const std::vector<float>& Values()
{
    static const std::vector<float> values = [] {
        std::mt19937 random(7);
        std::lognormal_distribution<float> positive(6, 2);
        std::normal_distribution<float> negative(0, 200);
        std::vector<float> v(size_t(kEvents) * 2);
        // Every fifth value comes from the distribution centred on 0, so about a tenth of all
        // values are negative. The top is clamped to kTop, the bottom is not.
        for (size_t i = 0; i < v.size(); ++i)
            v[i] = std::min(float(kTop), i % 5 == 0 ? negative(random) : positive(random));
        return v;
    }();
    return values;
}

// The biexponential table's values at channels 0..4096.
const std::vector<double>& BiexponentialTable()
{
    // The table is copied out because the workspace it is read from is destroyed when the lambda
    // returns. Channels 0 to 4096 make 4097 entries.
    static const std::vector<double> table = [] {
        FWorkspace workspace;
        SString name("bench");
        const SInt32 index = FSample::CreateDefaultTransformation(&workspace, 4096, float(kTop), 0, -100, 4.5f, 1, name);
        double* values = nullptr;
        SInt32 stride = 0;
        workspace.GetLookupTable(4096, index, values, stride);
        return std::vector<double>(values, values + 4097);
    }();
    return table;
}

// Results can fall below 0. On the log axis kTop gives 1, about 8.3 gives 0, and anything up to 1
// is raised to 1 and gives about -0.2.
inline float Unit(Axis axis, float x, const std::vector<double>& table)
{
    switch (axis) {
    case kLinear: return float(x / kTop);
    case kLog: return float(std::log10(std::max(x, 1.0f)) / 4.5 - (std::log10(kTop) - 4.5) / 4.5);
    default: {
        // Counts the entries not above x, which needs an ascending table: 1024 such entries give
        // 1024 / 4096 = 0.25.
        const auto at = std::upper_bound(table.begin(), table.end(), double(x));
        return float(double(at - table.begin()) / 4096.0);
    }
    }
}

void BM_GetScaledTransValue(benchmark::State& state)
{
    const Axis axis = Axis(state.range(0));
    // Both are fetched before the loop so that building them is not timed.
    const std::vector<float>& values = Values();
    const std::vector<double>& table = BiexponentialTable();
    const ParameterTransformation vectors[2] = {{0.8f, 0.2f, 0.3f}, {0.1f, 0.9f, 0.2f}};
    for (auto _ : state) {
        double sum = 0;
        for (SInt32 i = 0; i < kEvents; ++i) {
            // The axis conversion runs inside the timed loop, so its cost is part of the reported
            // rate.
            const float unit[2] = {Unit(axis, values[size_t(2 * i)], table), Unit(axis, values[size_t(2 * i + 1)], table)};
            float x, y;
            GraphSpec::GetScaledTransValue(unit, 2, 0.25f, 0.05f, 0.95f, 0, 1, vectors, x, y);
            // Summing both outputs keeps the compiler from dropping the calls.
            sum += x + y;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["values/s"] =
        benchmark::Counter(double(state.iterations()) * kEvents * 2, benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_GetScaledTransValue)
    ->Arg(kLinear)
    ->Arg(kLog)
    ->Arg(kBiexponential)
    ->ArgName("axis")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv) { return RunWorkspaceBenchmarks(argc, argv); }
