// Quadrant statistics once the mouse has rested, on a population of
// 1,000,000 events: BM_QuadStatsRebuild the first answer for a pane (the
// 256 x 256 histogram, its ordered bins and marginals built, then the four
// shares); BM_QuadStatsNewCentre the answer for a new centre on the same
// pane (the shares alone).
#include "Bench/AppBenchMain.h"
#include "Bench/GraphBenchSupport.h"
#include "Source/UI/GraphWindow/GatingLayerSupport/GatePane.h"
#include "Source/UI/GraphWindow/GatingLayerSupport/QuadStat.h"

#include <benchmark/benchmark.h>

namespace {

GatePane* QuadBenchPane()
{
    static GatePane* pane = [] {
        graphbench::GraphBenchSetup& setup = graphbench::TheGraphBenchSetup();
        SPaneInfo info;
        info.width = graphbench::kGraphBenchSize;
        info.height = graphbench::kGraphBenchSize;
        auto* p = new GatePane(info, SViewInfo{});
        p->SetTwistNode(setup.population);
        return p;
    }();
    return pane;
}

void BM_QuadStatsRebuild(benchmark::State& state)
{
    GatePane* pane = QuadBenchPane();
    QuadStat stat;
    for (auto _ : state) {
        stat.ForgetPane(pane);
        stat.SetHistogram(pane, Point{100, 120}, 1);
        benchmark::DoNotOptimize(stat.GetQuadValue(4));
    }
    if (!stat.IsValid()) state.SkipWithError("no shares computed");
}
BENCHMARK(BM_QuadStatsRebuild)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QuadStatsNewCentre(benchmark::State& state)
{
    GatePane* pane = QuadBenchPane();
    QuadStat stat;
    stat.SetHistogram(pane, Point{100, 120}, 1);
    SInt16 step = 0;
    for (auto _ : state) {
        step = SInt16((step + 37) % 256);
        stat.SetHistogram(pane, Point{step, SInt16(255 - step)}, 1);
        benchmark::DoNotOptimize(stat.GetQuadValue(1));
    }
    if (!stat.IsValid()) state.SkipWithError("no shares computed");
}
BENCHMARK(BM_QuadStatsNewCentre)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return RunWorkspaceBenchmarks(argc, argv); }
