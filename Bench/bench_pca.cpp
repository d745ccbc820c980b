// Principal components of a population's table (1,000,000 events x 10 and
// x 20 parameters: covariance, tridiagonal reduction, QL, sorting; compare
// with Bench/pca_numpy.py), and a PCA
// parameter recomputed from its stored coefficients (10 coefficients over
// 10,000,000 events, one core), the path every derived-parameter refresh
// of a sample takes.
#include "Bench/AppBenchMain.h"
#include "Source/Data/PCALDA/PCA.h"
#include "Source/UI/PCALDA/PCADialog.h"
#include "Source/Data/Platforms/DerivedParameters/DerivedParameterManager.h"
#include "Source/Data/Parameters/DerivedParameterRecords.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Documents/Workspace/FWorkspace.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

// Two separate costs are measured: a full analysis of a generated table, and the recomputation of
// one derived parameter from its specification. The tables are cached for each variable count and
// copied before each analysis, outside the timing. The derived parameter is made once, by writing
// a specification, turning it into a record and adding that to a sample; the benchmark then
// recomputes it in place with the same specification.
constexpr SInt32 kPCAEvents = 1000000;
constexpr SInt32 kSpecEvents = 10000000;
constexpr SInt32 kSpecCoefficients = 10;

// Correlated channels: each variable mixes a few shared factors and noise.
std::vector<double> MakePCATable(SInt32 variables)
{
    // Events are rows: variable v of event e is at e * variables + v. The factors are widened to
    // size_t before multiplying.
    std::vector<double> t(size_t(kPCAEvents) * size_t(variables));
    std::mt19937 random(20261215);
    std::normal_distribution<double> normal(0.0, 1.0);
    for (SInt32 e = 0; e < kPCAEvents; ++e) {
        const double f[3] = {normal(random), normal(random), normal(random)};
        // Variable 4, for example, is 2000 + 300 * f[1] + 480 * f[2] plus noise. With three
        // factors behind all variables, the shared variance lies in at most three directions. The
        // second factor drops out where v is a multiple of 5.
        for (SInt32 v = 0; v < variables; ++v)
            t[size_t(e) * size_t(variables) + size_t(v)] =
                2000 + 300 * f[v % 3] + 120 * f[(v + 1) % 3] * (v % 5) + 40 * normal(random);
    }
    return t;
}

const std::vector<double>& PCATable(SInt32 variables)
{
    // Any count other than 10 gets the table of 20 variables. A new argument for the benchmark
    // needs its own branch here, or the copy would not fit its array.
    if (variables == 10) {
        static const std::vector<double> ten = MakePCATable(10);
        return ten;
    }
    static const std::vector<double> twenty = MakePCATable(20);
    return twenty;
}

void BM_PCAOfPopulationTable(benchmark::State& state)
{
    const SInt32 variables = SInt32(state.range(0));
    const std::vector<double>& table = PCATable(variables);
    T2DSArray<double> data(variables);
    for (auto _ : state) {
        state.PauseTiming();
        // The analysis centres its table in place: a fresh copy each time.
        data.ExpandTo(kPCAEvents * variables);
        data.SetSize(kPCAEvents, variables);
        std::copy(table.begin(), table.end(), data.GetData());
        state.ResumeTiming();
        // The timed part is the construction and the sorting; the eigenvalue is read afterwards so
        // that the work is not optimised away.
        PCA pca(data, kPCAEvents, variables);
        pca.SortEigenvectors();
        benchmark::DoNotOptimize(pca.fEigenvalues[0]);
    }
}

struct SpecSample {
    FWorkspace workspace;
    FSample sample{&workspace};
    GParameter* derived = nullptr;
    SString spec;

    SpecSample()
    {
        sample.SetNRows(kSpecEvents);
        SStringArray names;
        std::vector<double> coefficients;
        for (SInt32 j = 0; j < kSpecCoefficients; ++j) {
            const std::string name = "P" + std::to_string(j);
            auto* p = new GParameter(SString(name.c_str()), SString(), &sample);
            p->SetDataLength(16);
            // Ranges alternate, 1024 for even and 4096 for odd parameters. The variable range
            // below repeats this choice and must agree with it, so that the data stay within the
            // declared range.
            p->SetDataRange(j % 2 == 0 ? 1024 : 4096);
            p->SetNumEvents(kSpecEvents);
            p->CreateDataArray(kSpecEvents);
            const UInt32 range = j % 2 == 0 ? 1024 : 4096;
            // The multipliers are odd and the ranges powers of two, so each parameter runs through
            // all its channels. For j = 1, event 1 gets 8023 % 4096 = 3927. The product passes 32
            // bits, hence UInt64.
            for (SInt32 i = 0; i < kSpecEvents; ++i)
                p->SetShort(i, UInt16((UInt64(i) * (7919 + 104 * j)) % range));
            sample.AddParameter(p, false);
            *names[j] = SString(name.c_str());
            // Coefficients fall from 0.30 to -0.15, so both signs occur.
            coefficients.push_back(0.3 - 0.05 * j);
        }
        // The offset and the scale's lower end are the same -4000; the text written to spec serves
        // both the record below and the timed recomputation.
        WritePCAParameterSpec(names, coefficients, -4000.0, PCASpecScale(-4000.0, 9000.0), spec);
        DerivedParameterManager dp(sample);
        SString name("PCA Bench 1/1"), label;
        char* record = dp.CreatePCAParameterSpec(spec, name, label, false, 4096, 0.0, 0.0f, 1.0f);
        if (dp.AddNewDerivedParm(record) == kDPNotAdded) std::abort();
        // The record is released here, once the manager has finished with it.
        DisposeDPRecord(record);
        derived = sample.FindParmByName(name, true);
        // Without the derived parameter and its data there is nothing to time, so the program
        // stops.
        if (derived == nullptr || derived->GetDataPtr() == nullptr) std::abort();
    }
};

void BM_ComputePCAParameter(benchmark::State& state)
{
    // Built when this benchmark first runs, not at start-up: ten parameters of 10,000,000 events
    // at 16 bits take about 200 MB.
    static SpecSample s;
    for (auto _ : state) {
        if (!PCADialog::ComputePCAParameter(s.derived, s.spec)) state.SkipWithError("the specification did not apply");
        benchmark::DoNotOptimize(s.derived->GetDataPtr());
    }
    state.SetItemsProcessed(state.iterations() * kSpecEvents);
    state.counters["events_per_s"] =
        benchmark::Counter(double(state.iterations()) * kSpecEvents, benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_PCAOfPopulationTable)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ComputePCAParameter)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) { return RunWorkspaceBenchmarks(argc, argv); }
