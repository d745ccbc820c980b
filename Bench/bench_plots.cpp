// Contour and density pictures of 1,000,000 events in a 512 x 512 frame,
// with the grid smoothed as graphs draw them; the argument is the number of
// grid cells per axis. Each iteration counts, smooths, traces and records.
#include "Source/Gates/FGateMgr.h"
#include "Source/GraphWindow/GraphSpec.h"
#include "Source/GraphingAlgsAndObjs/ContourPlot.h"
#include "Source/GraphingAlgsAndObjs/FMultiPlot.h"
#include "Source/Workspace/Nodes/FSampleNode.h"
#include "Source/MultiProcessing/MPTaskController.h"
#include "Source/Sample/FSample.h"
#include "Source/Sample/GParameter.h"
#include "Source/Utilities/Pic.h"
#include "Source/Workspace/FWorkspace.h"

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

void BM_ContourPlot(benchmark::State& state)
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

// A dot plot of every one of the 1,000,000 events into 512 x 512 through
// the renderer (the sample node's own, clear mask).
void BM_DotPlot(benchmark::State& state)
{
    FSample& sample = TheSetup().sample;
    if (sample.GetGateMgr() == nullptr) {
        sample.MakeGateMgr();
        sample.GetGateMgr()->SetNewRowCount(kEvents);
        sample.GetGateMgr()->Load();
    }
    // Kept for the process: the node is never deleted with the sample it names.
    static FSampleNode* node = new FSampleNode(&sample, SString("S"), &TheSetup().workspace);
    GraphSpec spec;
    spec.SetGraphSpec(SString("FSC-A"), SString("SSC-A"), kGraphTypeDotPlot, 0, 20);
    Rect frame = {0, 0, 512, 512};
    SInt32 all = 0;
    for (auto _ : state) {
        FMultiPlot plot(nullptr);
        std::unique_ptr<PicList> list(plot.PlotGraph(node, &spec, 0, nullptr, -1, &frame, &all));
        benchmark::DoNotOptimize(list.get());
    }
}

}  // namespace

BENCHMARK(BM_DotPlot)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ContourPlot)->Arg(64)->Arg(128)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DensityPlot)->Arg(64)->Arg(128)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
