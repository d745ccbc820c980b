// The derive-parameters dialog's preview: a four-operator formula evaluated
// over every event of a sample and its values sorted, one core.
#include "Bench/AppBenchMain.h"
#include "Source/UI/Platforms/DerivedParameters/FDeriveParametersDialog.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Documents/Workspace/FWorkspace.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace {

constexpr SInt32 kPreviewEvents = 1000000;

// The sample is built with the workspace's address, so the workspace must be declared first:
// members are constructed in this order and destroyed in reverse.
struct PreviewSample {
    FWorkspace workspace;
    FSample sample{&workspace};

    PreviewSample()
    {
        sample.SetNRows(kPreviewEvents);
        const long long steps[] = {7919LL, 104729LL, 15485863LL};
        const char* names[] = {"FSC", "SSC", "FL1"};
        for (int k = 0; k < 3; ++k) {
            auto* p = new GParameter(SString(names[k]), SString(), &sample);
            p->SetDataLength(10);
            p->SetDataRange(1024);
            p->SetNumEvents(kPreviewEvents);
            p->CreateDataArray(kPreviewEvents);
            // The long long steps make the product 64-bit; near the last event i * 15485863 is
            // about 1.5e13, far beyond 32 bits. The steps are odd, so each run of 1024 events
            // takes every value from 0 to 1023 once. Event 1 of FSC gets 7919 % 1024 = 751.
            for (SInt32 i = 0; i < kPreviewEvents; ++i) p->SetShort(i, static_cast<UInt16>((i * steps[k]) % 1024));
            sample.AddParameter(p, false);
        }
    }
};

void BM_DerivePreviewFourOperators(benchmark::State& state)
{
    // Static, so the million-event sample is built once even when the library calls this function
    // repeatedly to settle the iteration count.
    static PreviewSample s;
    const SString formula("FSC*2+SSC/4-FL1");
    std::vector<float> values;
    for (auto _ : state) {
        // The same vector is passed each time, and a formula that fails ends the run rather than
        // being timed.
        if (!FDeriveParametersDialog::FormulaValues(s.sample, formula, values, false)) std::abort();
        benchmark::DoNotOptimize(values.data());
    }
    if (values.size() != static_cast<size_t>(kPreviewEvents)) std::abort();
    state.SetItemsProcessed(state.iterations() * kPreviewEvents);
}

BENCHMARK(BM_DerivePreviewFourOperators)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return RunWorkspaceBenchmarks(argc, argv); }
