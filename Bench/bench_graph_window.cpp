// A graph window from opening to drawn, ms per iteration: a population of
// 1,000,000 events (the whole sample, through an event-number gate) opens
// its graph window the way the workspace does (the node's Open, through the
// graph-window service), the first drawing queues the plot task, the task
// pass computes the dot plot with its axes and bitmap, and the window is
// painted offscreen. Closing the window is not timed. Run with
// QT_QPA_PLATFORM=offscreen.
#include "Platform/PowerPlant/LEventDispatcher.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Source/Gates/FEventNumberGate.h"
#include "Source/Gates/FGateMgr.h"
#include "Source/GraphWindow/GraphSpec.h"
#include "Source/GraphWindow/GraphingPanes/GGraphPane.h"
#include "Source/GraphWindow/GraphingPanes/GGraphWindow.h"
#include "Source/GraphWindow/GraphingPanes/GGraphWindowService.h"
#include "Source/HighLevelAppObjects/ClassLibraryServices.h"
#include "Source/HighLevelAppObjects/RegisterClasses.h"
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
#include <vector>

namespace {

constexpr SInt32 kGraphWindowBenchEvents = 1'000'000;

// Two overlapping clusters on 1024 channels; the population holds them all.
struct GraphWindowBenchSetup {
    FWorkspace workspace;
    FSample* sample = nullptr;
    FSampleNode* root = nullptr;
    FPopulationNode* population = nullptr;
    TaskManager* tasks = nullptr;
    GraphWindowBenchSetup()
    {
        if (gTaskManager == nullptr) tasks = new TaskManager;
        sample = new FSample(&workspace);
        sample->SetNRows(kGraphWindowBenchEvents);
        GParameter* x = Make("FSC-A");
        GParameter* y = Make("SSC-A");
        std::mt19937 random(17);
        std::normal_distribution<double> a(300, 40), b(650, 90);
        UInt16* xs = x->GetDataPtr();
        UInt16* ys = y->GetDataPtr();
        for (SInt32 i = 0; i < kGraphWindowBenchEvents; ++i) {
            auto& d = i % 3 == 0 ? b : a;
            xs[i] = static_cast<UInt16>(std::clamp(d(random), 0.0, 1023.0));
            ys[i] = static_cast<UInt16>(std::clamp(d(random) * 0.8, 0.0, 1023.0));
        }
        sample->MakeGateMgr();
        sample->GetGateMgr()->SetNewRowCount(kGraphWindowBenchEvents);
        sample->GetGateMgr()->Load();
        // Kept for the process, as the sample it names.
        root = new FSampleNode(sample, SString("S"), &workspace);
        FEventNumberGate* gate = sample->GetGateMgr()->MakeEventGate();
        gate->SetGateBounds(0, kGraphWindowBenchEvents - 1);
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

GraphWindowBenchSetup& TheGraphWindowBenchSetup()
{
    static GraphWindowBenchSetup setup;
    return setup;
}

// Opens the population's window and paints it until the plot shows; the
// window, or null when none plotted.
GGraphWindow* OpenGraphWindowAndDraw(GraphWindowBenchSetup& setup)
{
    setup.population->Open();
    auto* window = dynamic_cast<GGraphWindow*>(setup.population->GetWindow(1));
    if (window == nullptr) return nullptr;
    std::vector<UInt32> pixels;
    SInt32 w = 0, h = 0;
    for (int i = 0; i < 5 && window->GetGraphPane()->GetPlotState() == kGraphPlotNeeded; ++i)
        window->GrabPixels(pixels, w, h);
    gTaskManager->DoTasks(false);
    window->GrabPixels(pixels, w, h);
    return window->GetGraphPane()->GetPlotState() == kGraphPlotted ? window : nullptr;
}

void CloseGraphWindow(GraphWindowBenchSetup& setup)
{
    if (LWindow* window = setup.population->GetWindow(1)) delete window;
    gTaskManager->DoTasks(false);
}

void BM_GraphWindowOpenToDrawn(benchmark::State& state)
{
    GraphWindowBenchSetup& setup = TheGraphWindowBenchSetup();
    if (OpenGraphWindowAndDraw(setup) == nullptr) {
        state.SkipWithError("the window drew no plot");
        return;
    }
    CloseGraphWindow(setup);
    for (auto _ : state) {
        benchmark::DoNotOptimize(OpenGraphWindowAndDraw(setup));
        state.PauseTiming();
        CloseGraphWindow(setup);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_GraphWindowOpenToDrawn)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    InstallClassLibraryServices();
    InstallQtEventPump();
    RegisterClasses();
    InstallGraphWindowService();
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
