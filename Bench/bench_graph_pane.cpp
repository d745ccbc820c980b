// A graph pane from opening to drawn, ms per iteration: a new pane on a
// population of 1,000,000 events (the whole sample, through an event-number
// gate), its first drawing queuing the plot task, the task pass computing
// the dot plot, its axes and its bitmap, and the drawing that shows them,
// into a 256 x 256 offscreen port. BM_GraphPaneRedraw times a further
// drawing of the plotted pane (the bitmap copied).
#include "Bench/AppBenchMain.h"
#include "Bench/GraphBenchSupport.h"
#include "Platform/QuickDraw/QDOffscreen.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "SClass/Utilities/Pic.h"
#include "Source/Data/Gates/FEventNumberGate.h"
#include "Source/UI/GraphWindow/GraphingPanes/GGraphPane.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>

namespace {

constexpr SInt32 kGraphPaneBenchEvents = graphbench::kGraphBenchEvents;
using GraphPaneBenchSetup = graphbench::GraphBenchSetup;
using BenchGraphPane = graphbench::BenchPlottingPane<GGraphPane>;
using StGraphPaneBenchWorld = graphbench::StGraphBenchWorld;
GraphPaneBenchSetup& TheGraphPaneBenchSetup() { return graphbench::TheGraphBenchSetup(); }

// Opened and drawn: true when the pane ended with its plot.
bool OpenAndDraw(GraphPaneBenchSetup& setup)
{
    BenchGraphPane pane;
    pane.FinishCreate();
    pane.SetTwistNode(setup.population);
    pane.DrawSelf();
    gTaskManager->DoTasks(false);
    pane.DrawSelf();
    return pane.GetPlotState() == kGraphPlotted && pane.GetPlotBitmap() != nullptr;
}

void BM_GraphPaneOpenToDrawn(benchmark::State& state)
{
    GraphPaneBenchSetup& setup = TheGraphPaneBenchSetup();
    StGraphPaneBenchWorld world;
    if (!OpenAndDraw(setup)) {
        state.SkipWithError("the pane drew no plot");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(OpenAndDraw(setup));
    state.SetItemsProcessed(state.iterations() * kGraphPaneBenchEvents);
}
BENCHMARK(BM_GraphPaneOpenToDrawn)->Unit(benchmark::kMillisecond);

void BM_GraphPaneRedraw(benchmark::State& state)
{
    GraphPaneBenchSetup& setup = TheGraphPaneBenchSetup();
    StGraphPaneBenchWorld world;
    BenchGraphPane pane;
    pane.FinishCreate();
    pane.SetTwistNode(setup.population);
    pane.DrawSelf();
    gTaskManager->DoTasks(false);
    pane.DrawSelf();
    if (pane.GetPlotBitmap() == nullptr) {
        state.SkipWithError("the pane drew no plot");
        return;
    }
    for (auto _ : state) pane.DrawSelf();
}
BENCHMARK(BM_GraphPaneRedraw)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return RunWorkspaceBenchmarks(argc, argv); }
