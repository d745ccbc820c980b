// Fitting the cell-cycle models to a 1024-bucket synthetic DNA histogram
// (G1 at 200 with an SD of 4 %, G2/G1 1.95, 60/25/15 % G1/S/G2, Poisson
// counts of 200,000 events). Each iteration fits a fresh copy of the raw
// histogram, smoothing included, on one thread.
//
// Reported: ms per fit.
#include "Source/HighLevelAppObjects/ClassLibraryServices.h"
#include "Source/Platforms/DNACellCycle/CCWatsonPragmatic.h"
#include "Tests/Source/Platforms/DNACellCycle/CCSyntheticHistograms.h"

#include <benchmark/benchmark.h>

namespace {

void BM_WatsonFit(benchmark::State& state)
{
    const ccsynth::DNACase dna{"bench", 200.0f, 0.04f, 1.95f, 60.0f, 25.0f, 15.0f, false};
    const auto raw = ccsynth::MakeDNAHistogram(dna, 99u);
    CCParameterOptions options[kCCOptionSlots];
    for (auto _ : state) {
        GHistogram histogram(raw.get());
        CCWatsonPragmatic model;
        SString saved;
        if (!model.Compute(&histogram, options, nullptr, saved)) state.SkipWithError("the fit failed");
        benchmark::DoNotOptimize(model.GetRMS());
    }
}
BENCHMARK(BM_WatsonFit)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    InstallClassLibraryServices();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
