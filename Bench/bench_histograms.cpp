// Counting 10,000,000 events into a one-parameter histogram (1024 buckets)
// and a two-parameter grid (256 x 256), on the calling thread alone and on
// the worker pool, and the members of a byte per event into one histogram
// on one thread; items are events.
#include "Bench/AppBenchMain.h"
#include "Platform/Toolbox/MacMemory.h"
#include "Source/Data/GraphingAlgsAndObjs/GHistogram.h"
#include "Source/Data/GraphingAlgsAndObjs/Histogram2D.h"
#include "Source/Data/MultiProcessing/MPTaskController.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Documents/Workspace/FWorkspace.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

constexpr SInt32 kEvents = 10'000'000;

struct Setup {
    FWorkspace workspace;
    FSample sample{&workspace};
    GParameter* x = nullptr;
    GParameter* y = nullptr;
    GParameter* yOdd = nullptr;   // a range that is not a power of two
    Setup()
    {
        sample.SetNRows(kEvents);
        x = Make("FSC-A", 1024, 7919);
        y = Make("SSC-A", 1024, 104729);
        yOdd = Make("FL1-A", 1000, 104729);
    }
    GParameter* Make(const char* name, SInt32 range, SInt64 step)
    {
        ParameterInfo info;
        info.bits = 16;
        info.range = range;
        SString(name).CopyTo(info.name);
        GParameter* p = new GParameter(info, &sample);
        sample.AddParameter(p, false);
        p->CreateDataArray(-1);
        UInt16* data = p->GetDataPtr();
        for (SInt32 i = 0; i < kEvents; ++i)
            data[i] = static_cast<UInt16>((i * step + i / 97) % range);
        return p;
    }
};

Setup& TheSetup()
{
    static Setup setup;
    return setup;
}

MPTaskController* Pool(bool allCores)
{
    static MPTaskController* sPool = new MPTaskController(true);
    return allCores ? sPool : nullptr;
}

void BM_Histogram1D(benchmark::State& state)
{
    GParameter* x = TheSetup().x;
    gMPTaskController = Pool(state.range(0) != 0);
    for (auto _ : state) {
        // Counted every time: a whole-sample histogram would otherwise come
        // from the cache of the last one.
        GHistogram::ReleasePersistentHistogram();
        GHistogram h(x, nullptr, -1, 1024, 0, -1, false, false);
        benchmark::DoNotOptimize(h.GetTotal());
    }
    gMPTaskController = nullptr;
    state.SetItemsProcessed(state.iterations() * kEvents);
}

void BM_Histogram2D(benchmark::State& state, bool oddRange)
{
    StPtrTNoCheck<GParameter*> parms(2);
    parms[0] = TheSetup().x;
    parms[1] = oddRange ? TheSetup().yOdd : TheSetup().y;
    gMPTaskController = Pool(state.range(0) != 0);
    for (auto _ : state) {
        SInt32 events = 0, onAxis = 0;
        float* grid = nullptr;
        if (Build2DHistogram(parms, nullptr, nullptr, -1, 256, 256, events, grid, onAxis) != noErr) {
            state.SkipWithError("no grid");
            break;
        }
        benchmark::DoNotOptimize(grid[0]);
        DisposePtr(reinterpret_cast<Ptr>(grid));
    }
    gMPTaskController = nullptr;
    state.SetItemsProcessed(state.iterations() * kEvents);
}

// One chunk of all the events counted from a byte per event, about half of
// them members, as a worker counts a population's histogram made ahead.
void BM_HistogramMembers(benchmark::State& state)
{
    GParameter* x = TheSetup().x;
    static const std::vector<UInt8> members = [] {
        std::vector<UInt8> m(static_cast<size_t>(kEvents));
        for (SInt32 i = 0; i < kEvents; ++i)
            m[static_cast<size_t>(i)] = static_cast<UInt8>((static_cast<UInt32>(i) * 2654435761u >> 13) & 1);
        return m;
    }();
    std::vector<SInt32> counts(1024);
    for (auto _ : state) {
        std::fill(counts.begin(), counts.end(), 0);
        MP_HistogramData d;
        d.lastEvent = kEvents - 1;
        d.nBuckets = 1024;
        d.resolution = 1024;
        d.buckets = counts.data();
        d.eventCount = kEvents;
        d.members = members.data();
        d.data = x->GetDataPtr();
        d.channelMask = x->GetChannelMask();
        MPProgress progress;
        MP_Histogram(&d, progress, 0);
        benchmark::DoNotOptimize(d.eventCount);
    }
    state.SetItemsProcessed(state.iterations() * kEvents);
}

void BM_Histogram2DShift(benchmark::State& state) { BM_Histogram2D(state, false); }
void BM_Histogram2DGeneral(benchmark::State& state) { BM_Histogram2D(state, true); }

}  // namespace

// Argument 0: the calling thread only; 1: all cores.
BENCHMARK(BM_Histogram1D)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Histogram2DShift)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Histogram2DGeneral)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HistogramMembers)->Unit(benchmark::kMillisecond)->UseRealTime();
int main(int argc, char** argv) { return RunWorkspaceBenchmarks(argc, argv); }
