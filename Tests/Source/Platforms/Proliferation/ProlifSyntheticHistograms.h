#pragma once
// Synthetic dye-dilution data for the proliferation tests and benchmark:
// generation peaks on a 4-decade, 1024-channel log parameter, generation g
// at ratio^g of the undivided fluorescence (no background), Poisson counts
// per channel turned into the events of a sample.
#include "Source/Data/GraphingAlgsAndObjs/GHistogram.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Tests/Source/Platforms/DNACellCycle/CCSyntheticHistograms.h"

#include <memory>
#include <random>
#include <vector>

namespace prolifsynth {

constexpr SInt32 kChannels = 1024;

struct ProlifCase {
    std::vector<double> cells;      // expected cells per generation
    double undivided = 850.0;       // channel of generation 0
    double sdChannels = 18.0;       // every peak's SD on the log axis
    double ratio = 0.5;
};

struct ProlifData {
    std::unique_ptr<FWorkspace> workspace = std::make_unique<FWorkspace>();
    std::unique_ptr<FSample> sample;
    GParameter* parameter = nullptr;
    std::unique_ptr<GHistogram> histogram;   // 1024 buckets of the parameter
    std::vector<double> centres;             // channel of each generation
};

inline std::unique_ptr<ProlifData> MakeProlifData(const ProlifCase& c, unsigned seed)
{
    auto d = std::make_unique<ProlifData>();
    d->sample = std::make_unique<FSample>(d->workspace.get());
    auto* p = new GParameter(SString("CFSE-A"), SString(), d->sample.get());
    p->SetAxisValues(1, 1.0, 4.0f, kChannels);
    p->SetDataLength(16);
    p->SetDataRange(kChannels);
    d->sample->AddParameter(p, false);
    d->parameter = p;

    const double top = p->ChannelToScaleF(static_cast<float>(c.undivided));
    std::vector<double> expected(static_cast<size_t>(kChannels), 0.0);
    double scale = top;
    for (double n : c.cells) {
        const double centre = p->ScaleToDoubleChannel(scale);
        d->centres.push_back(centre);
        for (SInt32 i = 0; i < kChannels; ++i)
            expected[static_cast<size_t>(i)] += n * ccsynth::NormalDensity(i, centre, c.sdChannels);
        scale *= c.ratio;
    }
    std::mt19937 rng(seed);
    std::vector<UInt16> events;
    for (SInt32 i = 0; i < kChannels; ++i)
        events.insert(events.end(), static_cast<size_t>(ccsynth::PoissonSample(rng, expected[static_cast<size_t>(i)])),
                      static_cast<UInt16>(i));
    const SInt32 count = static_cast<SInt32>(events.size());
    d->sample->SetNRows(count);
    p->CreateDataArray(count);
    std::copy(events.begin(), events.end(), p->GetDataPtr());
    // The whole-sample cache is keyed by the parameter's address, which a
    // later fixture may reuse.
    GHistogram::ReleasePersistentHistogram();
    d->histogram = std::make_unique<GHistogram>(p, nullptr, -1, kChannels, 0, -1, false, false);
    GHistogram::ReleasePersistentHistogram();
    return d;
}

}  // namespace prolifsynth
