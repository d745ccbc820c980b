// The probability-binning tree on the main thread: building it from a
// control of 1,000,000 events x 8 parameters at 300 bins (bins of fewer
// than 3,333 events), and counting 1,000,000 test events through it.
//
// Also a many-sample run: 20 samples of 100,000 events x 8 parameters
// against 2 pooled controls at 1,000 bins, no gates.
//
// Reported: ms per pass and events/s.
#include "Bench/AppBenchMain.h"
#include "Bench/GraphBenchSupport.h"
#include "SClass/Strings/SStringArray.h"
#include "Source/UI/HighLevelAppObjects/ClassLibraryServices.h"
#include "Source/Analysis/Platforms/Comparison/MultiDimCompare.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>

namespace {

// Samples of synthetic normal events are made once and shared by the benchmarks through a static
// set-up. Building the tree leaves its divisions in the shared definition, and the filter
// benchmark counts the test sample through those same divisions. The many-sample run uses only the
// workspace and parameter names of that set-up and adds its own smaller samples. Failures are
// reported through the benchmark state.
constexpr SInt32 kPBBenchEvents = 1'000'000;
constexpr SInt32 kPBBenchParameters = 8;
constexpr SInt32 kPBBenchBins = 300;

// A sample of normal events on 8 parameters, each spread differently.
FSample* MakePBBenchSample(FWorkspace& workspace, UInt32 seed, double shift, SInt32 events = kPBBenchEvents)
{
    FSample* sample = new FSample(&workspace);
    sample->SetNRows(events);
    std::mt19937 random(seed);
    for (SInt32 p = 0; p < kPBBenchParameters; ++p) {
        const std::string name = "P" + std::to_string(p);
        GParameter* parm = graphbench::MakeBenchParameter(sample, name.c_str());
        UInt16* data = parm->GetDataPtr();
        const double sd = 60.0 + 12.0 * p;
        // Only P0 is shifted, by a fraction of its own spread. A shift of 0.3 moves its mean by
        // 0.3 * 60 = 18 channels, from 420 to 438; P7 has mean 525 and spread 144 in any sample.
        std::normal_distribution<double> d(420.0 + 15.0 * p + (p == 0 ? shift * sd : 0.0), sd);
        // The clamp keeps the tails within channels 0 to 1023. Without it a negative value would
        // be converted to an unsigned type, which C++ leaves undefined.
        for (SInt32 i = 0; i < events; ++i) data[i] = UInt16(std::clamp(d(random), 0.0, 1023.0));
    }
    graphbench::LoadBenchGates(sample, events);
    return sample;
}

struct PBBenchSetup {
    FWorkspace workspace;
    FSample* control = nullptr;
    FSample* test = nullptr;
    // Holds both the settings for the build and its result, the divisions, so it must outlive the
    // MultiDimCompare that fills it.
    LeafComparison cDef;
    PBBenchSetup()
    {
        InstallClassLibraryServices();
        control = MakePBBenchSample(workspace, 1, 0.0);
        // Another seed and a shifted P0 make the test differ from the control.
        test = MakePBBenchSample(workspace, 2, 0.3);
        cDef.divisionMethod = kDivisionMaxVariance;
        // These names must match the ones MakePBBenchSample gives its parameters, P0 to P7.
        for (SInt32 p = 0; p < kPBBenchParameters; ++p)
            *cDef.treeParameters[SStringArray::NextNewElement] = SString(("P" + std::to_string(p)).c_str());
        // Integer division: 1,000,000 / 300 gives 3,333.
        cDef.maxLeafEvents = kPBBenchEvents / kPBBenchBins;
    }
};

PBBenchSetup& ThePBBenchSetup()
{
    static PBBenchSetup setup;
    return setup;
}

void BM_PBTreeBuild(benchmark::State& state)
{
    PBBenchSetup& setup = ThePBBenchSetup();
    for (auto _ : state) {
        MultiDimCompare compare;
        if (!setup.control || !compare.BuildComparisonTree(setup.control, -1, setup.cDef, false))
            state.SkipWithError("no tree");
        benchmark::DoNotOptimize(setup.cDef.divisions.data());
    }
    state.SetItemsProcessed(state.iterations() * kPBBenchEvents);
    // Counts the divisions whose lowerLeaf is 0, taken as the leaves, in the tree left by the last
    // pass.
    state.counters["leaves"] =
        double(std::count_if(setup.cDef.divisions.begin(), setup.cDef.divisions.end(),
                             [](const LeafDivision& d) { return d.lowerLeaf == 0; }));
}
BENCHMARK(BM_PBTreeBuild)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PBTreeFilter(benchmark::State& state)
{
    PBBenchSetup& setup = ThePBBenchSetup();
    MultiDimCompare compare;
    // When this benchmark is run alone, no earlier one has built the tree, so it is built here,
    // outside the timing. Otherwise the divisions already in the definition are used.
    if (setup.cDef.divisions.empty()) compare.BuildComparisonTree(setup.control, -1, setup.cDef, false);
    std::vector<SInt32> counts;
    for (auto _ : state) {
        if (!compare.FilterSampleThroughTree(setup.test, -1, setup.cDef, counts, true, false))
            state.SkipWithError("not counted");
        benchmark::DoNotOptimize(counts.data());
    }
    state.SetItemsProcessed(state.iterations() * kPBBenchEvents);
}
BENCHMARK(BM_PBTreeFilter)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr SInt32 kPBMultiSamples = 20;
constexpr SInt32 kPBMultiEvents = 100'000;

void BM_PBMultiSampleRun(benchmark::State& state)
{
    PBBenchSetup& setup = ThePBBenchSetup();
    // The library may call this function several times to settle the iteration count; being
    // static, the samples are made only once.
    static std::vector<FPopulationNode*> nodes;
    if (nodes.empty())
        for (SInt32 i = 0; i < kPBMultiSamples; ++i) {
            // Seeds run from 100 to 119 and the shift cycles through 0, 0.05, 0.10, 0.15 and 0.20,
            // so the samples differ from one another by known amounts.
            FSample* sample = MakePBBenchSample(setup.workspace, UInt32(100 + i), 0.05 * (i % 5), kPBMultiEvents);
            // Kept for the process, as the sample it names.
            nodes.push_back(new FSampleNode(sample, SString("S"), &setup.workspace));
        }
    // The first two samples are the controls; the elements not listed are false.
    bool controls[kPBMultiSamples] = {true, true};
    std::vector<float> chi(kPBMultiSamples);
    for (auto _ : state) {
        MultiDimCompare compare;
        // Set anew in each pass, so that nothing the call may write to them carries over into the
        // next.
        SInt32 bins = 1000, controlEvents = 0;
        if (!compare.MultiChiSquare(nodes, controls, setup.cDef.treeParameters, bins, chi.data(), controlEvents, false,
                                    true, true))
            state.SkipWithError("nothing computed");
        benchmark::DoNotOptimize(chi.data());
    }
    state.SetItemsProcessed(state.iterations() * kPBMultiSamples * kPBMultiEvents);
}
BENCHMARK(BM_PBMultiSampleRun)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return RunWorkspaceBenchmarks(argc, argv); }
