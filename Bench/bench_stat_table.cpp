// Statistic tables: a grid of 1,000 rows by 10 columns (a label, two
// keywords, a property and six statistics of two populations) over 100
// samples of 100,000 events each.
//
// BM_StatTableFillKnown: every statistic already known; each pass sizes the
// table, assigns every cell (each shown at once) and measures the rendered
// table. Reported: cells per second (items/s).
// BM_StatTableThroughTasks: a fresh workspace whose statistics are not yet
// known; the cells go through the table's tasks, run on the calling thread
// (argument 0) or with the worker pool of all cores (argument 1), as the
// application's idle time runs them. Reported: time from the first
// assignment to the last refresh; the tasks queued (the table's and its
// evaluators').
#include "Bench/AppBenchMain.h"
#include "Platform/PowerPlant/LEventDispatcher.h"
#include "SClass/Strings/SStringTableRender.h"
#include "Source/Data/FCSAndRelated/FFCSHeader.h"
#include "Source/Data/Gates/FEventNumberGate.h"
#include "Source/UI/HighLevelAppObjects/ClassLibraryServices.h"
#include "Source/UI/HighLevelAppObjects/RegisterClasses.h"
#include "Source/Documents/LayoutEditor/StatTables/FQYMLTable.h"
#include "Source/Data/MultiProcessing/MPTaskController.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/Analysis/Workspace/Nodes/FStatNode.h"
#include "Source/Data/Parameters/StatisticTypes.h"

#include "Bench/GraphBenchSupport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr SInt32 kStatBenchSamples = 100;
constexpr SInt32 kStatBenchEvents = 100'000;
constexpr SInt32 kStatBenchRows = 1'000;
constexpr SInt32 kStatBenchColumns = 10;

struct StatBenchSample {
    FSample* sample = nullptr;
    FPopulationNode* a = nullptr;
    FPopulationNode* b = nullptr;
};

// 100 samples with the populations "A" (events 0..59,999) and "A/B"
// (20,000..59,999) over two parameters.
struct StatBenchWorkspace {
    GenericPreferences preferences;
    FWorkspace workspace;
    std::vector<StatBenchSample> samples;

    StatBenchWorkspace()
    {
        for (SInt32 s = 0; s < kStatBenchSamples; ++s) AddSample(s);
    }

    void AddSample(SInt32 s)
    {
        auto* sample = new FSample(&workspace);
        sample->SetNRows(kStatBenchEvents);
        for (const char* name : {"FSC-A", "FL1-H"})
            graphbench::MakeSpreadBenchParameter(sample, name, kStatBenchEvents, s);
        const std::string name = "Sample " + std::to_string(s + 1);
        auto* header = new FFCSHeader;
        header->SetKeywordValue(SString("$FIL"), SString((name + ".fcs").c_str()));
        header->SetKeywordValue(SString("$CYT"), SString("Bench cytometer"));
        sample->SetFCSHeader(header);
        graphbench::LoadBenchGates(sample, kStatBenchEvents);
        auto* root = new FSampleNode(sample, SString(name.c_str()), &workspace);
        workspace.GetSampleMgr()->Add(sample);
        StatBenchSample entry;
        entry.sample = sample;
        entry.a = AddPopulation(root, root, "A", 0, kStatBenchEvents * 6 / 10 - 1);
        entry.b = AddPopulation(root, entry.a, "B", kStatBenchEvents / 5, kStatBenchEvents * 6 / 10 - 1);
        // Statistics of parameters are held by statistic nodes.
        AddStatistic(entry.a, kStat_Median, "FL1-H");
        AddStatistic(entry.a, kStat_Mean, "FSC-A");
        AddStatistic(entry.b, kStat_CV, "FL1-H");
        samples.push_back(entry);
    }

    void AddStatistic(FAnalysisNode* parent, EStatType kind, const char* parameter)
    {
        auto* node = new FStatNode(SString(kQyntelStatisticStrings[kind]), parent->GetIndent() + 1, kind,
                                   SString(parameter), SString(), 0, &workspace);
        parent->InsertChild(node, false);
        node->SetNewStainName();
    }

    FPopulationNode* AddPopulation(FSampleNode* root, FAnalysisNode* parent, const char* name, SInt32 first,
                                   SInt32 last)
    {
        FEventNumberGate* gate = root->ParentSample()->GetGateMgr()->MakeEventGate();
        gate->SetGateBounds(first, last);
        FPopulationNode* node = root->CreatePopulationNode(SString(name), parent, gate->GetGateBit());
        root->AddPopulationNode(node, parent);
        gate->SetPopulation(node);
        return node;
    }
};

// The table of a layout in small: a render table as its cache, and the time
// of the last refresh.
class StatBenchTable : public FStatTable {
public:
    using FStatTable::FStatTable;
    SStringTable* GetCacheTable() override { return &cache; }
    void RefreshTable() override
    {
        ++refreshes;
        lastRefresh = std::chrono::steady_clock::now();
    }
    SStringTableRender cache;
    SInt64 refreshes = 0;
    std::chrono::steady_clock::time_point lastRefresh;
};

std::string StatBenchName(EStatType kind, const char* parameter)
{
    std::string text = kQyntelStatisticStrings[kind];
    if (parameter != nullptr) text += std::string(":") + parameter;
    return text;
}

