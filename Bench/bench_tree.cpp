// Recalculating analysis trees after a gate changes: 50 samples of
// 1,000,000 synthetic events, each with 20 populations (one rectangle gate
// with 19 rectangle and polygon gates below it) and 5 statistics per
// population (count, frequency of parent, median, mean and CV). Each
// iteration changes the top gate of every sample, which invalidates the
// whole tree, and runs the samples' recalculation tasks: invalidation,
// tasks, gates and statistics. Each sample recalculates its own tree (the
// change is not applied through a group).
//
// Reported: seconds per recalculation of the 50 samples, and the share of
// the wall time in which no worker function ran (the tree machinery, tasks
// and everything else on the main thread).
#include "Bench/AppBenchMain.h"
#include "Bench/BenchSinglePass.h"
#include "SClass/ObjectDrawing/ObPolygon.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Gates/FPolygonGate.h"
#include "Source/Data/Gates/SMemberMgr.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Data/MultiProcessing/MPTaskController.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/Analysis/Workspace/Nodes/FStatNode.h"

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <utility>
#include <vector>

namespace {

// The tests' single pass recalculates 5 samples of 100,000 events.
SInt32 kSamples = 50;
SInt32 kEvents = 1'000'000;
constexpr SInt32 kPopulations = 20;

using Clock = std::chrono::steady_clock;

// ---- time inside worker functions --------------------------------------------------------

// Every registered worker function is wrapped to record when it ran; the
// union of those intervals is the time some worker function was running.
struct WorkerClock {
    std::mutex lock;
    std::vector<std::pair<Clock::time_point, Clock::time_point>> intervals;
    std::array<MPWorkerFunction, kMPFunctionCount + 1> originals{};

    void Clear()
    {
        std::lock_guard<std::mutex> hold(lock);
        intervals.clear();
    }
    double BusySeconds()
    {
        std::lock_guard<std::mutex> hold(lock);
        std::sort(intervals.begin(), intervals.end());
        double busy = 0.0;
        Clock::time_point start{}, end{};
        bool open = false;
        for (const auto& [s, e] : intervals) {
            if (open && s <= end) {
                end = std::max(end, e);
                continue;
            }
            if (open) busy += std::chrono::duration<double>(end - start).count();
            start = s;
            end = e;
            open = true;
        }
        if (open) busy += std::chrono::duration<double>(end - start).count();
        return busy;
    }
};

WorkerClock& Workers()
{
    static WorkerClock clock;
    return clock;
}

// CPU seconds of the calling thread.
double ThreadCPUSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

std::thread::id gMainThread;
// CPU seconds the main thread spent inside worker functions (it runs
// slices itself while it waits).
double gMainInWorkers = 0.0;

template <UInt32 N>
bool Timed(void* record, MPProgress& progress, SInt32 worker)
{
    const bool onMain = std::this_thread::get_id() == gMainThread;
    const double cpu = onMain ? ThreadCPUSeconds() : 0.0;
    const Clock::time_point start = Clock::now();
    const bool result = Workers().originals[N](record, progress, worker);
    const Clock::time_point end = Clock::now();
    if (onMain) gMainInWorkers += ThreadCPUSeconds() - cpu;
    std::lock_guard<std::mutex> hold(Workers().lock);
    Workers().intervals.emplace_back(start, end);
    return result;
}

template <UInt32... N>
void WrapAll(std::integer_sequence<UInt32, N...>)
{
    constexpr MPWorkerFunction wrappers[] = {Timed<N>...};
    for (UInt32 n : {N...}) {
        if (n == 0) continue;
        MPWorkerFunction fn = MPRegisteredWorkerFunction(n);
        if (fn == nullptr || fn == wrappers[n]) continue;
        Workers().originals[n] = fn;
        MPRegisterWorkerFunction(n, wrappers[n]);
    }
}

// ---- the samples ---------------------------------------------------------------------------

class MemorySample : public FSample {
public:
    explicit MemorySample(FWorkspace* workspace) : FSample(workspace) {}
    bool DataLoaded() const override { return true; }
    SInt16 Reload(bool) override { return 0; }
};

void AddChannels(FSample& sample, const char* name, UInt32 seed)
{
    ParameterInfo info;
    info.bits = 16;
    info.range = 1024;
    info.gain = 1.0f;
    SString(name).CopyTo(info.name);
    auto* p = new GParameter(info, &sample);
    p->CreateDataArray(kEvents);
    std::mt19937 random(seed);
    // Two clusters and a uniform background.
    std::normal_distribution<float> a(300, 60), b(650, 90);
    std::uniform_int_distribution<int> u(0, 1023), pick(0, 9);
    for (SInt32 i = 0; i < kEvents; ++i) {
        const int k = pick(random);
        const float v = std::clamp(k < 5 ? a(random) : k < 9 ? b(random) : float(u(random)), 0.0f, 1023.0f);
        p->SetShort(i, UInt16(v));
    }
    sample.AddParameter(p, false);
}

FPolygonGate* MakeGate(FGateMgr* gates, bool polygon, SInt16 lo, SInt16 hi)
{
    GraphSpec spec;
    spec.SetXAxisName(SString("FSC-A"));
    spec.SetYAxisName(SString("SSC-A"));
    // Points are (v = y, h = x) on the 256 grid.
    std::vector<Point> shape = {{lo, lo}, {lo, hi}, {hi, hi}, {hi, lo}};
    if (polygon) shape.insert(shape.begin() + 2, Point{SInt16((lo + hi) / 2), SInt16(hi + 3)});
    auto* outline = polygon ? new ObPolygon(kObPolygonType) : new ObPoly4(kObRectangleType);
    outline->SetRawPoints(shape.data(), SInt32(shape.size()));
    outline->SetXAxisName(SString("FSC-A"));
    outline->SetYAxisName(SString("SSC-A"));
    return gates->MakeGate(&spec, outline, nullptr);
}

struct Tree {
    FSampleNode* root = nullptr;
    FPopulationNode* top = nullptr;
};

void AddStatistics(FWorkspace* workspace, FAnalysisNode* parent)
{
    struct Kind {
        EStatType kind;
        const char* parameter;
    };
    for (const Kind& k : {Kind{kStat_Count, ""}, Kind{kStat_FreqOfParent, ""}, Kind{kStat_Median, "FSC-A"},
                          Kind{kStat_Mean, "SSC-A"}, Kind{kStat_CV, "FSC-A"}}) {
        auto* node = new FStatNode(SString(kQyntelStatisticStrings[k.kind]), parent->GetIndent() + 1, k.kind,
                                   SString(k.parameter), SString(), 0, workspace);
        parent->InsertChild(node, false);
    }
}

Tree MakeTree(FWorkspace* workspace, SInt32 index)
{
    auto* sample = new MemorySample(workspace);
    AddChannels(*sample, "FSC-A", UInt32(2 * index + 1));
    AddChannels(*sample, "SSC-A", UInt32(2 * index + 2));
    sample->SetNRows(kEvents);
    sample->MakeGateMgr();
    FGateMgr* gates = sample->GetGateMgr();
    gates->SetNewRowCount(kEvents);
    gates->Load();
    Tree tree;
    tree.root = new FSampleNode(sample, SString("S"), workspace);
    auto add = [&](FAnalysisNode* parent, SInt32 k, SInt16 lo, SInt16 hi) {
        FPolygonGate* gate = MakeGate(gates, k % 2 != 0, lo, hi);
        SString name("P");
        name.Append(k);
        FPopulationNode* node = tree.root->CreatePopulationNode(name, parent, gate->GetGateBit());
        tree.root->AddPopulationNode(node, parent);
        gate->SetPopulation(node);
        AddStatistics(workspace, node);
        return node;
    };
    tree.top = add(tree.root, 0, 10, 245);
    for (SInt32 k = 1; k < kPopulations; ++k) {
        const SInt16 lo = SInt16(20 + 5 * k), hi = SInt16(std::min(240, lo + 90));
        add(tree.top, k, lo, hi);
    }
    return tree;
}

struct Workspace {
    TaskManager manager;
    FWorkspace workspace;
    std::vector<Tree> trees;

