// A high-throughput plate: N copies of one real well file (N = 96, 384,
// 1,536; each copy's events shuffled and its values scaled slightly, written
// once to a temporary folder), analysed as a person does a plate in the
// program:
// - add: the folder of files added to an empty workspace;
// - drop: a "Cells" polygon with "Singlets" below it, a median and a
//   frequency of "Singlets", made on the first well and dropped on
//   "All Samples" through the samples pane's drop, which copies them into
//   every member and queues their recalculations;
// - load and compute: the queued tasks run as the application's loop runs
//   them (the task manager's run between events, reporting to its progress
//   window), each recalculation loading its well with the next wells' files
//   read ahead on the pool; load is the time until the last well's events
//   are in, compute the rest of the run;
// - table: a table of the two statistics, one row per sample, made from
//   its definition as the table editor does;
// - reopen: the workspace saved, closed and opened again;
// - recalculate: the tasks the open queued, run until none is left; the
//   numbers shown must be those saved.
// Each step is timed apart. The argument threads is 0 for the main thread
// alone, 1 for the worker pool of every core (or of QY_PLATE_WORKERS
// workers). The numbers of every well must be the same on one thread and
// on the pool.
//
// Reported per step: seconds, and ms per sample of the load and compute
// (with the main thread's own processor time of the run and that of every
// thread, and how many gate columns and measures per sample the workers
// made ahead); MB of memory per
// loaded sample (resident size after the run less before it); the wells the
// recalculation after the open loaded; ms per file of the reader alone on
// the same files (reader_ms/sample), the part of the load that is not the
// workspace's. BM_PlateGrowth, run last, gives each step's growth exponent
// between the smallest and the largest plate measured (1 is linear).
//
// In CI (CI set) or in the tests' single pass (--benchmark_min_time=0) only
// the smallest plate runs.
#include "Bench/AppBenchMain.h"
#include "Bench/BenchSinglePass.h"
#include "Bench/PlateBenchSupport.h"
#include "Platform/Toolbox/Files.h"
#include "SClass/ObjectDrawing/ObPolygon.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/Data/FCSAndRelated/FCSFileStream.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Gates/GateComputeAhead.h"
#include "Source/Data/Gates/FPolygonGate.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Analysis/Groups/FGroupMgr.h"
#include "Source/Data/MultiProcessing/MPTaskController.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Data/Parameters/StatisticTypes.h"
#include "Source/UI/Tables/FTableMaking.h"
#include "Platform/Toolbox/MacMemory.h"
#include "Source/Analysis/QYML/QYML.h"
#include "Source/UI/Tables/FTableEditor.h"
#include "Source/UI/Tables/FTableViewer.h"
#include "Source/UI/Tasks/TaskProgressWindow.h"
#include "Source/Data/Tasks/TaskProgressWindowService.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/ControlFlags.h"
#include "Source/Analysis/Workspace/Nodes/FGroupNode.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/Analysis/Workspace/Nodes/FStatNode.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using PlateClock = std::chrono::steady_clock;
using platebench::PageFaults;
using platebench::PlateFolder;
using platebench::ProcessCpuSeconds;
using platebench::ThreadCpuSeconds;

PlateFolder& PlateFor(SInt32 n)
{
    static std::map<SInt32, std::unique_ptr<PlateFolder>> sFolders;
    auto& folder = sFolders[n];
    if (!folder) folder = std::make_unique<PlateFolder>(n);
    return *folder;
}

double ResidentMB()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return double(resident) * double(::sysconf(_SC_PAGESIZE)) / 1e6;
}

FPopulationNode* PlateGate(FSample* sample, FAnalysisNode* parent, const char* name, const char* x, const char* y,
                           const std::vector<Point>& raw)
{
    GraphSpec spec;
    spec.SetXAxisName(SString(x));
    spec.SetYAxisName(SString(y));
    auto* outline = new ObPolygon(kObPolygonType);
    outline->SetRawPoints(const_cast<Point*>(raw.data()), SInt32(raw.size()));
    outline->SetXAxisName(SString(x));
    outline->SetYAxisName(SString(y));
    FGate* gate = sample->GetGateMgr()->MakeGate(&spec, outline, nullptr);
    // Drawn on the well's own graph: the vertices are its data values.
    gate->AttachConverters(sample);
    outline->SetRawPoints(const_cast<Point*>(raw.data()), SInt32(raw.size()));
    FSampleNode* root = sample->GetNode();
    FPopulationNode* node = root->CreatePopulationNode(SString(name), parent, gate->GetGateBit());
    root->AddPopulationNode(node, parent);
    gate->SetPopulation(node);
    return node;
}

