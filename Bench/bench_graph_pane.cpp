// A graph pane from opening to drawn, ms per iteration: a new pane on a
// population of 1,000,000 events (the whole sample, through an event-number
// gate), its first drawing queuing the plot task, the task pass computing
// the dot plot, its axes and its bitmap, and the drawing that shows them,
// into a 256 x 256 offscreen port. BM_GraphPaneRedraw times a further
// drawing of the plotted pane (the bitmap copied).
#include "Platform/QuickDraw/QDOffscreen.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "SClass/Utilities/Pic.h"
#include "Source/Gates/FEventNumberGate.h"
#include "Source/Gates/FGateMgr.h"
#include "Source/GraphWindow/GraphSpec.h"
#include "Source/GraphWindow/GraphingPanes/GGraphPane.h"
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

constexpr SInt32 kGraphPaneBenchEvents = 1'000'000;
constexpr SInt16 kGraphPaneBenchSize = 256;

// Two overlapping clusters on 1024 channels; the population holds them all.
struct GraphPaneBenchSetup {
    FWorkspace workspace;
    FSample* sample = nullptr;
    FSampleNode* root = nullptr;
    FPopulationNode* population = nullptr;
    TaskManager* tasks = nullptr;
    GraphPaneBenchSetup()
    {
        if (gTaskManager == nullptr) tasks = new TaskManager;
        sample = new FSample(&workspace);
        sample->SetNRows(kGraphPaneBenchEvents);
        GParameter* x = Make("FSC-A");
        GParameter* y = Make("SSC-A");
        std::mt19937 random(17);
        std::normal_distribution<double> a(300, 40), b(650, 90);
        UInt16* xs = x->GetDataPtr();
        UInt16* ys = y->GetDataPtr();
        for (SInt32 i = 0; i < kGraphPaneBenchEvents; ++i) {
            auto& d = i % 3 == 0 ? b : a;
            xs[i] = static_cast<UInt16>(std::clamp(d(random), 0.0, 1023.0));
            ys[i] = static_cast<UInt16>(std::clamp(d(random) * 0.8, 0.0, 1023.0));
        }
        sample->MakeGateMgr();
        sample->GetGateMgr()->SetNewRowCount(kGraphPaneBenchEvents);
        sample->GetGateMgr()->Load();
        // Kept for the process, as the sample it names.
        root = new FSampleNode(sample, SString("S"), &workspace);
        FEventNumberGate* gate = sample->GetGateMgr()->MakeEventGate();
        gate->SetGateBounds(0, kGraphPaneBenchEvents - 1);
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

GraphPaneBenchSetup& TheGraphPaneBenchSetup()
{
    static GraphPaneBenchSetup setup;
    return setup;
}

// Plots in its task over the population's mask, as the gating panes do.
class BenchGraphPane : public GGraphPane {
public:
    BenchGraphPane() : GGraphPane(Info(), SViewInfo{}) {}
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
        info.width = kGraphPaneBenchSize;
        info.height = kGraphPaneBenchSize;
        return info;
    }
    SInt32 fMask = -1;
};

// A 256 x 256 world, current while it lives.
class StGraphPaneBenchWorld {
public:
    StGraphPaneBenchWorld()
    {
        GetGWorld(&fSavedPort, &fSavedDevice);
        Rect bounds = {0, 0, kGraphPaneBenchSize, kGraphPaneBenchSize};
        NewGWorld(&fWorld, 32, &bounds, nullptr, nullptr, 0);
        SetGWorld(fWorld, nullptr);
    }
    ~StGraphPaneBenchWorld()
    {
        SetGWorld(fSavedPort, fSavedDevice);
        DisposeGWorld(fWorld);
    }
    StGraphPaneBenchWorld(const StGraphPaneBenchWorld&) = delete;
    StGraphPaneBenchWorld& operator=(const StGraphPaneBenchWorld&) = delete;

private:
    GWorldPtr fWorld = nullptr;
    CGrafPtr fSavedPort = nullptr;
    GDHandle fSavedDevice = nullptr;
};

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

BENCHMARK_MAIN();
