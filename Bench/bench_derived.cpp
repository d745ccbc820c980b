// A derived parameter of the full formula language computed over the events
// of a sample: on one thread through ComputeParm (the path the sample takes),
// and in ranges on all cores, one interpreter per thread.
#include "Bench/AppBenchMain.h"
#include "Source/Data/Platforms/DerivedParameters/DerivedParameterManager.h"
#include "Source/Data/Parameters/DerivedParameterRecords.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Documents/Workspace/FWorkspace.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr SInt32 kEvents = 1000000;
// The data contain zeros (event 0 is 0 in both parameters), so MAX keeps the argument of LOG at 1
// or more.
const char* const kFormula = "LOG(MAX(FSC,1))*2.5+SSC/3";

struct DerivedSample {
    FWorkspace workspace;
    FSample sample{&workspace};
    // Found in the sample by name and not deleted here. The constructor aborts if the lookup
    // fails, so it is not null once construction is done.
    GParameter* derived = nullptr;

    DerivedSample()
    {
        sample.SetNRows(kEvents);
        for (const char* name : {"FSC", "SSC"}) {
            auto* p = new GParameter(SString(name), SString(), &sample);
            p->SetDataLength(10);
            p->SetDataRange(1024);
            p->SetNumEvents(kEvents);
            p->CreateDataArray(kEvents);
            // The first letter picks the step, so the two parameters get different sequences:
            // event 1 is 7919 % 1024 = 751 for FSC and 104729 % 1024 = 281 for SSC. The long long
            // steps keep the product from overflowing.
            for (SInt32 i = 0; i < kEvents; ++i)
                p->SetShort(i, static_cast<UInt16>((i * (name[0] == 'F' ? 7919LL : 104729LL)) % 1024));
            sample.AddParameter(p, false);
        }
        DerivedParameterManager dp(sample);
        SString formula(kFormula), name("D"), label;
        char* record = dp.CreateAlgebraicParameterSpec(formula, name, label, false, 1024, 0.0, 0.0f, 1.0f);
        // The call returns a status and not the parameter, which is why the new parameter is
        // looked up by name below.
        if (dp.AddNewDerivedParm(record) != kDPAddedParameter)
            std::abort();
        DisposeDPRecord(record);
        derived = sample.FindParmByName(SString("D"), false);
        if (derived == nullptr)
            std::abort();
    }
};

// Built on the first call and shared by both benchmarks, which write their results to the same
// derived parameter.
DerivedSample& TheSample()
{
    static DerivedSample s;
    return s;
}

void Report(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * kEvents);
    state.counters["events_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kEvents, benchmark::Counter::kIsRate);
}

void BM_DerivedComputeParm(benchmark::State& state)
{
    DerivedSample& s = TheSample();
    for (auto _ : state) {
        s.sample.ComputeParm(s.derived);
        benchmark::DoNotOptimize(s.derived->GetDataPtr());
    }
    Report(state);
}

void BM_DerivedRanges(benchmark::State& state)
{
    DerivedSample& s = TheSample();
    const int threads = static_cast<int>(state.range(0));
    // The event count and the array are set up once, before any thread starts, and stay outside
    // the measured time.
    s.derived->SetNumEvents(kEvents);
    s.derived->CreateDataArray(-1);
    DerivedParameterManager dp(s.sample);
    for (auto _ : state) {
        // Threads are started and joined in every iteration, so their start-up cost is part of the
        // result.
        std::vector<std::thread> pool;
        // Adding one makes up for the integer division: with 3 threads a slice is 333,334 rather
        // than 333,333, which would leave out the last event. Each range begins where the one
        // before it ends.
        const SInt32 slice = kEvents / threads + 1;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back([&, t] { dp.ComputeAlgebraicRange(s.derived, t * slice, (t + 1) * slice); });
        // All threads must be joined before the iteration ends, since they use slice and dp by
        // reference; only t is captured by value, as the loop changes it.
        for (std::thread& th : pool)
            th.join();
        benchmark::DoNotOptimize(s.derived->GetDataPtr());
    }
    Report(state);
}

void ThreadCounts(benchmark::internal::Benchmark* b)
{
    // The library may report 0 when it cannot tell the number of cores; then, as with one core,
    // only the single-thread case is registered.
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    b->Arg(1);
    if (cores > 1)
        b->Arg(cores);
}

BENCHMARK(BM_DerivedComputeParm)->UseRealTime()->Unit(benchmark::kMillisecond);
// Wall time is needed here: the main thread mostly waits in join, so its own CPU time would miss
// the work of the others.
BENCHMARK(BM_DerivedRanges)->Apply(ThreadCounts)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunWorkspaceBenchmarks(argc, argv); }