void PlateStatistic(FWorkspace& ws, FAnalysisNode* parent, EStatType kind, const char* parameter)
{
    auto* node = new FStatNode(SString(kQyntelStatisticStrings[kind]), parent->GetIndent() + 1, kind,
                               SString(parameter), SString(), 0, &ws);
    parent->InsertChild(node, false);
    node->SetNewStainName();
}

// Per well: the counts of both gates, the median and the frequency, as
// the nodes show them.
std::vector<std::string> PlateResults(FWorkspace& ws, FGroup* all)
{
    std::vector<std::string> out;
    for (SInt32 i = 0; i < all->GetCount(); ++i) {
        FSample* s = ws.FindSampleByID(all->GetMember(i));
        FPopulationNode *cells = nullptr, *singlets = nullptr;
        if (s == nullptr || !s->GetNode()->HasPopulation(SString("Cells"), cells) ||
            !s->GetNode()->HasPopulation(SString("Cells/Singlets"), singlets)) {
            out.emplace_back("missing");
            continue;
        }
        std::string line = std::to_string(cells->Count(false)) + " " + std::to_string(singlets->Count(false));
        for (FAnalysisNode* c = singlets->Child(); c != nullptr; c = c->Next())
            if (auto* stat = dynamic_cast<FStatNode*>(c)) {
                SString text;
                stat->GetInfo(text);
                line += " " + std::string(text.Data(), size_t(text.Length()));
            }
        out.push_back(line);
    }
    return out;
}

struct StepTimes {
    double add = 0, drop = 0, load = 0, compute = 0, table = 0, mbPerSample = 0, read = 0, computeMainCpu = 0,
           loadMainCpu = 0, loadFaults = 0;
    double gatesAhead = 0, measuresAhead = 0;
    double reopen = 0, recalculate = 0, reopenedLoads = 0, runCpu = 0;
};

// By threads, then plate size.
std::map<SInt64, std::map<SInt32, StepTimes>> sMeasured;

// The pool of every core, or of QY_PLATE_WORKERS workers (1 measures the
// pool's own cost against the main thread alone).
MPTaskController* PlatePool(bool pooled)
{
    static MPTaskController* sPool = [] {
        const char* workers = std::getenv("QY_PLATE_WORKERS");
        if (workers == nullptr || std::atoi(workers) < 1)
            return new MPTaskController(true);
        auto* pool = new MPTaskController(false);
        pool->Initialize(true, std::atoi(workers));
        return pool;
    }();
    return pooled ? sPool : nullptr;
}

double Since(PlateClock::time_point start)
{
    return std::chrono::duration<double>(PlateClock::now() - start).count();
}

// The task manager's window, watched on the way: after each task the first
// well whose events are not yet in is looked for from the last one found, so
// that the load's end is seen without a walk of the plate per task.
class WatchedProgress : public ITaskProgressWindow {
public:
    explicit WatchedProgress(ITaskProgressWindow& window) : fWindow(window) {}
    void Watch(const std::vector<FSample*>* samples, PlateClock::time_point start)
    {
        fSamples = samples;
        fNext = 0;
        fStart = start;
        fLoaded = -1;
    }
    // Seconds from the start to the last well's events (-1: not all in).
    double Loaded() const { return fLoaded; }
    void ShowSoon(SInt32 delay) override { fWindow.ShowSoon(delay); }
    void ResetAndHide() override { fWindow.ResetAndHide(); }
    void ChangeDesiredState(bool show) override { fWindow.ChangeDesiredState(show); }
    void SetPosition() override { fWindow.SetPosition(); }
    void ShowProgress() override { fWindow.ShowProgress(); }
    void SetBarberPole(bool on) override { fWindow.SetBarberPole(on); }
    bool IsBarberPole() override { return fWindow.IsBarberPole(); }
    void SetBar(float fraction) override { fWindow.SetBar(fraction); }
    std::string GetTitle() override { return fWindow.GetTitle(); }
    void SetTitle(const std::string& title) override { fWindow.SetTitle(title); }
    void IncrementTaskCounter() override { fWindow.IncrementTaskCounter(); }
    void DecrementTaskCounter() override
    {
        fWindow.DecrementTaskCounter();
        if (fSamples == nullptr || fLoaded >= 0) return;
        while (fNext < fSamples->size() && (*fSamples)[fNext]->DataLoaded()) ++fNext;
        if (fNext == fSamples->size()) fLoaded = Since(fStart);
    }
    void Resume() override { fWindow.Resume(); }
    bool ContainsPoint(Point where) override { return fWindow.ContainsPoint(where); }

private:
    ITaskProgressWindow& fWindow;
    const std::vector<FSample*>* fSamples = nullptr;
    size_t fNext = 0;
    PlateClock::time_point fStart;
    double fLoaded = -1;
};