// Row r shows sample r % 100.
void FillStatBenchTable(StatBenchTable& table, StatBenchWorkspace& world)
{
    table.CreateEmptySize(kStatBenchRows, kStatBenchColumns);
    table.cache.ExpandTo(kStatBenchRows, kStatBenchColumns);
    SString pathA, pathB;
    world.samples[0].a->PopulationPath(pathA);
    world.samples[0].b->PopulationPath(pathB);
    struct Column {
        QYMLPieceType type;
        const SString* path;
        std::string text;
    };
    const SString none;
    const Column columns[kStatBenchColumns] = {
        {kQYMLTextPiece, &none, "Row"},
        {kQYMLKeywordPiece, &none, "$FIL"},
        {kQYMLKeywordPiece, &none, "$CYT"},
        {kQYMLPropertyPiece, &pathB, "GateName"},
        {kQYMLStatisticPiece, &pathA, StatBenchName(kStat_Count, nullptr)},
        {kQYMLStatisticPiece, &pathB, StatBenchName(kStat_Count, nullptr)},
        {kQYMLStatisticPiece, &pathB, StatBenchName(kStat_FreqOfParent, nullptr)},
        {kQYMLStatisticPiece, &pathA, StatBenchName(kStat_Median, "FL1-H")},
        {kQYMLStatisticPiece, &pathA, StatBenchName(kStat_Mean, "FSC-A")},
        {kQYMLStatisticPiece, &pathB, StatBenchName(kStat_CV, "FL1-H")},
    };
    std::vector<SString> texts;
    for (const Column& c : columns) texts.emplace_back(c.text.c_str());
    for (SInt32 r = 0; r < kStatBenchRows; ++r) {
        SampleIDT id = world.samples[size_t(r % kStatBenchSamples)].sample->GetSampleID();
        for (SInt32 c = 0; c < kStatBenchColumns; ++c)
            table.AssignTo(r, c, columns[c].type, id, *columns[c].path, texts[size_t(c)], false);
    }
}

// As the application's idle time runs them: one pass over the sorted queue.
void RunStatBenchTasks()
{
    for (SInt32 pass = 0; pass < 100 && gTaskManager->TaskCount() > 0; ++pass) gTaskManager->DoTasks(false);
}

void BM_StatTableFillKnown(benchmark::State& state)
{
    graphbench::StGraphBenchWorld port;
    StatBenchWorkspace world;
    {
        // The statistics become known through one table's tasks.
        StatBenchTable warm(&world.preferences, &world.workspace);
        FillStatBenchTable(warm, world);
        RunStatBenchTasks();
    }
    StatBenchTable table(&world.preferences, &world.workspace);
    SInt64 cells = 0;
    Rect size{};
    for (auto _ : state) {
        FillStatBenchTable(table, world);
        table.cache.PrepareForRendering(&size);
        if (table.GetTaskCount() != 0) {
            state.SkipWithError("statistics were not known");
            break;
        }
        cells += SInt64(kStatBenchRows) * kStatBenchColumns;
        benchmark::DoNotOptimize(size);
    }
    state.SetItemsProcessed(cells);
    const SString* median = table.cache.GetCell(1, 7);
    if (median == nullptr || median->IsEmpty()) state.SkipWithError("the medians were not shown");
}
BENCHMARK(BM_StatTableFillKnown)->Unit(benchmark::kMillisecond);

MPTaskController* StatBenchPool(bool allCores)
{
    static MPTaskController* sPool = new MPTaskController(true);
    return allCores ? sPool : nullptr;
}

void BM_StatTableThroughTasks(benchmark::State& state)
{
    gMPTaskController = StatBenchPool(state.range(0) != 0);
    SInt64 tasks = 0, allTasks = 0, queuedByFill = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto world = std::make_unique<StatBenchWorkspace>();
        StatBenchTable table(&world->preferences, &world->workspace);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const UInt32 serialBefore = globalTaskCt;
        FillStatBenchTable(table, *world);
        queuedByFill += gTaskManager->TaskCount();
        tasks += table.GetTaskCount();
        RunStatBenchTasks();
        allTasks += globalTaskCt - serialBefore;
        // A time is only a time to the last refresh once no task is left.
        if (gTaskManager->TaskCount() != 0 || table.GetTaskCount() != 0 || table.refreshes == 0) {
            state.SkipWithError("the table's tasks did not finish");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(table.lastRefresh - start).count());
        state.PauseTiming();
        const SString* median = table.cache.GetCell(0, 7);
        if (median == nullptr || median->IsEmpty()) state.SkipWithError("the medians were not computed");
        world.reset();
        state.ResumeTiming();
    }
    gMPTaskController = nullptr;
    state.counters["table_tasks"] = benchmark::Counter(double(tasks), benchmark::Counter::kAvgIterations);
    state.counters["queued_by_fill"] = benchmark::Counter(double(queuedByFill), benchmark::Counter::kAvgIterations);
    state.counters["all_tasks"] = benchmark::Counter(double(allTasks), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_StatTableThroughTasks)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

int main(int argc, char** argv)
{
    QyEnsureGuiApplication();
    return RunAppBenchmarks(argc, argv);
}
