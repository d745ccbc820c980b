// Dot, contour and density pictures of 1,000,000 events in a 512 x 512
// frame. BM_DotPlot and BM_ContourPlot take the whole road a graph takes:
// the renderer on the sample node, from its mask to the finished picture
// list (and, for BM_DotPlot/1, that list drawn into a 512 x 512 world).
// BM_ContourPicture and BM_DensityPlot call the picture makers directly;
// their argument is the number of grid cells per axis, and each iteration
// counts, smooths, traces and records.
#include "Bench/AppBenchMain.h"
#include "Platform/QuickDraw/QDOffscreen.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Data/GraphingAlgsAndObjs/ContourPlot.h"
#include "Source/Data/GraphingAlgsAndObjs/FMultiPlot.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/Data/MultiProcessing/MPTaskController.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "SClass/Utilities/Pic.h"
#include "Source/Documents/Workspace/FWorkspace.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>

namespace {

constexpr SInt32 kEvents = 1'000'000;

// Two overlapping clusters, as a scatter of lymphocytes and monocytes looks.
struct Setup {
    FWorkspace workspace;
    FSample sample{&workspace};
    GParameter* x = nullptr;
    GParameter* y = nullptr;
    FSampleNode* node = nullptr;
    Setup()
    {
        sample.SetNRows(kEvents);
        x = Make("FSC-A");
        y = Make("SSC-A");
        std::mt19937 random(17);
        std::normal_distribution<double> a(300, 40), b(650, 90);
        UInt16* xs = x->GetDataPtr();
        UInt16* ys = y->GetDataPtr();
        for (SInt32 i = 0; i < kEvents; ++i) {
            auto& d = i % 3 == 0 ? b : a;
            xs[i] = static_cast<UInt16>(std::clamp(d(random), 0.0, 1023.0));
            ys[i] = static_cast<UInt16>(std::clamp(d(random) * 0.8, 0.0, 1023.0));
        }
        sample.MakeGateMgr();
        sample.GetGateMgr()->SetNewRowCount(kEvents);
        sample.GetGateMgr()->Load();
        // Kept for the process: the node is never deleted with the sample it names.
        node = new FSampleNode(&sample, SString("S"), &workspace);
    }
    GParameter* Make(const char* name)
    {
        ParameterInfo info;
        info.bits = 16;
        info.range = 1024;
        SString(name).CopyTo(info.name);
        GParameter* p = new GParameter(info, &sample);
        sample.AddParameter(p, false);
        p->CreateDataArray(-1);
        return p;
    }
};

Setup& TheSetup()
{
    static Setup setup;
    return setup;
}

MPTaskController* Pool()
{
    static MPTaskController* sPool = new MPTaskController(true);
    return sPool;
}

void Axes(StPtrTNoCheck<GParameter*>& parms)
{
    parms[0] = TheSetup().x;
    parms[1] = TheSetup().y;
}

// The graph of spec through the renderer, in a 512 x 512 plot.
PicList* PlotGraph(UInt32 type, UInt32 flags)
{
    GraphSpec spec;
    spec.SetGraphSpec(SString("FSC-A"), SString("SSC-A"), type, flags, 20);
    const Rect frame = {0, 0, 512, 512};
    const SInt32 all = 0;
    FMultiPlot plot(nullptr);
    return plot.PlotGraph(TheSetup().node, &spec, flags, nullptr, -1, &frame, &all);
}

// False (and the benchmark skipped) unless the renderer drew a plot of
// that kind: a blank or empty graph would time nothing worth timing.
bool Drew(benchmark::State& state, UInt32 type, UInt32 flags, const char* title)
{
    std::unique_ptr<PicList> list(PlotGraph(type, flags));
    SString got;
    if (list != nullptr) list->GetTitle(got);
    if (list != nullptr && list->GetCount() > 0 && got.IsEqual(SString(title))) return true;
    state.SkipWithError("the renderer drew no plot");
    return false;
}

// A 512 x 512 world, current while it lives.
class StWorld {
public:
    StWorld()
    {
        GetGWorld(&fSavedPort, &fSavedDevice);
        Rect bounds = {0, 0, 512, 512};
        NewGWorld(&fWorld, 32, &bounds, nullptr, nullptr, 0);
        SetGWorld(fWorld, nullptr);
    }
    ~StWorld()
    {
        SetGWorld(fSavedPort, fSavedDevice);
        DisposeGWorld(fWorld);
    }
    StWorld(const StWorld&) = delete;
    StWorld& operator=(const StWorld&) = delete;

private:
    GWorldPtr fWorld = nullptr;
    CGrafPtr fSavedPort = nullptr;
    GDHandle fSavedDevice = nullptr;
};

// Every one of the 1,000,000 events as a dot; argument 1 also draws the
// list into a world.
void BM_DotPlot(benchmark::State& state)
{
    TheSetup();
    const bool draw = state.range(0) != 0;
    std::unique_ptr<StWorld> world(draw ? new StWorld : nullptr);
    if (!Drew(state, kGraphTypeDotPlot, 0, "DotPlot Parentpic")) return;
    for (auto _ : state) {
        std::unique_ptr<PicList> list(PlotGraph(kGraphTypeDotPlot, 0));
        if (draw) {
            Rect r = {0, 0, 512, 512};
            list->Draw(&r);
        }
        benchmark::DoNotOptimize(list.get());
    }
}

// Contours as a graph draws them (counted on the pool, smoothed, traced);
// argument 64 is the renderer's ordinary grid, 128 its high resolution.
void BM_ContourPlot(benchmark::State& state)
{
    const UInt32 flags = state.range(0) == 128 ? kPlotHighResolution : 0;
    TheSetup();
    gMPTaskController = Pool();
    if (!Drew(state, kGraphTypeContour, flags, "ContourParentPict")) {
        gMPTaskController = nullptr;
        return;
    }
    for (auto _ : state) {
        std::unique_ptr<PicList> list(PlotGraph(kGraphTypeContour, flags));
        benchmark::DoNotOptimize(list.get());
    }
    gMPTaskController = nullptr;
}

void BM_ContourPicture(benchmark::State& state)
{
    StPtrTNoCheck<GParameter*> parms(2);
    Axes(parms);
    const SInt16 cells = static_cast<SInt16>(state.range(0));
    gMPTaskController = Pool();
    Rect frame = {0, 0, 512, 512};
    for (auto _ : state) {
        MacPolygon*** polys = nullptr;
        SInt16 n = 0;
        std::unique_ptr<Pic> pic(
            ContourPlot(parms, nullptr, nullptr, -1, cells, cells, kContourSmooth, &frame, polys, n, nullptr));
        benchmark::DoNotOptimize(pic.get());
        KillPolyList(polys, n);
    }
    gMPTaskController = nullptr;
}

void BM_DensityPlot(benchmark::State& state)
{
    StPtrTNoCheck<GParameter*> parms(2);
    Axes(parms);
    const SInt16 cells = static_cast<SInt16>(state.range(0));
    gMPTaskController = Pool();
    Rect frame = {0, 0, 512, 512};
    for (auto _ : state) {
        float onAxis = 0;
        std::unique_ptr<Pic> pic(
            DrawGrayScale2DHistogram(parms, nullptr, nullptr, -1, cells, cells, &frame, nullptr, 0, onAxis));
        benchmark::DoNotOptimize(pic.get());
    }
    gMPTaskController = nullptr;
}

}  // namespace

BENCHMARK(BM_DotPlot)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ContourPlot)->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ContourPicture)->Arg(64)->Arg(128)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DensityPlot)->Arg(64)->Arg(128)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime();
int main(int argc, char** argv) { return RunWorkspaceBenchmarks(argc, argv); }