    Workspace()
    {
        gMainThread = std::this_thread::get_id();
        gMPTaskController = new MPTaskController(true);
        SMemberMgr::EnsureLoopingSlots();
        for (SInt32 i = 0; i < kSamples; ++i) trees.push_back(MakeTree(&workspace, i));
        // A first recalculation registers every worker function.
        Recalculate();
        WrapAll(std::make_integer_sequence<UInt32, kMPFunctionCount + 1>{});
    }
    void Recalculate()
    {
        for (Tree& t : trees) t.root->ScheduleRecalculate(true);
        manager.DoTasks(false);
    }
};

Workspace& TheWorkspace()
{
    static Workspace* sWorkspace = new Workspace;
    return *sWorkspace;
}

void BM_RecalculateAfterGateChange(benchmark::State& state)
{
    Workspace& ws = TheWorkspace();
    double wall = 0.0, busy = 0.0, mainCPU = 0.0;
    for (auto _ : state) {
        Workers().Clear();
        gMainInWorkers = 0.0;
        const double cpu = ThreadCPUSeconds();
        const Clock::time_point start = Clock::now();
        // The top gate of every sample changed: its whole tree is out of date.
        for (Tree& t : ws.trees) t.top->InvalidateData(false);
        ws.Recalculate();
        wall += std::chrono::duration<double>(Clock::now() - start).count();
        mainCPU += ThreadCPUSeconds() - cpu - gMainInWorkers;
        busy += Workers().BusySeconds();
    }
    const double n = double(state.iterations());
    state.counters["s/recalc"] = wall / n;
    // Wall time in which no worker function ran.
    state.counters["outside workers %"] = wall > 0 ? 100.0 * (wall - busy) / wall : 0.0;
    // The main thread's own work (tree, tasks, counting), outside worker
    // functions, against the wall time.
    state.counters["main CPU %"] = wall > 0 ? 100.0 * mainCPU / wall : 0.0;
    state.counters["events/s"] =
        benchmark::Counter(n * double(kSamples) * kEvents, benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_RecalculateAfterGateChange)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();

int main(int argc, char** argv)
{
    if (IsSinglePass(argc, argv)) {
        kSamples = 5;
        kEvents = 100'000;
    }
    return RunWorkspaceBenchmarks(argc, argv);
}