WatchedProgress* sProgress = nullptr;

// The queued tasks run as the application's loop runs them between events,
// until none is left; loaded: the seconds until every well's events were in.
bool RunQueuedTasks(const std::vector<FSample*>& samples, double& run, double& loaded)
{
    const PlateClock::time_point start = PlateClock::now();
    if (sProgress != nullptr) sProgress->Watch(&samples, start);
    for (SInt32 pass = 0; pass < 1000 && gTaskManager->TaskCount() > 0; ++pass) {
        gTaskManager->DoTasks(false);
        LEventDispatcher::ProcessNextEvent(0);
    }
    run = Since(start);
    loaded = sProgress != nullptr && sProgress->Loaded() >= 0 ? sProgress->Loaded() : run;
    if (sProgress != nullptr) sProgress->Watch(nullptr, start);
    return gTaskManager->TaskCount() == 0;
}

// Each plate's numbers as the first run made them: the same on one thread
// and on the pool, and after the workspace was saved and opened again.
std::map<SInt32, std::vector<std::string>> sResults;

std::vector<FSample*> PlateSamples(FWorkspace& ws)
{
    std::vector<FSample*> samples;
    FGroup* all = ws.GetGroupMgr()->AllSamplesGroup();
    for (SInt32 i = 0; all != nullptr && i < all->GetCount(); ++i) samples.push_back(ws.FindSampleByID(all->GetMember(i)));
    return samples;
}

