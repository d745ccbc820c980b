// Linear discriminants of 5 gated populations x 100,000 events x 10
// parameters of one sample held in memory: gathering the events into the
// analysis table, ALGLIB's Fisher analysis and the within-class variance
// share of every discriminant, as the discriminant tool's Compute runs them.
#include "Source/Data/Gates/FEventNumberGate.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/PCALDA/LDAAnalysis.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/Analysis/Workspace/Nodes/ReductionPopulations.h"

#include "Bench/AppBenchMain.h"

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <dataanalysis.h>

namespace {

// Synthetic events are built once and then put through the whole discriminant computation in every
// iteration. The setup fills the parameters block by block, one block per class, and lays an
// event-number gate with a population node over each block. The timed loop gathers those
// populations into a table, derives the discriminants from it and sums a variance figure for each
// of them.
constexpr SInt32 kLDABenchClasses = 5;
constexpr SInt32 kLDABenchPerClass = 100000;
constexpr SInt32 kLDABenchParameters = 10;

// A sample whose events are in memory: it never reads a file.
class LDABenchSample : public FSample {
public:
    LDABenchSample() : FSample(nullptr) {}
    // Zero reports success, so a request to reload leaves the values written by LDABenchData in
    // place.
    SInt16 Reload(bool) override { return 0; }
    using FSample::Reload;
};

struct LDABenchData {
    LDABenchSample* sample = new LDABenchSample;
    std::unique_ptr<FSampleNode> node;
    std::vector<FPopulationNode*> classes;
    SStringArray names;

    LDABenchData()
    {
        const SInt32 events = kLDABenchClasses * kLDABenchPerClass;
        // The fixed seed gives every run the same events, which keeps timings comparable.
        std::mt19937 rng(5);
        std::normal_distribution<double> noise(0.0, 150.0);
        for (SInt32 p = 0; p < kLDABenchParameters; ++p) {
            ParameterInfo info;
            info.bits = 16;
            info.range = 4096;
            info.gain = 1.0f;
            const SString name(("P" + std::to_string(p)).c_str());
            name.CopyTo(info.name);
            *names[SStringArray::NextNewElement] = name;
            auto* parm = new GParameter(info, sample);
            parm->CreateDataArray(events);
            // Class c sits at its own centre; the channels are correlated.
            for (SInt32 e = 0; e < events; ++e) {
                // Integer division makes the classes consecutive blocks: event 250,000 belongs to
                // class 2.
                const SInt32 c = e / kLDABenchPerClass;
                // For parameter 0, class 2 is centred on 1500 + 120 * 2 * 2 = 1980, but class 3 on
                // 1500, since (0 + 3) % 3 is 0. The last term depends on the event alone, so it
                // shifts all parameters of an event together.
                const double v = 1500.0 + 120.0 * c * ((p + c) % 3) + noise(rng) + 0.3 * (e % 97);
                // Clamping keeps values inside the declared range of 4096 and keeps a negative one
                // from reaching the unsigned conversion.
                parm->SetShort(e, UInt16(std::clamp(v, 0.0, 4095.0)));
            }
            sample->AddParameter(parm, false);
        }
        sample->SetNRows(events);
        node = std::make_unique<FSampleNode>(sample, SString("Bench"), nullptr);
        sample->MakeGateMgr();
        FGateMgr* gates = sample->GetGateMgr();
        gates->SetNewRowCount(UInt32(events));
        gates->Load();
        for (SInt32 c = 0; c < kLDABenchClasses; ++c) {
            FEventNumberGate* gate = gates->MakeEventGate();
            // Both bounds are inclusive, so class 1 covers events 100,000 to 199,999. They must
            // follow the same blocks as the fill loop above, or the populations would mix classes.
            gate->SetGateBounds(c * kLDABenchPerClass, (c + 1) * kLDABenchPerClass - 1);
            const SString name(("C" + std::to_string(c)).c_str());
            FPopulationNode* population = node->CreatePopulationNode(name, node.get(), gate->GetGateBit());
            node->AddPopulationNode(population, node.get());
            gate->SetPopulation(population);
            classes.push_back(population);
        }
    }
};

void BM_LDAComputeFivePopulations(benchmark::State& state)
{
    // Being static, the data is built on the first call only and outside the timed loop, even when
    // the library calls this function again to settle the iteration count.
    static LDABenchData data;
    const StReductionPopulations populations(data.classes);
    for (auto _ : state) {
        // The table is declared inside the loop so that each iteration pays for filling a new one.
        alglib::real_2d_array xy;
        const SInt32 rows = GatherLDAEvents(populations.Get(), data.names, xy);
        T2DSArray<double> w;
        ComputeLDADiscriminants(xy, rows, kLDABenchParameters, kLDABenchClasses, w);
        double sum = 0.0;
        for (SInt32 d = 0; d < kLDABenchParameters; ++d) sum += LDAVarianceReduction(xy, rows, w, d);
        // Using the sum keeps the compiler from dropping the variance calls as unused work.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kLDABenchClasses * kLDABenchPerClass);
}
BENCHMARK(BM_LDAComputeFivePopulations)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return RunAppBenchmarks(argc, argv); }
