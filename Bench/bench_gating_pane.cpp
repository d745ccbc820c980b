// The gating pane's own work, per iteration, on a population of 1,000,000
// events in a 256 x 256 offscreen port: BM_GatingPaneNudge an arrow-key
// nudge of a selected polygon and the drawing that shows it (the pane's
// part of a gate edit: no gate layer, so no population is recomputed);
// BM_GatingPaneHoverNewBin the automatic gate tool's outline for the mouse
// over a new bin of the grid, drawn.
#include "Bench/AppBenchMain.h"
#include "Bench/GraphBenchSupport.h"
#include "Platform/Framework/UEventPump.h"
#include "Platform/QuickDraw/QDOffscreen.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "SClass/ObjectDrawing/ObPolygon.h"
#include "Source/Data/Gates/FEventNumberGate.h"
#include "Source/Analysis/GraphWindow/GatingLayerSupport/FAutoGateMaker.h"
#include "Source/UI/GraphWindow/GatingLayerSupport/GObjectPane.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>

namespace {

constexpr SInt32 kGatingBenchEvents = graphbench::kGraphBenchEvents;
constexpr SInt16 kGatingBenchSize = graphbench::kGraphBenchSize;
using GatingBenchSetup = graphbench::GraphBenchSetup;
using BenchGatingPane = graphbench::BenchPlottingPane<GObjectPane>;
using StGatingBenchWorld = graphbench::StGraphBenchWorld;
GatingBenchSetup& TheGatingBenchSetup() { return graphbench::TheGraphBenchSetup(); }

// A plotted pane on the population.
bool PlottedGatingPane(BenchGatingPane& pane, GatingBenchSetup& setup)
{
    pane.FinishCreate();
    pane.SetTwistNode(setup.population);
    pane.DrawSelf();
    gTaskManager->DoTasks(false);
    pane.DrawSelf();
    return pane.GetPlotState() == kGraphPlotted;
}

void BM_GatingPaneNudge(benchmark::State& state)
{
    GatingBenchSetup& setup = TheGatingBenchSetup();
    StGatingBenchWorld world;
    BenchGatingPane pane;
    if (!PlottedGatingPane(pane, setup)) {
        state.SkipWithError("the pane drew no plot");
        return;
    }
    Point points[5] = {{60, 60}, {50, 150}, {120, 200}, {200, 160}, {180, 70}};
    if (pane.CreateNewDrawObject(points, 5, 'Tpol', SString("Bench")) == nullptr) {
        state.SkipWithError("no polygon");
        return;
    }
    EventRecord key{};
    key.what = keyDown;
    UInt8 c = 29;
    for (auto _ : state) {
        key.message = c;
        pane.HandleKeyPress(key);
        pane.DrawSelf();
        c = c == 29 ? 28 : 29;
    }
    pane.DeleteAllDrawObjects();
}
BENCHMARK(BM_GatingPaneNudge)->Unit(benchmark::kMicrosecond);

void BM_GatingPaneHoverNewBin(benchmark::State& state)
{
    GatingBenchSetup& setup = TheGatingBenchSetup();
    StGatingBenchWorld world;
    BenchGatingPane pane;
    if (!PlottedGatingPane(pane, setup)) {
        state.SkipWithError("the pane drew no plot");
        return;
    }
    pane.CreateAutoGater();
    // Two bins on the slope of the larger cluster, taken in turn.
    const Point a{static_cast<SInt16>(256 - 300 * 256 / 1024 * 8 / 10 - 10), static_cast<SInt16>(300 * 256 / 1024 + 10)};
    const Point b{static_cast<SInt16>(a.v + 2), static_cast<SInt16>(a.h + 2)};
    bool first = true;
    for (auto _ : state) {
        pane.TrackAutoGate(first ? a : b);
        first = !first;
    }
    if (pane.GetAutoPolygon() == nullptr) state.SkipWithError("no outline");
}
BENCHMARK(BM_GatingPaneHoverNewBin)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return RunWorkspaceBenchmarks(argc, argv); }
