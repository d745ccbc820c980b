// A graph window from opening to drawn, ms per iteration: a population of
// 1,000,000 events (the whole sample, through an event-number gate) opens
// its graph window the way the workspace does (the node's Open, through the
// graph-window service), the first drawing queues the plot task, the task
// pass computes the dot plot with its axes and bitmap, and the window is
// painted offscreen. Closing the window is not timed. Run with
// QT_QPA_PLATFORM=offscreen.
#include "Bench/GraphBenchSupport.h"
#include "Platform/PowerPlant/LEventDispatcher.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Source/Data/Gates/FEventNumberGate.h"
#include "Source/UI/GraphWindow/GraphingPanes/GGraphPane.h"
#include "Source/UI/GraphWindow/GraphingPanes/GGraphWindow.h"
#include "Source/Analysis/GraphWindow/GraphingPanes/GGraphWindowService.h"
#include "Source/UI/HighLevelAppObjects/ClassLibraryServices.h"
#include "Source/UI/HighLevelAppObjects/RegisterClasses.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr SInt32 kGraphWindowBenchEvents = graphbench::kGraphBenchEvents;
using GraphWindowBenchSetup = graphbench::GraphBenchSetup;
GraphWindowBenchSetup& TheGraphWindowBenchSetup() { return graphbench::TheGraphBenchSetup(); }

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
