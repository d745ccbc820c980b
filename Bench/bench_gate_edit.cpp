// A gate edit until everything that follows it is current, ms per
// iteration: on a population of 1,000,000 events shown in its graph window,
// a polygon gate with a child population and three statistics is nudged by
// one arrow key (alternately right and left); the iteration ends when the
// gate's bits and count, the child's count, the three statistics, the
// window's frequency caption and the plot are current again, the window
// painted offscreen. Run with QT_QPA_PLATFORM=offscreen.
#include "Bench/GraphBenchSupport.h"
#include "Platform/Framework/UEventPump.h"
#include "Platform/PowerPlant/LEventDispatcher.h"
#include "Platform/PowerPlant/LWindow.h"
#include "SClass/ObjectDrawing/ObPolygon.h"
#include "Source/Data/Gates/FEventNumberGate.h"
#include "Source/Data/Gates/FGate.h"
#include "Source/UI/GraphWindow/GatingLayerSupport/GatePane.h"
#include "Source/UI/GraphWindow/GraphingPanes/GGraphWindow.h"
#include "Source/Analysis/GraphWindow/GraphingPanes/GGraphWindowService.h"
#include "Source/UI/HighLevelAppObjects/ClassLibraryServices.h"
#include "Source/UI/HighLevelAppObjects/RegisterClasses.h"
#include "Source/Data/MultiProcessing/MPTaskController.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FStatNode.h"
#include "Source/Data/Parameters/StatisticTypes.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

struct GateEditBenchScene {
    GGraphWindow* window = nullptr;
    GatePane* pane = nullptr;
    FPopulationNode* gated = nullptr;
    FPopulationNode* child = nullptr;
    std::vector<FStatNode*> stats;
};

void GateEditBenchPaint(GGraphWindow* window)
{
    std::vector<UInt32> pixels;
    SInt32 w = 0, h = 0;
    window->GrabPixels(pixels, w, h);
}

bool GateEditBenchCurrent(GateEditBenchScene& scene)
{
    if (scene.gated->Count(false) < 0 || scene.child->Count(false) < 0) return false;
    for (FStatNode* stat : scene.stats) {
        SString value;
        stat->GetInfo(value);
        if (value.IsEmpty()) return false;
    }
    Str255 caption;
    scene.window->FindPaneByID('GFrq')->GetDescriptor(caption);
    return caption[0] > 0 && scene.pane->GetPlotState() == kGraphPlotted;
}

// Runs the task passes and paints until the scene is current; false if it
// never gets there.
bool GateEditBenchSettle(GateEditBenchScene& scene)
{
    for (int i = 0; i < 20; ++i) {
        GateEditBenchPaint(scene.window);
        gTaskManager->DoTasks(false);
        if (GateEditBenchCurrent(scene)) {
            GateEditBenchPaint(scene.window);
            return true;
        }
    }
    return false;
}

bool GateEditBenchBuild(GateEditBenchScene& scene)
{
    graphbench::GraphBenchSetup& setup = graphbench::TheGraphBenchSetup();
    setup.population->Open();
    scene.window = dynamic_cast<GGraphWindow*>(setup.population->GetWindow(1));
    if (scene.window == nullptr) return false;
    scene.pane = dynamic_cast<GatePane*>(scene.window->GetGraphPane());
    if (scene.pane == nullptr || scene.window->FindPaneByID('GFrq') == nullptr) return false;
    for (int i = 0; i < 5 && scene.pane->GetPlotState() != kGraphPlotted; ++i) {
        GateEditBenchPaint(scene.window);
        gTaskManager->DoTasks(false);
    }
    if (scene.pane->GetPlotState() != kGraphPlotted) return false;
    std::vector<Point> corners = {Point{60, 40}, Point{40, 160}, Point{180, 200}, Point{200, 70}};
    for (Point& p : corners) scene.pane->LocalToPortPoint(p);
    auto* shape = dynamic_cast<ObPolygon*>(
        scene.pane->CreateNewDrawObject(corners.data(), SInt32(corners.size()), 'Tpol', SString("Core")));
    if (shape == nullptr || shape->GetGate() == nullptr) return false;
    scene.gated = shape->GetGate()->GetPopulation();
    if (scene.gated == nullptr) return false;
    FEventNumberGate* early = setup.sample->GetGateMgr()->MakeEventGate();
    early->SetGateBounds(0, graphbench::kGraphBenchEvents / 2 - 1);
    scene.child = setup.root->CreatePopulationNode(SString("Early"), scene.gated, early->GetGateBit());
    setup.root->AddPopulationNode(scene.child, scene.gated);
    early->SetPopulation(scene.child);
    const struct {
        EStatType kind;
        const char* parameter;
    } kinds[] = {{kStat_Count, ""}, {kStat_Median, "FSC-A"}, {kStat_Mean, "SSC-A"}};
    for (const auto& k : kinds) {
        auto* stat = new FStatNode(SString(kQyntelStatisticStrings[k.kind]), scene.gated->GetIndent() + 1, k.kind,
                                   SString(k.parameter), SString(), 0, &setup.workspace);
        scene.gated->InsertChild(stat, false);
        scene.stats.push_back(stat);
    }
    scene.pane->SelectDrawObject(shape);
    scene.pane->SelectionChanged(true);
    scene.gated->InvalidateData(false);
    scene.gated->ScheduleTask(kRecalculateTreeTask, 1800);
    return GateEditBenchSettle(scene);
}

void BM_GateNudgeToCurrent(benchmark::State& state)
{
    GateEditBenchScene scene;
    // The window goes on every way out, before the process's workspace does.
    struct CloseGateEditBenchWindow {
        GateEditBenchScene& scene;
        ~CloseGateEditBenchWindow()
        {
            delete scene.window;
            scene.window = nullptr;
            gTaskManager->DoTasks(false);
        }
    } closeWindow{scene};
    if (!GateEditBenchBuild(scene)) {
        state.SkipWithError("the gated graph was not built");
        return;
    }
    UInt8 key = 29;  // right, then left
    for (auto _ : state) {
        EventRecord e{};
        e.what = keyDown;
        e.message = key;
        scene.window->HandleKeyPress(e);
        if (!GateEditBenchSettle(scene)) {
            state.SkipWithError("the edit did not become current");
            return;
        }
        key = key == 29 ? 28 : 29;
    }
}
BENCHMARK(BM_GateNudgeToCurrent)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    InstallClassLibraryServices();
    InstallQtEventPump();
    RegisterClasses();
    InstallGraphWindowService();
    // The worker pool as the application sets it up.
    CreateQyntelSemaphores();
    gMPTaskController = new MPTaskController(true);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