void BM_Plate(benchmark::State& state)
{
    const SInt32 n = SInt32(state.range(0));
    const bool pooled = state.range(1) != 0;
    PlateFolder& plate = PlateFor(n);
    MPTaskController* saved = gMPTaskController;
    gMPTaskController = PlatePool(pooled);
    StepTimes t;
    for (auto _ : state) {
        auto ws = std::make_unique<FWorkspace>();
        FSSpec folder{};
        FSPathMakeFSSpec(plate.path, &folder);
        PlateClock::time_point start = PlateClock::now();
        ws->AddFSSpec(true, folder, nullptr);
        t.add += Since(start);
        FGroup* all = ws->GetGroupMgr()->AllSamplesGroup();
        if (all == nullptr || ws->GetSampleMgr()->SampleCount() != n) {
            state.SkipWithError("the plate was not added whole");
            break;
        }

        // The tree, made on the first well.
        FSample* first = ws->FindSampleByID(all->GetMember(0));
        if (first->GetGateMgr() == nullptr) first->MakeGateMgr();
        FPopulationNode* cells = PlateGate(first, first->GetNode(), "Cells", "FSC-A", "SSC-A",
                                           {{20, 8}, {240, 8}, {240, 160}, {120, 220}, {20, 120}});
        FPopulationNode* singlets = PlateGate(first, cells, "Singlets", "FSC-A", "FSC-H",
                                              {{5, 2}, {60, 30}, {255, 215}, {255, 255}, {200, 255}, {2, 25}});
        PlateStatistic(*ws, singlets, kStat_Median, "FITC-A");
        PlateStatistic(*ws, singlets, kStat_FreqOfParent, "");
        // Dropped on "All Samples" as the samples pane's drop does.
        start = PlateClock::now();
        UInt32 flags = kDefaultDropControlFlags;
        ws->GetSampleWidget()->DropNodeOntoNode(cells, all->GetNode(), flags, nullptr);
        t.drop += Since(start);
        // The first well's own gates are computed as they are drawn.
        cells->ScheduleRecalculate(true);

        // Load and compute: the recalculations the drop queued, each loading
        // its well (the next ones read ahead on the pool).
        const std::vector<FSample*> samples = PlateSamples(*ws);
        const double before = ResidentMB();
        const double cpuBefore = ThreadCpuSeconds();
        const double allCpuBefore = ProcessCpuSeconds();
        const double faultsBefore = PageFaults();
        const UInt32 gatesBefore = GateComputeAhead::InstalledCount();
        const UInt32 measuresBefore = GateComputeAhead::MeasuresTaken();
        double run = 0, loaded = 0;
        if (!RunQueuedTasks(samples, run, loaded)) state.SkipWithError("the tasks did not finish");
        t.load += loaded;
        t.compute += run - loaded;
        t.computeMainCpu += ThreadCpuSeconds() - cpuBefore;
        t.runCpu += ProcessCpuSeconds() - allCpuBefore;
        t.loadFaults += (PageFaults() - faultsBefore) / double(n);
        t.mbPerSample += (ResidentMB() - before) / double(n);
        t.gatesAhead += double(GateComputeAhead::InstalledCount() - gatesBefore);
        t.measuresAhead += double(GateComputeAhead::MeasuresTaken() - measuresBefore);
        for (FSample* s : samples)
            if (!s->DataLoaded()) {
                state.SkipWithError("a well did not load");
                break;
            }
        const std::vector<std::string> results = PlateResults(*ws, all);
        if (std::getenv("QY_PLATE_DEBUG") != nullptr)
            for (const std::string& line : results) std::fprintf(stderr, "%s\n", line.c_str());
        if (std::count(results.begin(), results.end(), std::string("missing")) != 0)
            state.SkipWithError("a well lacks the dropped tree");
        // One thread or many, the numbers are the same.
        if (auto [at, fresh] = sResults.try_emplace(n, results); !fresh && at->second != results)
            state.SkipWithError("the numbers differ from the other run's");
        // The same files by the reader alone, for what the workspace adds.
        start = PlateClock::now();
        for (const auto& entry : std::filesystem::directory_iterator(plate.path)) {
            if (entry.path().extension() != ".fcs") continue;
            FSSpec file{};
            FSPathMakeFSSpec(entry.path().string(), &file);
            FCSFileStream stream(file, nullptr);
            stream.Open();
            if (stream.Parse(true, 0, false) != noErr) state.SkipWithError("the reader alone failed");
        }
        t.read += Since(start);

        SString id;
        first->GetSampleID().ConvertToString(id);
        const std::string sample = "SampleID=\"" + std::string(id.Data(), size_t(id.Length())) + "\"";
        std::string xml = "<Table name=\"Plate\" iterator=\"$FIL\" discriminator=\"\" iterationGroup=\"All Samples\">";
        for (const auto& [kind, parameter] :
             {std::pair{kStat_Median, "FITC-A"}, std::pair{kStat_FreqOfParent, ""}})
            xml += "<Column valueType=\"Statistic\" subset=\"Cells/Singlets\" statistic=\"" +
                   std::string(kQyntelStatisticStrings[kind]) + "\" parameter=\"" + parameter + "\" " + sample +
                   "/>";
        xml += "</Table>";
        SXMLElement table;
        SString text(xml.c_str());
        table.StreamFrom(text);
        FTableMade made;
        start = PlateClock::now();
        const ETableMakeOutcome outcome = BuildTableFromDefinition(*ws->GetTableEditor(), &table, made);
        if (outcome != ETableMakeOutcome::kMade) {
            state.SkipWithError("no table");
            break;
        }
        // The window and its first fill, every statistic known.
        Handle source = NewHandle(made.text.Length());
        std::memcpy(*source, made.text.Data(), size_t(made.text.Length()));
        auto viewer = std::make_unique<FTableViewer>(source, made.formats, made.hidden, ws->GetTableEditor(),
                                                     made.name, made.groupName, made.formulas, made.isStatistic,
                                                     made.significantFigures, made.summary, made.valueTypes);
        t.table += Since(start);
        if (viewer->GetTableRows() != UInt32(n) || viewer->GetTranslator() == nullptr ||
            viewer->GetTranslator()->TaskCount() != 0)
            state.SkipWithError("the table is not filled");
        if (std::getenv("QY_PLATE_DEBUG") != nullptr) {
            SString cell;
            viewer->GetCellString(STableCell(UInt32(n), 2), cell);
            std::fprintf(stderr, "last row: %s\n", cell.Data());
        }
        viewer.reset();

        // Saved, closed, and opened again: the numbers are those saved.
        const std::string file = plate.path + "/../Plate.qn";
        std::filesystem::remove(file);
        FSSpec spec{};
        FSPathMakeFSSpec(file, &spec);
        ws->DoAESave(spec, '****');
        ws->MarkAsNotOpen();
        ws->SetModified(false);
        ws.reset();
        FSPathMakeFSSpec(file, &spec);
        start = PlateClock::now();
        ws = std::make_unique<FWorkspace>(nullptr);
        ws->FinishCreateSelf(&spec, kWorkspaceAppFile, kNoUndoRedoAction);
        t.reopen += Since(start);
        const std::vector<FSample*> reopened = PlateSamples(*ws);
        if (std::getenv("QY_PLATE_DEBUG") != nullptr)
            for (const TaskItem* q : gTaskManager->QueuedTasks()) std::fprintf(stderr, "queued after the open: %s %.4s\n", q->title.c_str(), reinterpret_cast<const char*>(&q->input.code));
        if (reopened.size() != size_t(n)) state.SkipWithError("the plate did not open whole");
        double rerun = 0, reloaded = 0;
        if (!RunQueuedTasks(reopened, rerun, reloaded)) state.SkipWithError("the tasks after the open did not finish");
        t.recalculate += rerun;
        t.reopenedLoads += double(std::count_if(reopened.begin(), reopened.end(), [](FSample* s) { return s->DataLoaded(); }));
        if (PlateResults(*ws, ws->GetGroupMgr()->AllSamplesGroup()) != results)
            state.SkipWithError("the reopened plate shows other numbers");
        ws->MarkAsNotOpen();
        ws->SetModified(false);
        ws.reset();
        std::filesystem::remove(file);
    }
    gMPTaskController = saved;
    const double k = double(state.iterations());
    t = {t.add / k,           t.drop / k,           t.load / k,        t.compute / k,
         t.table / k,         t.mbPerSample / k,    t.read / k,        t.computeMainCpu / k,
         t.loadMainCpu / k,   t.loadFaults / k,     t.gatesAhead / k,  t.measuresAhead / k,
         t.reopen / k,        t.recalculate / k,    t.reopenedLoads / k, t.runCpu / k};
    sMeasured[state.range(1)][n] = t;
    state.counters["add_s"] = t.add;
    state.counters["drop_s"] = t.drop;
    // Until the last well's events are in, and the rest of the run.
    state.counters["load_s"] = t.load;
    state.counters["compute_s"] = t.compute;
    state.counters["table_s"] = t.table;
    state.counters["reopen_s"] = t.reopen;
    state.counters["recalculate_s"] = t.recalculate;
    // Wells whose files the recalculation after the open read.
    state.counters["reopen_loads"] = t.reopenedLoads;
    state.counters["load+compute_ms/sample"] = (t.load + t.compute) * 1e3 / n;
    // What the main thread itself spent of the run: the rest ran on the
    // workers.
    state.counters["run_main_cpu_ms/sample"] = t.computeMainCpu * 1e3 / n;
    // And that of every thread: above the one thread's, the pool's own cost.
    state.counters["run_cpu_ms/sample"] = t.runCpu * 1e3 / n;
    // Pages first touched (every thread): fresh memory costs more than the
    // decoding on some systems.
    state.counters["run_faults/sample"] = t.loadFaults;
    // Gate columns installed and counts or histograms taken from the
    // workers, per sample (of the plate's 2 gates, 2 counts and 1 median).
    state.counters["ahead_gates/sample"] = t.gatesAhead / n;
    state.counters["ahead_measures/sample"] = t.measuresAhead / n;
    state.counters["reader_ms/sample"] = t.read * 1e3 / n;
    state.counters["MB/sample"] = t.mbPerSample;
    // The pool's threads at the end (it grows while every one is busy) and
    // the cores it may run on (taskset limits them).
    state.counters["workers"] = pooled ? PlatePool(true)->WorkerCount() : 0;
    state.counters["cores"] = pooled ? PlatePool(true)->GetProcessorCount() : 1;
}

