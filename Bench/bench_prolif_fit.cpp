// Fitting the proliferation model with eight generations to a 1024-bucket
// histogram of a 4-decade log parameter (undivided peak at channel 850, SD
// 18 channels, ratio 0.5, 64,000 events with Poisson counts). Each iteration
// fits a fresh copy of the raw histogram, smoothing included, on one thread.
//
// Reported: ms per fit.
#include "Source/UI/HighLevelAppObjects/ClassLibraryServices.h"
#include "Source/Analysis/Platforms/Proliferation/CCProlif.h"
#include "Tests/Source/Platforms/Proliferation/ProlifSyntheticHistograms.h"

#include <benchmark/benchmark.h>

namespace {

void BM_ProlifFitLog(benchmark::State& state)
{
    const prolifsynth::ProlifCase generations{{4000, 6000, 9000, 12000, 14000, 10000, 6000, 3000}};
    const auto data = prolifsynth::MakeProlifData(generations, 99u);
    CCParameterOptions options[kCCOptionSlots];
    for (auto _ : state) {
        GHistogram histogram(data->histogram.get());
        CCProlif model(8);
        SString saved;
        if (!model.Compute(&histogram, options, nullptr, saved)) state.SkipWithError("the fit failed");
        benchmark::DoNotOptimize(model.GetRMS());
    }
}
BENCHMARK(BM_ProlifFitLog)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    InstallClassLibraryServices();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
