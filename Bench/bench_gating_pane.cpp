// The gating pane's own work, per iteration, on a population of 1,000,000
// events in a 256 x 256 offscreen port: BM_GatingPaneNudge an arrow-key
// nudge of a selected polygon and the drawing that shows it (the pane's
// part of a gate edit: no gate layer, so no population is recomputed);
// BM_GatingPaneHoverNewBin the automatic gate tool's outline for the mouse
// over a new bin of the grid, drawn.
#include "Platform/Framework/UEventPump.h"
#include "Platform/QuickDraw/QDOffscreen.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "SClass/ObjectDrawing/ObPolygon.h"
#include "Source/Gates/FEventNumberGate.h"
#include "Source/Gates/FGateMgr.h"
#include "Source/GraphWindow/GatingLayerSupport/FAutoGateMaker.h"
#include "Source/GraphWindow/GatingLayerSupport/GObjectPane.h"
#include "Source/GraphWindow/GraphSpec.h"
#include "Source/Sample/FSample.h"
#include "Source/Sample/GParameter.h"
#include "Source/Tasks/TaskManager.h"
#include "Source/Workspace/FWorkspace.h"
#include "Source/Workspace/Nodes/FPopulationNode.h"
#include "Source/Workspace/Nodes/FSampleNode.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>

namespace {

constexpr SInt32 kGatingBenchEvents = 1'000'000;
constexpr SInt16 kGatingBenchSize = 256;

// Two overlapping clusters on 1024 channels; the population holds them all.
struct GatingBenchSetup {
    FWorkspace workspace;
    FSample* sample = nullptr;
    FSampleNode* root = nullptr;
    FPopulationNode* population = nullptr;
    TaskManager* tasks = nullptr;
    GatingBenchSetup()
    {
        if (gTaskManager == nullptr) tasks = new TaskManager;
        sample = new FSample(&workspace);
        sample->SetNRows(kGatingBenchEvents);
        GParameter* x = Make("FSC-A");
        GParameter* y = Make("SSC-A");
        std::mt19937 random(17);
        std::normal_distribution<double> a(300, 40), b(650, 90);
        UInt16* xs = x->GetDataPtr();
        UInt16* ys = y->GetDataPtr();
        for (SInt32 i = 0; i < kGatingBenchEvents; ++i) {
            auto& d = i % 3 == 0 ? b : a;
            xs[i] = static_cast<UInt16>(std::clamp(d(random), 0.0, 1023.0));
            ys[i] = static_cast<UInt16>(std::clamp(d(random) * 0.8, 0.0, 1023.0));
        }
        sample->MakeGateMgr();
        sample->GetGateMgr()->SetNewRowCount(kGatingBenchEvents);
        sample->GetGateMgr()->Load();
        // Kept for the process, as the sample it names.
        root = new FSampleNode(sample, SString("S"), &workspace);
        FEventNumberGate* gate = sample->GetGateMgr()->MakeEventGate();
        gate->SetGateBounds(0, kGatingBenchEvents - 1);
        population = root->CreatePopulationNode(SString("All"), root, gate->GetGateBit());
        root->AddPopulationNode(population, root);
        gate->SetPopulation(population);
        population->GetGraphSpec(1)->SetGraphSpec(SString("FSC-A"), SString("SSC-A"), kGraphTypeDotPlot, 0, 20);
    }
    GParameter* Make(const char* name)
    {
        ParameterInfo info;
        info.bits = 16;
        info.range = 1024;
        SString(name).CopyTo(info.name);
        GParameter* p = new GParameter(info, sample);
        sample->AddParameter(p, false);
        p->CreateDataArray(-1);
        return p;
    }
};

GatingBenchSetup& TheGatingBenchSetup()
{
    static GatingBenchSetup setup;
    return setup;
}

// Plots in its task over the population's mask, as the gate pane does.
class BenchGatingPane : public GObjectPane {
public:
    BenchGatingPane() : GObjectPane(Info(), SViewInfo{}) {}
    SInt32 GetMask() override { return fMask; }
    void ExecuteTask(TaskInput& input, TaskOutput&) override
    {
        if (input.code != kGraphPlotTask) return;
        StGetFullMask mask(GetTwistNode());
        fMask = mask.Get();
        Plot();
        fMask = -1;
    }

private:
    static SPaneInfo Info()
    {
        SPaneInfo info;
        info.width = kGatingBenchSize;
        info.height = kGatingBenchSize;
        return info;
    }
    SInt32 fMask = -1;
};

// A 256 x 256 world, current while it lives.
class StGatingBenchWorld {
public:
    StGatingBenchWorld()
    {
        GetGWorld(&fSavedPort, &fSavedDevice);
        Rect bounds = {0, 0, kGatingBenchSize, kGatingBenchSize};
        NewGWorld(&fWorld, 32, &bounds, nullptr, nullptr, 0);
        SetGWorld(fWorld, nullptr);
    }
    ~StGatingBenchWorld()
    {
        SetGWorld(fSavedPort, fSavedDevice);
        DisposeGWorld(fWorld);
    }
    StGatingBenchWorld(const StGatingBenchWorld&) = delete;
    StGatingBenchWorld& operator=(const StGatingBenchWorld&) = delete;

private:
    GWorldPtr fWorld = nullptr;
    CGrafPtr fSavedPort = nullptr;
    GDHandle fSavedDevice = nullptr;
};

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

BENCHMARK_MAIN();
