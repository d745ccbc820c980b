// A time series of 10,000,000 events into 4096 bins on the calling thread:
// median (calculation 0), mean (1) and percentage above a threshold (4) of
// a 1024-channel parameter per bin of acquisition time; items are events.
#include "Bench/AppBenchMain.h"
#include "Source/Analysis/Platforms/Kinetics/GTimeSeries.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Documents/Workspace/FWorkspace.h"

#include <benchmark/benchmark.h>

namespace {

constexpr SInt32 kTSBenchEvents = 10'000'000;
constexpr SInt32 kTSBenchBins = 4096;

struct TSBenchSetup {
    FWorkspace workspace;
    FSample sample{&workspace};
    GParameter* y = nullptr;
    TSBenchSetup()
    {
        sample.SetNRows(kTSBenchEvents);
        // Time rises through 4096 channels over the acquisition.
        GParameter* time = Make("Time", 4096);
        UInt16* t = time->GetDataPtr();
        for (SInt32 i = 0; i < kTSBenchEvents; ++i)
            t[i] = static_cast<UInt16>(static_cast<SInt64>(i) * kTSBenchBins / kTSBenchEvents);
        y = Make("FL1-A", 1024);
        UInt16* v = y->GetDataPtr();
        for (SInt32 i = 0; i < kTSBenchEvents; ++i) v[i] = static_cast<UInt16>((i * 7919LL + i / 97) % 1024);
    }
    GParameter* Make(const char* name, SInt32 range)
    {
        ParameterInfo info;
        info.bits = 16;
        info.range = range;
        info.gain = 1.0f;
        SString(name).CopyTo(info.name);
        GParameter* p = new GParameter(info, &sample);
        sample.AddParameter(p, false);
        p->CreateDataArray(-1);
        return p;
    }
};

TSBenchSetup& TheTSBenchSetup()
{
    static TSBenchSetup setup;
    return setup;
}

void BM_TimeSeries(benchmark::State& state)
{
    GParameter* y = TheTSBenchSetup().y;
    const TimeSeriesInfo info{kSmoothNone, 3, static_cast<UInt8>(state.range(0)), 512.0f, 90.0f};
    const ScalingInfo scaling{0.0, 0.0, 1};
    for (auto _ : state) {
        GTimeSeries series(y, nullptr, -1, kTSBenchBins, 1, info, scaling, 0.0f);
        benchmark::DoNotOptimize(series.GetItem(kTSBenchBins / 2));
    }
    state.SetItemsProcessed(state.iterations() * kTSBenchEvents);
}

}  // namespace

// Argument: the calculation (0 median, 1 mean, 4 percentage above).
BENCHMARK(BM_TimeSeries)->Arg(0)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
int main(int argc, char** argv) { return RunWorkspaceBenchmarks(argc, argv); }
