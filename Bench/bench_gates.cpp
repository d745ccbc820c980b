// Gate computation: a 10-vertex polygon gate and a rectangle gate over
// 10,000,000 events on one thread and on the worker pool (events/s), the
// polygon on samples of 100 to 15,000 events (a plate's wells), and
// the membership fill of 20 nested gates over 1,000,000 events
// (events x gates per second).
#include "Platform/Geometry/QDRegion.h"
#include "SClass/ObjectDrawing/ObPolygon.h"
#include "Source/Data/Gates/FBooleanGate.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Gates/GatePopulationAccess.h"
#include "Source/Data/Gates/FPolygonGate.h"
#include "Source/Data/Gates/GateMaskManager.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Data/MultiProcessing/MPTaskController.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"

#include <benchmark/benchmark.h>

#include <map>
#include <random>
#include <vector>

namespace {

class GivenSample : public FSample {
public:
    GivenSample() : FSample(nullptr) {}
    SInt16 Reload(bool) override { return 0; }
    using FSample::Reload;
};

MPTaskController* Pool(bool multiprocessing)
{
    static MPTaskController* sAll = new MPTaskController(true);
    static MPTaskController* sOne = new MPTaskController(false);
    return multiprocessing ? sAll : sOne;
}

void AddChannels(FSample& sample, const char* name, SInt32 events, UInt32 seed)
{
    ParameterInfo info;
    info.bits = 16;
    info.range = 1024;
    info.gain = 1.0f;
    SString(name).CopyTo(info.name);
    auto* p = new GParameter(info, &sample);
    p->CreateDataArray(events);
    std::mt19937 random(seed);
    // Two clusters and a uniform background, as scatter data look.
    std::normal_distribution<float> a(300, 60), b(650, 90);
    std::uniform_int_distribution<int> u(0, 1023), pick(0, 9);
    for (SInt32 i = 0; i < events; ++i) {
        const int k = pick(random);
        float v = k < 5 ? a(random) : k < 9 ? b(random) : float(u(random));
        if (v < 0)
            v = 0;
        if (v > 1023)
            v = 1023;
        p->SetShort(i, UInt16(v));
    }
    sample.AddParameter(p, false);
}

GivenSample* Sample(SInt32 events)
{
    // Kept for the whole run, like the pools: a sample destroyed among the
    // static destructors would reach memory managers already gone.
    static std::map<SInt32, GivenSample*> sSamples;
    auto& s = sSamples[events];
    if (!s) {
        s = new GivenSample();
        AddChannels(*s, "FSC-A", events, 1);
        AddChannels(*s, "SSC-A", events, 2);
        s->SetNRows(events);
        s->MakeGateMgr();
        s->GetGateMgr()->Load();
    }
    return s;
}

// Installs the pool that range(0) chooses (0: the calling thread only) for
// one benchmark, with the manager of the sample of the given size.
class StBenchSetup {
public:
    StBenchSetup(benchmark::State& state, SInt32 events) : fSaved(gMPTaskController)
    {
        gMPTaskController = Pool(state.range(0) != 0);
        SMemberMgr::EnsureLoopingSlots();
        mgr = Sample(events)->GetGateMgr();
    }
    ~StBenchSetup() { gMPTaskController = fSaved; }
    StBenchSetup(const StBenchSetup&) = delete;
    StBenchSetup& operator=(const StBenchSetup&) = delete;
    FGateMgr* mgr = nullptr;

private:
    MPTaskController* fSaved;
};

FPolygonGate* MakeGate(FGateMgr* mgr, UInt32 type, const std::vector<Point>& raw)
{
    GraphSpec spec;
    spec.SetXAxisName(SString("FSC-A"));
    spec.SetYAxisName(SString("SSC-A"));
    auto* outline = type == kObRectangleType ? new ObPoly4(type) : new ObPolygon(type);
    outline->SetRawPoints(raw.data(), SInt32(raw.size()));
    outline->SetXAxisName(SString("FSC-A"));
    outline->SetYAxisName(SString("SSC-A"));
    return mgr->MakeGate(&spec, outline, nullptr);
}

// Points are (v = y, h = x) on the 256 grid.
const std::vector<Point> kDecagon = {{40, 60},  {30, 110}, {50, 160}, {90, 190}, {140, 185},
                                     {180, 150}, {190, 100}, {160, 60}, {120, 40}, {80, 45}};
const std::vector<Point> kRectangle = {{50, 40}, {50, 170}, {180, 170}, {180, 40}};

void ComputeOne(benchmark::State& state, UInt32 type, const std::vector<Point>& shape, SInt32 events = 10'000'000)
{
    StBenchSetup setup(state, events);
    FGateMgr* mgr = setup.mgr;
    FPolygonGate* gate = MakeGate(mgr, type, shape);
    const SInt16 bit = gate->GetGateBit();
    for (auto _ : state) {
        mgr->SetMemberValid(bit, false);
        benchmark::DoNotOptimize(mgr->ComputeGateByIndex(bit, -1));
    }
    state.counters["events/s"] =
        benchmark::Counter(double(state.iterations()) * double(events), benchmark::Counter::kIsRate);
    mgr->DeleteGate(bit);
}

void BM_PolygonGate10Vertices(benchmark::State& state) { ComputeOne(state, kObPolygonType, kDecagon); }
// The same polygon on samples of a plate well's size and smaller (range(1)
// events), on one thread: the region's setup weighs as much as the events.
void BM_PolygonGateSmallSample(benchmark::State& state)
{
    ComputeOne(state, kObPolygonType, kDecagon, SInt32(state.range(1)));
}
void BM_RectangleGate(benchmark::State& state) { ComputeOne(state, kObRectangleType, kRectangle); }

// 20 nested rectangles and polygons, each inside the one before; every
// column recomputed per iteration.
void BM_NestedGatesFill(benchmark::State& state)
{
    StBenchSetup setup(state, 1'000'000);
    FGateMgr* mgr = setup.mgr;
    std::vector<SInt16> bits;
    for (SInt16 k = 0; k < 20; ++k) {
        const SInt16 lo = SInt16(10 + 4 * k), hi = SInt16(245 - 4 * k);
        const UInt32 type = k % 2 ? kObPolygonType : kObRectangleType;
        std::vector<Point> shape = {{lo, lo}, {lo, hi}, {hi, hi}, {hi, lo}};
        if (type == kObPolygonType)
            shape.insert(shape.begin() + 2, Point{SInt16((lo + hi) / 2), SInt16(hi + 2)});
        bits.push_back(MakeGate(mgr, type, shape)->GetGateBit());
    }
    SInt32 mask = GMM_NewMask(SInt16(mgr->GetMaskSize()));
    for (SInt16 b : bits)
        GMM_ModifyBit(mask, b, 1);
    for (auto _ : state) {
        for (SInt16 b : bits)
            mgr->SetMemberValid(b, false);
        benchmark::DoNotOptimize(mgr->ComputeGate(mask));
    }
    state.counters["events x gates/s"] =
        benchmark::Counter(double(state.iterations()) * 1'000'000 * 20, benchmark::Counter::kIsRate);
    GMM_ReleaseMask(mask);
    for (SInt16 b : bits)
        mgr->DeleteGate(b);
}

// Populations standing for gate bits, by path, for the Boolean gate's
// operands (the analysis tree is not part of this program).
class BitPopulations : public IGatePopulationAccess {
public:
    explicit BitPopulations(std::map<std::string, SInt16> bits) : fBits(std::move(bits)) {}
    FPopulationNode* FindByPath(FPopulationNode*, const SString& path, bool) override
    {
        auto it = fBits.find(std::string(path.Data(), size_t(path.Length())));
        return it == fBits.end() ? nullptr : reinterpret_cast<FPopulationNode*>(&it->second);
    }
    void PopulationPath(FAnalysisNode*, SString& out) override { out.Clear(); }
    void Path(FPopulationNode*, SString& out) override { out.Clear(); }
    bool ComputePopulationGates(FPopulationNode*) override { return true; }
    void ComputeNotGate(FPopulationNode*) override {}
    SInt32 GetFullMask(FPopulationNode* node) override
    {
        SInt32 m = GMM_NewMask(SInt16(8));
        GMM_ModifyBit(m, *reinterpret_cast<SInt16*>(node), 1);
        return m;
    }
    SInt32 GetNotMask(FPopulationNode*) override { return -1; }
    FPopulationNode* ParentPopulation(FPopulationNode*) override { return nullptr; }
    SInt32 Count(FPopulationNode*, bool) override { return -1; }
    FSample* ParentSample(FPopulationNode*) override { return nullptr; }

private:
    std::map<std::string, SInt16> fBits;
};

// A Boolean gate of three gates (a polygon and two rectangles) over
// 10,000,000 events; range(1) 0: the and-only form "G0 & G1 & G2" (one mask
// test per event), 1: the formula "(G0 | G1) & !G2".
void BM_BooleanGateOfThree(benchmark::State& state)
{
    StBenchSetup setup(state, 10'000'000);
    FGateMgr* mgr = setup.mgr;
    const SInt16 b0 = MakeGate(mgr, kObPolygonType, kDecagon)->GetGateBit();
    const SInt16 b1 = MakeGate(mgr, kObRectangleType, kRectangle)->GetGateBit();
    const SInt16 b2 =
        MakeGate(mgr, kObRectangleType, {{100, 20}, {100, 240}, {240, 240}, {240, 20}})->GetGateBit();
    for (SInt16 b : {b0, b1, b2})
        mgr->ComputeGateByIndex(b, -1);
    BitPopulations populations({{"P", b0}, {"R", b1}, {"S", b2}});
    IGatePopulationAccess* previous = GatePopulationAccess::Install(&populations);
    FBooleanGate* gate = mgr->MakeBooleanGate();
    gate->SetSpecification(SString(state.range(1) ? "(G0 | G1) & !G2" : "G0 & G1 & G2"));
    SStringArray paths;
    *paths[0] = "P";
    *paths[1] = "R";
    *paths[2] = "S";
    gate->SetPaths(paths);
    const SInt16 bit = gate->GetGateBit();
    for (auto _ : state) {
        mgr->SetMemberValid(bit, false);
        benchmark::DoNotOptimize(mgr->ComputeBooleanGate(gate));
    }
    state.counters["events/s"] =
        benchmark::Counter(double(state.iterations()) * 10'000'000, benchmark::Counter::kIsRate);
    GatePopulationAccess::Install(previous);
    for (SInt16 b : {bit, b0, b1, b2})
        mgr->DeleteGate(b);
}

}  // namespace

BENCHMARK(BM_PolygonGate10Vertices)->Arg(0)->Arg(1)->ArgName("pool")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PolygonGateSmallSample)
    ->Args({0, 100})->Args({0, 1000})->Args({0, 15000})
    ->ArgNames({"pool", "events"})->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_RectangleGate)->Arg(0)->Arg(1)->ArgName("pool")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NestedGatesFill)->Arg(0)->Arg(1)->ArgName("pool")->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK(BM_BooleanGateOfThree)
    ->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1})
    ->ArgNames({"pool", "formula"})->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
