// The automatic gate tool's hover: the pointer reaches a new bin of the
// 256 x 256 grid, and the region is grown from it, dilated, traced, smoothed
// and mapped onto a 512 x 512 pane. The grid holds 1,000,000 events of two
// overlapping clusters, counted and smoothed once. Each iteration takes the
// next bin of a walk across both clusters and their thin edges, so every
// iteration is a new bin (area: the mean region size in bins).
#include "Platform/Toolbox/MacMemory.h"
#include "Source/Analysis/GraphWindow/GatingLayerSupport/FAutoGateMaker.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

constexpr SInt32 kGrid = FAutoGateMaker::kGridSize;
constexpr SInt32 kBenchEvents = 1'000'000;

float* CountTwoClusters()
{
    auto* grid = reinterpret_cast<float*>(NewPtrClear(Size(sizeof(float) * kGrid * kGrid)));
    std::mt19937 random(23);
    std::normal_distribution<double> a(75, 10), b(160, 22);
    for (SInt32 i = 0; i < kBenchEvents; ++i) {
        auto& d = i % 3 == 0 ? b : a;
        const SInt32 c = std::clamp<SInt32>(SInt32(d(random)), 0, kGrid - 1);
        const SInt32 r = std::clamp<SInt32>(SInt32(d(random) * 0.9), 0, kGrid - 1);
        grid[c + r * kGrid] += 1.0f;
    }
    return grid;
}

FAutoGateMaker& Maker()
{
    static FAutoGateMaker maker(CountTwoClusters(), kBenchEvents, true);
    return maker;
}

void BM_AutoGateHover(benchmark::State& state)
{
    FAutoGateMaker& maker = Maker();
    // A diagonal walk from the grid's corner through both clusters.
    std::vector<std::pair<SInt32, SInt32>> walk;
    for (SInt32 k = 20; k < 236; ++k) walk.emplace_back(k, SInt32(k * 0.9));
    size_t at = 0;
    double area = 0;
    for (auto _ : state) {
        const auto [c, r] = walk[at];
        at = (at + 1) % walk.size();
        PolyHandle poly = maker.HoverOutline(c, r, 512, 512);
        area += maker.RegionArea();
        benchmark::DoNotOptimize(poly);
        if (poly != nullptr) KillPoly(poly);
    }
    state.counters["area"] = area / double(state.iterations());
}
BENCHMARK(BM_AutoGateHover)->Unit(benchmark::kMicrosecond);

// The widening drag: one step of the mouse restores the press's region,
// dilates or erodes it and outlines it again.
void BM_AutoGateDragStep(benchmark::State& state)
{
    FAutoGateMaker& maker = Maker();
    PolyHandle first = maker.HoverOutline(75, 67, 512, 512);
    if (first != nullptr) KillPoly(first);
    maker.BeginDrag();
    SInt16 v = 300;
    for (auto _ : state) {
        v = v <= 280 ? 320 : SInt16(v - 1);
        PolyHandle poly = maker.DragOutline(300, v, 512, 512);
        benchmark::DoNotOptimize(poly);
        if (poly != nullptr) KillPoly(poly);
    }
}
BENCHMARK(BM_AutoGateDragStep)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
