// Per-event channel-to-scale conversion of a sample parameter: a log scale
// through the shared lookup table (with and without dithering), the same
// scale through the formula, and the reverse search of the table.
#include "Bench/AppBenchMain.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Documents/Workspace/FWorkspace.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Two parameters with the same log scale but different ranges are filled once with a million
// channels each, and the benchmarks run over them event by event. The range decides the path: 1024
// goes through the table, 1000 through the formula. Both live in one shared set-up that is built
// on first use, before any timed loop starts.
constexpr SInt32 kEvents = 1000000;

struct Setup {
    // Declared before the sample, which is constructed with its address and must be destroyed
    // first.
    FWorkspace workspace;
    FSample sample{&workspace};
    GParameter* table = nullptr;
    GParameter* formula = nullptr;
    Setup()
    {
        sample.SetNRows(kEvents);
        table = Make("FL1-A", 1024);
        formula = Make("FL2-A", 1000);   // not a power of two: no table
    }
    GParameter* Make(const char* name, SInt32 range)
    {
        ParameterInfo info;
        info.bits = 16;
        info.range = range;
        info.log = 1;
        info.logOffset = 1.0f;
        info.decades = 4.0f;
        SString(name).CopyTo(info.name);
        GParameter* p = new GParameter(info, &sample);
        sample.AddParameter(p, false);
        // The array has to exist before GetDataPtr is called for the fill below.
        p->CreateDataArray(-1);
        UInt16* data = p->GetDataPtr();
        // 7919 shares no factor with 1024 or 1000, so the data run through every channel before
        // repeating, in scattered order: event 1 gets 751 for range 1024 and 919 for range 1000.
        // The LL is needed, as the product reaches about 7.9 billion.
        for (SInt32 i = 0; i < kEvents; ++i) data[i] = static_cast<UInt16>((i * 7919LL) % range);
        return p;
    }
};

Setup& TheSetup()
{
    static Setup setup;
    return setup;
}

void Run(benchmark::State& state, GParameter* p, bool dither)
{
    for (auto _ : state) {
        double sum = 0;
        for (SInt32 i = 0; i < kEvents; ++i) sum += p->ChannelToScale(p->GetShort(i), dither, true, i);
        // Using the sum keeps the compiler from dropping the conversions.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kEvents);
}

void BM_ChannelToScaleTable(benchmark::State& state) { Run(state, TheSetup().table, false); }
void BM_ChannelToScaleTableDithered(benchmark::State& state) { Run(state, TheSetup().table, true); }
void BM_ChannelToScaleFormula(benchmark::State& state) { Run(state, TheSetup().formula, true); }

void BM_ScaleToChannelTable(benchmark::State& state)
{
    GParameter* p = TheSetup().table;
    for (auto _ : state) {
        SInt64 sum = 0;
        // The scale values run from 1.0 to 9,999.0 and then start again.
        for (SInt32 i = 0; i < kEvents; ++i) sum += p->ScaleToChannel(1.0 + (i % 9999), true);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kEvents);
}

}  // namespace

BENCHMARK(BM_ChannelToScaleTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChannelToScaleTableDithered)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChannelToScaleFormula)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScaleToChannelTable)->Unit(benchmark::kMillisecond);
int main(int argc, char** argv) { return RunWorkspaceBenchmarks(argc, argv); }
