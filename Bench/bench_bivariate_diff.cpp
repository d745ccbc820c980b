// The bivariate difference of two populations of 1,000,000 events each (two
// overlapping 2-D clusters in one sample, through event-number gates), on
// the worker pool: building the difference grid (what a change of axes or
// contrast costs), a redraw (map picture and class statistics, what a
// bound step costs) and the search of the best bounds.
#include "Bench/AppBenchMain.h"
#include "Bench/GraphBenchSupport.h"
#include "SClass/Utilities/Pic.h"
#include "Source/Data/Gates/GateMaskManager.h"
#include "Source/Data/Gates/SMemberMgr.h"
#include "Source/Analysis/Platforms/Comparison/BivariateDifference.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

namespace {

// Times three stages of comparing two populations, all on one shared set of events that Setup()
// builds at the first call. Each benchmark fetches that setup before its loop, so generating
// events and computing gates is never timed. The grid benchmark builds a new difference in every
// pass; the other two build it once up front and time only what follows from it. They return early
// if that build fails, because their loops depend on the grid.
constexpr SInt32 kBivBenchEach = 1'000'000;

// Events 0 to 999,999 are population A and 1,000,000 to 1,999,999 are B. Both live in the same two
// parameters, and only their masks tell them apart.
struct BivBenchSetup {
    FWorkspace workspace;
    FSample* sample = nullptr;
    SInt32 maskA = -1, maskB = -1;
    MPTaskController pool{true};

    BivBenchSetup()
    {
        if (gTaskManager == nullptr) new TaskManager;
        // The global keeps pointing at this member after construction, so the setup has to outlive
        // every benchmark that uses the pool.
        gMPTaskController = &pool;
        SMemberMgr::EnsureLoopingSlots();
        sample = new FSample(&workspace);
        sample->SetNRows(2 * kBivBenchEach);
        UInt16* xs = graphbench::MakeBenchParameter(sample, "X")->GetDataPtr();
        UInt16* ys = graphbench::MakeBenchParameter(sample, "Y")->GetDataPtr();
        std::mt19937 random(29);
        std::normal_distribution<double> ax(400, 70), ay(520, 70), bx(560, 90), by(440, 90);
        for (SInt32 i = 0; i < 2 * kBivBenchEach; ++i) {
            const bool inA = i < kBivBenchEach;
            // The clamp must come before the cast: the normal tails are unbounded, and converting
            // a double outside the range of UInt16 is undefined.
            xs[i] = UInt16(std::clamp(inA ? ax(random) : bx(random), 0.0, 1023.0));
            ys[i] = UInt16(std::clamp(inA ? ay(random) : by(random), 0.0, 1023.0));
        }
        graphbench::LoadBenchGates(sample, 2 * kBivBenchEach);
        maskA = Population(0, kBivBenchEach - 1);
        maskB = Population(kBivBenchEach, 2 * kBivBenchEach - 1);
    }
    // Turns an inclusive range of event numbers into a mask. The gate gets its bounds before it is
    // computed, and the mask then has just that gate's bit set.
    SInt32 Population(SInt32 first, SInt32 last)
    {
        FGateMgr* gates = sample->GetGateMgr();
        FEventNumberGate* gate = gates->MakeEventGate();
        gate->SetGateBounds(first, last);
        gates->ComputeGateByIndex(gate->GetGateBit(), -1);
        const SInt32 mask = GMM_NewMask(SInt16(gates->GetMaskSize()));
        GMM_ModifyBit(mask, gate->GetGateBit(), 1);
        return mask;
    }
    BivEventSet A() const { return BivEventSet{sample, maskA}; }
    BivEventSet B() const { return BivEventSet{sample, maskB}; }
    bool Build(BivDifference& d) const
    {
        return BivBuildDifference(A(), B(), SString("X"), SString("Y"), nullptr, 0.5, d);
    }
};

BivBenchSetup& Setup()
{
    // Built once and never deleted, so the pool and the masks stay valid until the process ends.
    static BivBenchSetup* sSetup = new BivBenchSetup;
    return *sSetup;
}

void BM_BivDifferenceGrid(benchmark::State& state)
{
    BivBenchSetup& s = Setup();
    for (auto _ : state) {
        BivDifference d;
        if (!s.Build(d))
            state.SkipWithError("no grid");
        benchmark::DoNotOptimize(d.diff.data());
    }
    // The product starts from the 64-bit iteration count, so it does not overflow SInt32, as it
    // would after 1,074 passes of 2,000,000 events.
    state.SetItemsProcessed(state.iterations() * 2 * kBivBenchEach);
}
// Wall time is used because the CPU time of the main thread alone would leave out work done on the
// pool.
BENCHMARK(BM_BivDifferenceGrid)->Unit(benchmark::kMillisecond)->UseRealTime();

// A bound step: the map redrawn in class mode and the class statistics.
void BM_BivRedraw(benchmark::State& state)
{
    BivBenchSetup& s = Setup();
    BivDifference d;
    if (!s.Build(d)) {
        state.SkipWithError("no grid");
        return;
    }
    BivDrawSettings settings;
    settings.drawGated = true;
    SStringArray names;
    *names[0] = SString("X");
    *names[1] = SString("Y");
    SInt32 bound = 10;
    for (auto _ : state) {
        settings.boundHi = bound;
        settings.boundLo = -bound;
        std::unique_ptr<Pic> map(BivDrawMapPicture(d, settings, 260, 260));
        BivClassStats stats;
        BivComputeClassStats(d, s.A(), kBivBenchEach, s.B(), kBivBenchEach, names, -bound, bound, stats);
        benchmark::DoNotOptimize(stats.sensA);
        // Steps through 5, 10, ... 60 and starts over: 10 gives 15, 55 gives 60, and 60 gives 5.
        // No pass repeats the bounds of the one before.
        bound = bound % 60 + 5;
    }
    state.SetItemsProcessed(state.iterations() * 2 * kBivBenchEach);
}
BENCHMARK(BM_BivRedraw)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BivBoundSearch(benchmark::State& state)
{
    BivBenchSetup& s = Setup();
    BivDifference d;
    if (!s.Build(d)) {
        state.SkipWithError("no grid");
        return;
    }
    for (auto _ : state) {
        // Counting the events of both populations per bin belongs to the timed pass; building the
        // grid does not.
        const std::vector<SInt32> binsA = BivEventsPerBin(s.sample, s.maskA, SString("X"), SString("Y"));
        const std::vector<SInt32> binsB = BivEventsPerBin(s.sample, s.maskB, SString("X"), SString("Y"));
        BivROCResult roc;
        BivSearchBounds(d, binsA, kBivBenchEach, binsB, kBivBenchEach, roc);
        benchmark::DoNotOptimize(roc.bestHi);
    }
    state.SetItemsProcessed(state.iterations() * 2 * kBivBenchEach);
}
BENCHMARK(BM_BivBoundSearch)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return RunWorkspaceBenchmarks(argc, argv); }
