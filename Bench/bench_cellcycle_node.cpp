// Recalculating a cell-cycle node on a population of 1,000,000 DNA events
// (G1 at 200 channels with an SD of 4 %, G2/G1 1.95, 60/25/15 % G1/S/G2, on
// 1024 channels): the histogram, the Dean-Jett-Fox fit, the S phase split in
// quarters and the overlay statistic (mean channel) of every phase, each
// through a temporary gate; gates and histogram on the worker pool.
//
// Reported: ms per recalculation.
#include "Bench/AppBenchMain.h"
#include "Bench/GraphBenchSupport.h"
#include "Source/Data/GraphingAlgsAndObjs/GHistogram.h"
#include "Source/UI/HighLevelAppObjects/ClassLibraryServices.h"
#include "Source/Data/MultiProcessing/MPTaskController.h"
#include "Source/Analysis/Platforms/DNACellCycle/FCCNode.h"
#include "Source/Data/Parameters/StatisticTypes.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>

namespace {

// Builds a sample with one population and a cell-cycle node below it, then recalculates that node
// over and over. The setup is static, so it survives when the library calls the benchmark again to
// settle the iteration count. Each pass first discards what the last one left behind,
// recalculates, and then checks both the model and the phase statistics, so a pass that computed
// nothing is reported as an error.
constexpr SInt32 kCCBenchEvents = 1'000'000;

struct CCNodeBenchSetup {
    FWorkspace workspace;
    FSample* sample = nullptr;
    FSampleNode* root = nullptr;
    FPopulationNode* population = nullptr;
    FCCNode* node = nullptr;
    CCNodeBenchSetup()
    {
        InstallClassLibraryServices();
        if (gTaskManager == nullptr) gTaskManager = new TaskManager;
        sample = new FSample(&workspace);
        sample->SetNRows(kCCBenchEvents);
        GParameter* dna = graphbench::MakeBenchParameter(sample, "FL2-A");
        std::mt19937 random(23);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        // Both spreads are 4 % of their mean: 0.04 * 200 = 8 and 0.04 * 390 = 15.6, with 390 =
        // 1.95 * 200.
        std::normal_distribution<double> g1(200.0, 8.0), g2(390.0, 15.6);
        UInt16* data = dna->GetDataPtr();
        for (SInt32 i = 0; i < kCCBenchEvents; ++i) {
            const double u = unit(random);
            // One draw picks the phase: below 0.6 is G1, from there to 0.85 is S, and the
            // remaining 15 % is G2. S events spread evenly between the peaks, so a second draw of
            // 0.5 lands at 295.
            const double v = u < 0.6 ? g1(random) : u < 0.85 ? 200.0 + unit(random) * 190.0 : g2(random);
            data[i] = UInt16(std::clamp(v, 0.0, 1023.0));
        }
        graphbench::LoadBenchGates(sample, kCCBenchEvents);
        root = new FSampleNode(sample, SString("S"), &workspace);
        FEventNumberGate* gate = sample->GetGateMgr()->MakeEventGate();
        // The bounds are inclusive and cover every event, so the population is the whole sample.
        gate->SetGateBounds(0, kCCBenchEvents - 1);
        population = root->CreatePopulationNode(SString("All"), root, gate->GetGateBit());
        root->AddPopulationNode(population, root);
        gate->SetPopulation(population);
        node = new FCCNode(population);
        population->InsertChild(node, false);
        node->SetFeatureFlags(kCCDefaultFeatureFlags | kCCSplitSPhase | kCCOverlayStats);
        CCModelsOptions options = node->GetModelsOptions();
        // All models are switched off before one is switched on, so the time does not depend on
        // which are shown by default.
        std::fill(std::begin(options.show), std::end(options.show), UInt8(0));
        options.show[kCCShowDeanJettFox] = 1;
        node->SetModelsOptions(options);
        node->SetStat(MakeXMLString(kStat_ChannelMean, SString(), SString(), SString("FL2-A"), SString(), SString()));
    }
};

void BM_CellCycleNodeRecalculate(benchmark::State& state)
{
    static CCNodeBenchSetup setup;
    static MPTaskController* pool = new MPTaskController(true);
    // Installed after the setup is built and set again on each call, because the end of the
    // function clears it.
    gMPTaskController = pool;
    for (auto _ : state) {
        // Every pass counts and fits afresh.
        GHistogram::ReleasePersistentHistogram();
        // These resets must precede the recalculation; otherwise a later pass could reuse earlier
        // results and time less work.
        setup.node->InvalidateModels(false);
        setup.node->GetSavedCoefficients().Clear();
        setup.node->RecalculateSelf(true);
        if (!setup.node->GetModelsInfo()->valid) state.SkipWithError("the node did not compute");
        SInt16 count = 0;
        FloatPoint* points = nullptr;
        double min = 0, range = 0;
        setup.node->GetPhaseStats(count, points, min, range);
        // The expected count belongs to the feature flags chosen in the setup, so changing those
        // may require changing this number.
        if (count != 8) state.SkipWithError("no phase statistics");
        benchmark::DoNotOptimize(points);
    }
    gMPTaskController = nullptr;
}
BENCHMARK(BM_CellCycleNodeRecalculate)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return RunWorkspaceBenchmarks(argc, argv); }
