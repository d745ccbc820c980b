// Compensating a whole synthetic sample (FSample::CalcCompensation): 1,000,000
// events of 20 measured parameters through LU on linear and on logarithmic
// parameters, least squares by pivoted QR (30 detectors, 20 outputs) and by
// the weighted pseudo-inverse. Arg 0: one core (no pool); 1: the pool on all
// cores. Items are events.
#include "Platform/Multiprocessing/Multiprocessing.h"
#include "Source/FCSAndRelated/FFCSHeader.h"
#include "Source/MultiProcessing/MPTaskController.h"
#include "Source/Platforms/Compensation/FCalcDimMgr.h"
#include "Source/Preferences/QyntelAppPreferences.h"
#include "Source/Sample/FSample.h"
#include "Source/Sample/GParameter.h"
#include "Source/Tasks/TaskManager.h"
#include "Source/Workspace/FWorkspace.h"

#include <benchmark/benchmark.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr SInt32 kCompBenchEvents = 1000000;

// Events set here; nothing to read, and the computed state can be cleared.
class CompBenchSample : public FSample {
public:
    using FSample::FSample;
    SInt16 Reload(bool) override { return noErr; }
    void Invalidate() { fCompensated = 0; }
};

MPTaskController& CompBenchPool()
{
    static MPTaskController pool(true);
    return pool;
}

enum CompBenchKind { kCompBenchLinearLU, kCompBenchLogLU, kCompBenchQR, kCompBenchWeighted };

std::string CompBenchText(CompBenchKind kind, int outputs, int detectors, std::mt19937& rng)
{
    std::uniform_real_distribution<double> spill(0.0, 0.3 / detectors);
    std::ostringstream t;
    t.precision(10);
    const bool spectral = kind == kCompBenchQR || kind == kCompBenchWeighted;
    t << (spectral ? "*Bench" : "Bench") << "\r<\t>\r";
    if (spectral) {
        for (int r = 0; r < outputs; ++r) t << (r ? "\t" : "") << "F" << r;
        t << "\r";
    }
    for (int c = 0; c < detectors; ++c) t << (c ? "\t" : "") << "D" << c;
    t << "\r";
    for (int r = 0; r < outputs; ++r) {
        for (int c = 0; c < detectors; ++c) t << (c ? "\t" : "") << (r == c ? 1.0 : spill(rng));
        t << "\r";
    }
    if (kind == kCompBenchWeighted) {
        t << "Weights\r";
        for (int c = 0; c < detectors; ++c) t << (c ? "\t" : "") << 1.0;
        t << "\r";
    }
    return t.str();
}

void BM_CalcCompensation(benchmark::State& state, CompBenchKind kind)
{
    static TaskManager tasks;
    FWorkspace workspace;
    GenericPreferences* prefs = PrefObj(workspace.WorkspacePreferences());
    if (prefs != nullptr) prefs->GetPreferenceSource(DT_TransformCompByDefault)->DT_TransformCompByDefault = false;
    const bool spectral = kind == kCompBenchQR || kind == kCompBenchWeighted;
    const int outputs = 20, detectors = spectral ? 30 : 20;
    const bool log = kind != kCompBenchLinearLU;
    auto* s = new CompBenchSample(&workspace);
    auto* header = new FFCSHeader;
    header->SetKeywordValue(SString("$TOT"), SString("0"));
    s->SetFCSHeader(header);
    s->SetNRows(kCompBenchEvents);
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> channel(0, 1023);
    for (int c = 0; c < detectors; ++c) {
        auto* p = new GParameter(SString(("D" + std::to_string(c)).c_str()), SString(), s);
        p->SetAxisValues(log ? 1 : 0, 1.0, log ? 4.0f : 0.0f, 1024);
        p->SetDataLength(16);
        p->SetDataRange(1024);
        s->AddParameter(p, false);
        p->CreateDataArray(kCompBenchEvents);
        UInt16* data = p->GetDataPtr();
        for (SInt32 e = 0; e < kCompBenchEvents; ++e) data[e] = static_cast<UInt16>(channel(rng));
    }
    SString text(CompBenchText(kind, outputs, detectors, rng).c_str());
    const SInt32 id = FCalcDimMgr::ManagerFor(nullptr)->AddIfNotPresent(text);
    s->AddCompensationParms(id, text, false);

    MPTaskController* saved = gMPTaskController;
    gMPTaskController = state.range(0) != 0 ? &CompBenchPool() : nullptr;
    for (auto _ : state) {
        s->Invalidate();
        s->CalcCompensation(false);
    }
    gMPTaskController = saved;
    if (!s->HasBeenCompensated()) state.SkipWithError("not compensated");
    state.SetItemsProcessed(state.iterations() * kCompBenchEvents);
    state.counters["cores"] = state.range(0) != 0 ? double(MPProcessorsScheduled()) : 1.0;
    delete s;
    FCalcDimMgr::RemoveAllMatrices();
}

}  // namespace

BENCHMARK_CAPTURE(BM_CalcCompensation, LinearLU, kCompBenchLinearLU)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CalcCompensation, LogLU, kCompBenchLogLU)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CalcCompensation, QR30x20, kCompBenchQR)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CalcCompensation, WeightedInverse30x20, kCompBenchWeighted)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
