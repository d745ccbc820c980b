// The acquisition check of one loaded sample of 1,000,000 events and 20
// parameters (19 measured, one time parameter over 60 seconds): 40 slice
// medians per parameter, their deviation and trend, the event rate. One core.
#include "Bench/AppBenchMain.h"
#include "SClass/Strings/SStringTable.h"
#include "Source/Data/FCSAndRelated/FFCSHeader.h"
#include "Source/Data/Sample/FSampleValidityCheck.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Documents/Workspace/FWorkspace.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

constexpr SInt32 kValidityEvents = 1000000;
constexpr int kValidityMeasured = 19;

// Its events stay where the benchmark put them.
class LoadedSample : public FSample {
public:
    // The sample is built on the workspace it is given; ValidityBenchSample passes the address of
    // its own workspace member.
    explicit LoadedSample(FWorkspace* workspace) : FSample(workspace) {}
    SInt16 Reload(bool) override
    {
        // A reload only marks the data as loaded and reports success, so the arrays filled by
        // ValidityBenchSample stay in use and no file is read.
        fDataLoaded = 1;
        return noErr;
    }
};

struct ValidityBenchSample {
    // The workspace is declared before the sample because the sample is constructed with its
    // address; it is also destroyed after the sample.
    FWorkspace workspace;
    LoadedSample sample{&workspace};

    ValidityBenchSample()
    {
        auto* header = new FFCSHeader;
        header->SetKeywordValue(SString("$DATE"), SString("01-JAN-2020"));
        header->SetKeywordValue(SString("$BTIM"), SString("10:00:00"));
        header->SetKeywordValue(SString("$ETIM"), SString("10:01:00"));
        sample.SetFCSHeader(header);
        sample.SetNRows(kValidityEvents);
        UInt32 seed = 12345;
        // The bound is inclusive: k = 0 to 18 make FL1-A to FL19-A, and k = 19 makes the time
        // parameter.
        for (int k = 0; k <= kValidityMeasured; ++k) {
            const bool time = k == kValidityMeasured;
            const std::string name = time ? "Time" : "FL" + std::to_string(k + 1) + "-A";
            auto* p = new GParameter(SString(name.c_str()), SString(), &sample);
            p->SetDataLength(time ? 16 : 10);
            p->SetDataRange(time ? 65536 : 1024);
            p->SetNumEvents(kValidityEvents);
            p->CreateDataArray(kValidityEvents);
            for (SInt32 i = 0; i < kValidityEvents; ++i) {
                // The generator wraps modulo 2^32 and starts from a fixed seed, so every run
                // checks the same data.
                seed = seed * 1664525u + 1013904223u;
                // Time rises evenly from 0 to 65534; the product reaches about 65.5 billion, hence
                // the 64-bit step. Other values take the top ten bits of the seed: 1023 % 400 =
                // 223 gives 423, and the range 200 to 599 fits the 1024 channels.
                const UInt16 value = time ? UInt16(SInt64(i) * 65535 / kValidityEvents)
                                          : UInt16(200 + (seed >> 22) % 400);
                p->SetShort(i, value);
            }
            sample.AddParameter(p, false);
        }
        if (sample.FindTimeParm(false) == nullptr) std::abort();
    }
};

ValidityBenchSample& TheValiditySample()
{
    static ValidityBenchSample s;
    return s;
}

void BM_SampleValidityCheck(benchmark::State& state)
{
    ValidityBenchSample& s = TheValiditySample();
    SString report;
    SStringTable details;
    for (auto _ : state) {
        s.sample.ClearAllConsistencyChecks();
        FSampleValidityCheck::RunConsistencyCheck(&s.sample, report, details);
        benchmark::DoNotOptimize(details.GetNRows());
    }
    // This expects 19 + 2 = 21 rows after the last pass. As details is reused by every pass, rows
    // piling up from pass to pass would fail here too.
    if (details.GetNRows() != kValidityMeasured + 2) state.SkipWithError("not every parameter was checked");
    state.SetItemsProcessed(state.iterations() * kValidityEvents);
}

}  // namespace

BENCHMARK(BM_SampleValidityCheck)->Unit(benchmark::kMillisecond);
int main(int argc, char** argv) { return RunWorkspaceBenchmarks(argc, argv); }
