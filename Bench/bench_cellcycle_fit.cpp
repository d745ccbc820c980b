// Fitting the cell-cycle models to a 1024-bucket synthetic DNA histogram
// (G1 at 200 with an SD of 4 %, G2/G1 1.95, 60/25/15 % G1/S/G2, Poisson
// counts of 200,000 events; the two-population fits also get a second
// population of 60,000 events at 1.4 times G1). Each iteration fits a fresh
// copy of the raw histogram, smoothing included, on one thread.
//
// Reported: ms per fit.
#include "Source/UI/HighLevelAppObjects/ClassLibraryServices.h"
#include "Source/Analysis/Platforms/DNACellCycle/CCDeanJettFox.h"
#include "Source/Analysis/Platforms/DNACellCycle/CCTwoPopulation.h"
#include "Source/Analysis/Platforms/DNACellCycle/CCWatsonPragmatic.h"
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

template <class Model>
void RunJointFit(benchmark::State& state, bool flag, bool twoPopulations)
{
    const auto raw = ccsynth::MakeBenchDNAHistogram(twoPopulations);
    CCParameterOptions options[kCCOptionSlots];
    for (auto _ : state) {
        GHistogram histogram(raw.get());
        Model model(flag);
        SString saved;
        if (!model.Compute(&histogram, options, nullptr, saved)) state.SkipWithError("the fit failed");
        benchmark::DoNotOptimize(model.GetRMS());
    }
}
void BM_FoxFit(benchmark::State& state, bool synch) { RunJointFit<CCFoxSynch>(state, synch, false); }
void BM_TwoPopFit(benchmark::State& state, bool dividing) { RunJointFit<CCTwoPop>(state, dividing, true); }
BENCHMARK_CAPTURE(BM_FoxFit, DeanJettFox, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FoxFit, DeanJettFoxSynch, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TwoPopFit, TwoPopulations, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TwoPopFit, TwoPopulationsDividing, true)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    InstallClassLibraryServices();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