// Each step's exponent b in time = a N^b between the smallest and the
// largest plate measured with the same threads.
void BM_PlateGrowth(benchmark::State& state)
{
    for (auto _ : state) {
    }
    const auto found = sMeasured.find(state.range(0));
    if (found == sMeasured.end() || found->second.size() < 2) {
        state.SkipWithError("fewer than two plates measured");
        return;
    }
    const auto& [small, a] = *found->second.begin();
    const auto& [large, b] = *found->second.rbegin();
    const double span = std::log(double(large) / double(small));
    auto exponent = [span](double x, double y) { return x > 0 && y > 0 ? std::log(y / x) / span : 0.0; };
    state.counters["add"] = exponent(a.add, b.add);
    state.counters["drop"] = exponent(a.drop, b.drop);
    state.counters["load"] = exponent(a.load, b.load);
    state.counters["compute"] = exponent(a.compute, b.compute);
    state.counters["table"] = exponent(a.table, b.table);
    state.counters["reopen"] = exponent(a.reopen, b.reopen);
    state.counters["recalculate"] = exponent(a.recalculate, b.recalculate);
}

// The plain Python loop (Bench/plate_numpy.py: the wells read, the two
// gates, the median and the frequency) on each measured plate's own files,
// after the other benchmarks, on the same cores; the best of two runs. Its
// seconds are set against the program's for the same wells: BM_Plate's
// add, drop, load, compute and table steps together (the program also makes
// a workspace, its tree and its table, which the loop does not), on the
// main thread alone (pool:0) and on the pool (pool:1). A ratio above 1: the
// program was faster. Skipped without python3, numpy and matplotlib.
void BM_PlatePython(benchmark::State& state)
{
    const SInt32 n = SInt32(state.range(0));
    double python = -1;
    for (auto _ : state) python = platebench::PythonPlateSeconds(PlateFor(n).path, 2);
    if (python < 0) {
        state.SkipWithError("python3 with numpy and matplotlib is not there");
        return;
    }
    state.counters["python_s"] = python;
    for (SInt64 pooled : {0, 1}) {
        const auto threads = sMeasured.find(pooled);
        if (threads == sMeasured.end()) continue;
        const auto found = threads->second.find(n);
        if (found == threads->second.end()) continue;
        const StepTimes& t = found->second;
        const double program = t.add + t.drop + t.load + t.compute + t.table;
        if (program > 0) state.counters[pooled ? "python/program_pool:1" : "python/program_pool:0"] = python / program;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<char*> args(argv, argv + argc);
    const bool small = std::getenv("CI") != nullptr || IsSinglePass(argc, argv);
    std::vector<SInt64> sizes = small ? std::vector<SInt64>{96} : std::vector<SInt64>{96, 384, 1536};
    // Interleaved: each size on one thread, then on the pool.
    for (SInt64 size : sizes)
        for (SInt64 pooled : {0, 1})
            benchmark::RegisterBenchmark("BM_Plate", BM_Plate)
                ->Args({size, pooled})
                ->ArgNames({"wells", "pool"})
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
    if (sizes.size() > 1)
        for (SInt64 pooled : {0, 1})
            benchmark::RegisterBenchmark("BM_PlateGrowth", BM_PlateGrowth)->Arg(pooled)->ArgName("pool")->Iterations(1);
    // Last, so that the plates it compares with were measured.
    for (SInt64 size : sizes)
        benchmark::RegisterBenchmark("BM_PlatePython", BM_PlatePython)
            ->Arg(size)
            ->ArgName("wells")
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    // As the program starts: the task manager reports to its window.
    InstallClassLibraryServices();
    InstallQtEventPump();
    RegisterClasses();
    static WatchedProgress sWatched(*CreateTaskProgressWindow(nullptr));
    TaskProgressWindowService::Install(&sWatched);
    sProgress = &sWatched;
    if (gTaskManager == nullptr) gTaskManager = new TaskManager;
    return RunBenchmarks(count, args.data());
}
