// Compensating a whole synthetic sample (FSample::CalcCompensation): LU on
// linear and on logarithmic parameters (2,000,000 events, 8 and 20 measured
// parameters), least squares by pivoted QR (1,000,000 events, 30 detectors,
// 20 outputs) and by the weighted pseudo-inverse. Args: measured parameters
// (outputs for least squares), then 0: one core (no pool), 1: the pool on
// all cores. Items are events. Each case makes its own sample. numpy's way
// of the LU cases, to compare with: comp_numpy.py.
#include "Bench/AppBenchMain.h"
#include "Platform/Multiprocessing/Multiprocessing.h"
#include "Source/Data/FCSAndRelated/FFCSHeader.h"
#include "Source/Data/MultiProcessing/MPTaskController.h"
#include "Source/Data/Sample/FCalcDimMgr.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Documents/Workspace/FWorkspace.h"

#include <benchmark/benchmark.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr SInt32 kCompBenchLUEvents = 2000000;
constexpr SInt32 kCompBenchSpectralEvents = 1000000;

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
    const int outputs = static_cast<int>(state.range(0)), detectors = spectral ? outputs * 3 / 2 : outputs;
    const SInt32 events = spectral ? kCompBenchSpectralEvents : kCompBenchLUEvents;
    const bool log = kind != kCompBenchLinearLU;
    auto* s = new CompBenchSample(&workspace);
    auto* header = new FFCSHeader;
    header->SetKeywordValue(SString("$TOT"), SString("0"));
    s->SetFCSHeader(header);
    s->SetNRows(events);
    std::mt19937 rng(3);
    // Channels from a cheap generator: the set-up stays short next to the run.
    UInt64 state64 = 0x9E3779B97F4A7C15ull;
    for (int c = 0; c < detectors; ++c) {
        auto* p = new GParameter(SString(("D" + std::to_string(c)).c_str()), SString(), s);
        p->SetAxisValues(log ? 1 : 0, 1.0, log ? 4.0f : 0.0f, 1024);
        p->SetDataLength(16);
        p->SetDataRange(1024);
        s->AddParameter(p, false);
        p->CreateDataArray(events);
        UInt16* data = p->GetDataPtr();
        for (SInt32 e = 0; e < events; ++e) {
            state64 = state64 * 6364136223846793005ull + 1442695040888963407ull;
            data[e] = static_cast<UInt16>(state64 >> 54);
        }
    }
    SString text(CompBenchText(kind, outputs, detectors, rng).c_str());
    const SInt32 id = FCalcDimMgr::ManagerFor(nullptr)->AddIfNotPresent(text);
    s->AddCompensationParms(id, text, false);

    MPTaskController* saved = gMPTaskController;
    gMPTaskController = state.range(1) != 0 ? &CompBenchPool() : nullptr;
    // Once untimed: the compensated parameters' arrays are made (and their
    // pages mapped) here; the runs reuse them, as recompensating does.
    s->CalcCompensation(false);
    for (auto _ : state) {
        s->Invalidate();
        s->CalcCompensation(false);
    }
    gMPTaskController = saved;
    if (!s->HasBeenCompensated()) state.SkipWithError("not compensated");
    state.SetItemsProcessed(state.iterations() * events);
    state.counters["cores"] = state.range(1) != 0 ? double(MPProcessorsScheduled()) : 1.0;
    delete s;
    FCalcDimMgr::RemoveAllMatrices();
}

}  // namespace

BENCHMARK_CAPTURE(BM_CalcCompensation, LinearLU, kCompBenchLinearLU)
    ->ArgsProduct({{8, 20}, {0, 1}})->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CalcCompensation, LogLU, kCompBenchLogLU)
    ->ArgsProduct({{8, 20}, {0, 1}})->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CalcCompensation, QR30x20, kCompBenchQR)
    ->ArgsProduct({{20}, {0, 1}})->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CalcCompensation, WeightedInverse30x20, kCompBenchWeighted)
    ->ArgsProduct({{20}, {0, 1}})->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return RunWorkspaceBenchmarks(argc, argv); }
