// Drawing the fitted cell-cycle models into a 500 x 300 picture: Watson,
// Dean-Jett-Fox with and without the synchronised peak and both
// two-population variants, each fitted to a 1024-bucket synthetic DNA
// histogram (G1 at 200, SD 4 %, G2/G1 1.95, 60/25/15 %, 200,000 events; the
// two-population histogram adds 60,000 events at 1.4 times G1). Every curve
// is drawn with its components, the sum and the fill patterns.
//
// Traced: the models' polygons are traced again for each picture (a new
// scale or size). Kept: a repeat at the same scale reuses them.
// Reported: ms per picture holding all five models.
#include "SClass/Utilities/Pic.h"
#include "Source/UI/HighLevelAppObjects/ClassLibraryServices.h"
#include "Source/Analysis/Platforms/DNACellCycle/CCDeanJettFox.h"
#include "Source/Analysis/Platforms/DNACellCycle/CCTwoPopulation.h"
#include "Source/Analysis/Platforms/DNACellCycle/CCWatsonPragmatic.h"
#include "Tests/Source/Platforms/DNACellCycle/CCSyntheticHistograms.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

struct DrawnModel {
    std::unique_ptr<CCModel> model;
    std::unique_ptr<GHistogram> histogram;
};

std::vector<DrawnModel> FittedModels()
{
    std::vector<DrawnModel> out;
    auto add = [&out](CCModel* model, bool twoPopulations) {
        DrawnModel d{std::unique_ptr<CCModel>(model), ccsynth::MakeBenchDNAHistogram(twoPopulations)};
        CCParameterOptions options[kCCOptionSlots];
        SString saved;
        d.model->Compute(d.histogram.get(), options, nullptr, saved);
        out.push_back(std::move(d));
    };
    add(new CCWatsonPragmatic, false);
    add(new CCFoxSynch(false), false);
    add(new CCFoxSynch(true), false);
    add(new CCTwoPop(false), true);
    add(new CCTwoPop(true), true);
    return out;
}

void DrawAllModels(benchmark::State& state, bool retrace)
{
    std::vector<DrawnModel> models = FittedModels();
    for (const DrawnModel& d : models)
        if (!d.model->IsValid()) state.SkipWithError("a fit failed");
    const SDimension16 size{500, 300};
    for (auto _ : state) {
        Pic pic;
        Rect frame{0, 0, size.height, size.width};
        {
            StPicOpen open(&pic, frame);
            for (DrawnModel& d : models) {
                if (retrace) d.model->DeleteComponentPolygons();
                const float peak = d.histogram->CentralPeakHeight();
                d.model->Draw(size, 0.0f, 1024.0f, 0.0f, 1.05f * peak * 4.0f, d.histogram.get(), true, true, true);
            }
        }
        benchmark::DoNotOptimize(pic.GetRecord().Length());
    }
}
BENCHMARK_CAPTURE(DrawAllModels, Traced, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DrawAllModels, Kept, false)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    InstallClassLibraryServices();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
