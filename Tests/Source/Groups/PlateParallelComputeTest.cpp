// A plate of real wells, a gate tree with a median and a frequency dropped
// on "All Samples": wells of the same events in other orders all show the
// first well's numbers; wells whose events differ (each well's values scaled
// apart) computed a sample per worker (gates, counts and medians) show
// exactly what the main thread alone shows, well by well, whether they were
// loaded before the run or are loaded by it (the next wells' files read and
// loaded ahead); a run cancelled half-way keeps the wells it
// finished, leaves no worker busy, and the next run completes the others.
// Skipped without the real test data.
#include "Platform/Toolbox/Files.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Gates/GateComputeAhead.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Analysis/Groups/FGroupMgr.h"
#include "Source/Data/MultiProcessing/MPTaskController.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/StatisticTypes.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/ControlFlags.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/Analysis/Workspace/Nodes/FStatNode.h"
#include "Tests/Source/Gates/GateComputeTestSupport.h"
#include "Tests/Source/Workspace/WorkspaceTreeBuilders.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

const char* const kWell = "HTS_BD_LSR_II_Mixed_Specimen_001_D6_D06.fcs";
constexpr int kWells = 24;
constexpr int kSameWells = 12;
// Points are v = y, h = x on the gates' 256-step grid.
const std::vector<Point> kCells = {{8, 20}, {8, 240}, {160, 240}, {220, 120}, {120, 20}};                // FSC-A, SSC-A
const std::vector<Point> kSinglets = {{2, 5}, {30, 60}, {215, 255}, {255, 255}, {255, 200}, {25, 2}};  // FSC-A, FSC-H

long HeaderOffset(const std::string& file, size_t at) { return std::strtol(file.substr(at, 8).c_str(), nullptr, 10); }

// The well with every value (32-bit reals, big-endian) times scale.
std::string Scaled(const std::string& file, float scale)
{
    const long begin = HeaderOffset(file, 26), end = HeaderOffset(file, 34);
    std::string out = file;
    for (long at = begin; at + 3 <= end; at += 4) {
        unsigned char b[4];
        std::memcpy(b, file.data() + at, 4);
        std::reverse(b, b + 4);
        float v = 0;
        std::memcpy(&v, b, 4);
        v *= scale;
        std::memcpy(b, &v, 4);
        std::reverse(b, b + 4);
        std::memcpy(out.data() + at, b, 4);
    }
    return out;
}

// The file with its events (rows of DATA) in another order.
std::string Shuffled(const std::string& file, size_t rowBytes, unsigned seed)
{
    const long begin = HeaderOffset(file, 26), end = HeaderOffset(file, 34);
    const size_t rows = size_t(end - begin + 1) / rowBytes;
    std::vector<size_t> order(rows);
    for (size_t i = 0; i < rows; ++i) order[i] = i;
    std::mt19937 random(seed);
    std::shuffle(order.begin(), order.end(), random);
    std::string out = file;
    for (size_t r = 0; r < rows; ++r)
        std::copy_n(file.data() + begin + order[r] * rowBytes, rowBytes, out.data() + begin + r * rowBytes);
    return out;
}

// Queued above everything: stops the run as the person's Stop does.
class Canceller : public TaskExecutor, public TaskScheduler {
public:
    void ExecuteTask(TaskInput&, TaskOutput& output) override
    {
        gTaskManager->SetCancelled(true);
        output.result = 0;
    }
    SInt32 SampleLoaded(TaskInput&) override { return 300; }
    void TaskFinished(TaskOutput&) override {}
};

bool NoWorkerBusy(MPTaskController* pool)
{
    for (SInt32 w = 0; pool != nullptr && w < pool->WorkerCount(); ++w)
        if (pool->IsTaskExecuting(w)) return false;
    return true;
}

class PlateParallelComputeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string data = RealDataDir();
        if (data.empty() || !std::filesystem::exists(data + "/fcs/" + kWell)) QY_FAIL_OR_SKIP_MISSING(kWell);
        InstallServiceDoubles();
        FGroup::ResetDefaultGroupIDs();
        TheNotificationDouble().Reset();
        folder = std::filesystem::temp_directory_path() / ("qy-plate-parallel-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder / "Plate");
        std::ifstream in(data + "/fcs/" + kWell, std::ios::binary);
        file.assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_EQ(file.substr(0, 3), "FCS");
    }
    // Writes the plate's wells: well i is make(file, i).
    void MakePlate(int wells, const std::function<std::string(const std::string&, int)>& make)
    {
        for (int i = 0; i < wells; ++i) {
            const std::string name = "Well_" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".fcs";
            std::ofstream(folder / "Plate" / name, std::ios::binary) << make(file, i);
        }
        plateWells = wells;
    }
    void MakeScaledPlate()
    {
        MakePlate(kWells, [](const std::string& f, int i) { return Scaled(f, 1.0f + 0.02f * float(i)); });
    }
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    FGate* Shape(FSample* s, const char* x, const char* y, const std::vector<Point>& raw)
    {
        GraphSpec spec;
        spec.SetXAxisName(SString(x));
        spec.SetYAxisName(SString(y));
        ObPolygon* outline = gatecompute::Outline(kObPolygonType, raw);
        outline->SetXAxisName(SString(x));
        outline->SetYAxisName(SString(y));
        FGate* gate = s->GetGateMgr()->MakeGate(&spec, outline, nullptr);
        gate->AttachConverters(s);
        outline->SetRawPoints(raw.data(), SInt32(raw.size()));
        return gate;
    }

    // Per well (by file name) the counts of both gates, the median and the
    // frequency as the nodes show them; "-" for a count not computed.
    static std::vector<std::string> Shown(std::vector<FSample*>& wells)
    {
        std::vector<std::string> out;
        for (FSample* s : wells) {
            FPopulationNode *c = nullptr, *g = nullptr;
            if (!s->GetNode()->HasPopulation(SString("Cells"), c) ||
                !s->GetNode()->HasPopulation(SString("Cells/Singlets"), g)) {
                out.emplace_back("no tree");
                continue;
            }
            auto count = [](FPopulationNode* p) {
                const SInt32 n = p->Count(false);
                return n < 0 ? std::string("-") : std::to_string(n);
            };
            std::string line = count(c) + " " + count(g);
            for (FAnalysisNode* n = g->Child(); n != nullptr; n = n->Next())
                if (auto* stat = dynamic_cast<FStatNode*>(n)) {
                    SString text;
                    stat->GetInfo(text);
                    line += " " + (text.IsEmpty() ? std::string("-") : Str(text));
                }
            out.push_back(line);
        }
        return out;
    }

    // Adds the plate, drops the first well's tree on "All Samples", loads
    // every well (unless preload is off: the run loads them) and runs the
    // tasks; with stopAfter > 0 only so many tasks
    // run before the run is stopped, then shown is filled, the wells'
    // recalculations are queued again and run to the end.
    std::vector<std::string> RunPlate(bool pooled, SInt32 stopAfter = 0, std::vector<std::string>* stopped = nullptr)
    {
        MPTaskController* saved = gMPTaskController;
        std::unique_ptr<gatecompute::StPool> pool;
        if (pooled)
            pool = std::make_unique<gatecompute::StPool>();
        else
            gMPTaskController = nullptr;
        TaskManager manager;
        std::vector<std::string> out;
        {
            FWorkspace ws;
            FSSpec spec{};
            EXPECT_EQ(FSPathMakeFSSpec((folder / "Plate").string(), &spec), noErr);
            ws.AddFSSpec(true, spec, nullptr);
            FGroup* all = ws.GetGroupMgr()->AllSamplesGroup();
            EXPECT_EQ(all->GetCount(), plateWells);
            std::vector<FSample*> wells;
            for (SInt32 i = 0; i < all->GetCount(); ++i) wells.push_back(ws.FindSampleByID(all->GetMember(i)));
            std::sort(wells.begin(), wells.end(), [](FSample* a, FSample* b) {
                SString x, y;
                a->GetFileName(x);
                b->GetFileName(y);
                return Str(x) < Str(y);
            });
            FSample* first = wells.front();
            if (first->GetGateMgr() == nullptr) first->MakeGateMgr();
            FSampleNode* root = first->GetNode();
            FPopulationNode* cells = wstree::AddPopulation(root, root, "Cells", Shape(first, "FSC-A", "SSC-A", kCells));
            FPopulationNode* singlets =
                wstree::AddPopulation(root, cells, "Singlets", Shape(first, "FSC-A", "FSC-H", kSinglets));
            std::vector<Stat> stats = {{kStat_Median, "FITC-A", 0}, {kStat_FreqOfParent, "", 0}};
            stats.insert(stats.end(), extraStats.begin(), extraStats.end());
            for (const Stat& s : stats) {
                auto* stat = new FStatNode(SString(kQyntelStatisticStrings[s.kind]), singlets->GetIndent() + 1, s.kind,
                                           SString(s.parameter), SString(), s.percentile, &ws);
                singlets->InsertChild(stat, false);
            }
            UInt32 flags = kDefaultDropControlFlags;
            ws.GetSampleWidget()->DropNodeOntoNode(cells, all->GetNode(), flags, nullptr);
            EXPECT_FALSE(TestBits(flags, kDropCancelled));
            root->ScheduleRecalculate(true);
            if (preload) {
                for (FSample* s : wells) EXPECT_EQ(s->Reload(true), noErr);
            }

            if (stopAfter > 0) {
                for (SInt32 t = 0; t < stopAfter && manager.TaskCount() > 0; ++t) manager.DoTasks(true);
                EXPECT_GT(manager.TaskCount(), 0) << "the run ended before the stop";
                Canceller stop;
                TaskInput input;
                input.code = 'Stop';
                stop.NewTask(57, 9999, &stop, input, &stop, 0);
                manager.DoTasks(false);
                EXPECT_EQ(manager.TaskCount(), 0);
                // Nothing computed ahead outlives the stopped run.
                EXPECT_EQ(GateComputeAhead::Pending(), 0);
                EXPECT_TRUE(NoWorkerBusy(gMPTaskController));
                if (stopped != nullptr) *stopped = Shown(wells);
                for (FSample* s : wells) s->GetNode()->ScheduleRecalculate(true);
            }
            for (int pass = 0; pass < 100 && manager.TaskCount() > 0; ++pass) manager.DoTasks(false);
            EXPECT_EQ(manager.TaskCount(), 0);
            EXPECT_EQ(GateComputeAhead::Pending(), 0);
            EXPECT_TRUE(NoWorkerBusy(gMPTaskController));
            out = Shown(wells);
            ws.SetModified(false);
        }
        pool.reset();
        gMPTaskController = saved;
        return out;
    }

    struct Stat {
        EStatType kind;
        const char* parameter;
        SInt32 percentile;
    };
    std::filesystem::path folder;
    std::string file;
    int plateWells = 0;
    // Statistics of "Singlets" besides its median and frequency.
    std::vector<Stat> extraStats;
    // Whether the wells are loaded before the run.
    bool preload = true;
};

}  // namespace

TEST_F(PlateParallelComputeTest, EveryWellOfTheSameEventsShowsTheSameNumbersOnOneThreadOrThePool)
{
    // 11 parameters of 32-bit reals a row.
    MakePlate(kSameWells, [](const std::string& f, int i) { return i == 0 ? f : Shuffled(f, 44, unsigned(i)); });
    const std::vector<std::string> serial = RunPlate(false);
    ASSERT_EQ(serial.size(), size_t(kSameWells));
    // The first well's numbers: both gates hold some events but not all,
    // the median and the frequency are shown.
    SInt32 cells = 0, singlets = 0;
    char median[32] = {}, frequency[32] = {};
    ASSERT_EQ(std::sscanf(serial[0].c_str(), "%d %d %31s %31s", &cells, &singlets, median, frequency), 4) << serial[0];
    EXPECT_GT(singlets, 0);
    EXPECT_LT(singlets, cells);
    EXPECT_LT(cells, 14945);
    EXPECT_NEAR(std::strtod(frequency, nullptr), 100.0 * singlets / cells, 0.05) << serial[0];
    for (int i = 1; i < kSameWells; ++i) EXPECT_EQ(serial[size_t(i)], serial[0]) << "well " << i << " on one thread";
    const std::vector<std::string> pooled = RunPlate(true);
    ASSERT_EQ(pooled.size(), serial.size());
    for (int i = 0; i < kSameWells; ++i) EXPECT_EQ(pooled[size_t(i)], serial[size_t(i)]) << "well " << i << " on the pool";
}

TEST_F(PlateParallelComputeTest, EachWellShowsTheNumbersOfTheMainThreadAlone)
{
    MakeScaledPlate();
    // Every statistic a plate may ask of a population.
    extraStats = {{kStat_Count, "", 0},           {kStat_FreqOfTotal, "", 0},      {kStat_FreqOfGrandparent, "", 0},
                  {kStat_Mean, "FITC-A", 0},      {kStat_GeomMean, "PerCP-Cy5-5-A", 0},     {kStat_CV, "FITC-A", 0},
                  {kStat_RobustCV, "AmCyan-A", 0},    {kStat_SD, "SSC-A", 0},          {kStat_RobustSD, "FITC-A", 0},
                  {kStat_Percentile, "PE-TxRed YG-A", 75}, {kStat_Mode, "FITC-A", 0},       {kStat_MADPercent, "FITC-A", 0},
                  {kStat_ChannelMean, "AmCyan-A", 0}, {kStat_ChannelMedian, "SSC-A", 0}, {kStat_ChannelSD, "FITC-A", 0}};
    const std::vector<std::string> serial = RunPlate(false);
    ASSERT_EQ(serial.size(), size_t(kWells));
    // The wells differ, so a column installed in the wrong well shows.
    EXPECT_GT(std::set<std::string>(serial.begin(), serial.end()).size(), size_t(kWells / 2));
    // Nothing left uncomputed ("-"; a value may be negative).
    for (const std::string& line : serial) EXPECT_EQ((" " + line + " ").find(" - "), std::string::npos) << line;

    for (bool loaded : {true, false}) {
        SCOPED_TRACE(loaded ? "wells loaded before the run" : "wells loaded by the run");
        preload = loaded;
        const UInt32 installed = GateComputeAhead::InstalledCount();
        const UInt32 measured = GateComputeAhead::MeasuresTaken();
        const std::vector<std::string> pooled = RunPlate(true);
        // Most wells' two gates came from the workers (the first well's and
        // the ones whose worker had not been free are computed by their
        // task), and so did most of their two counts and the histograms of
        // the five parameters their statistics are taken from.
        EXPECT_GE(GateComputeAhead::InstalledCount() - installed, UInt32(kWells));
        EXPECT_GE(GateComputeAhead::MeasuresTaken() - measured, UInt32(kWells * (2 + 5) / 2));
        ASSERT_EQ(pooled.size(), serial.size());
        for (int i = 0; i < kWells; ++i) EXPECT_EQ(pooled[size_t(i)], serial[size_t(i)]) << "well " << i;
    }
}

TEST_F(PlateParallelComputeTest, AStoppedRunKeepsTheWellsItFinishedAndTheNextRunEndsTheRest)
{
    MakeScaledPlate();
    const std::vector<std::string> serial = RunPlate(false);
    ASSERT_EQ(serial.size(), size_t(kWells));
    for (const auto& [pooled, loaded] : {std::pair{false, true}, std::pair{true, true}, std::pair{true, false}}) {
        SCOPED_TRACE(std::string(pooled ? "on the pool" : "on the main thread") +
                     (loaded ? ", wells loaded before the run" : ", wells loaded by the run"));
        preload = loaded;
        std::vector<std::string> stopped;
        // Each well has four recalculations: a little under half the plate.
        const std::vector<std::string> after = RunPlate(pooled, 4 * kWells / 2 - 2, &stopped);
        ASSERT_EQ(stopped.size(), serial.size());
        SInt32 finished = 0, unfinished = 0;
        for (int i = 0; i < kWells; ++i) {
            const std::string& shown = stopped[size_t(i)];
            if (shown == serial[size_t(i)]) {
                ++finished;
                continue;
            }
            ++unfinished;
            // What is shown of a well not finished is its own, or nothing.
            std::vector<std::string> parts, expected;
            for (size_t at = 0, next; at <= shown.size(); at = next + 1) {
                next = std::min(shown.find(' ', at), shown.size());
                parts.push_back(shown.substr(at, next - at));
            }
            for (size_t at = 0, next; at <= serial[size_t(i)].size(); at = next + 1) {
                next = std::min(serial[size_t(i)].find(' ', at), serial[size_t(i)].size());
                expected.push_back(serial[size_t(i)].substr(at, next - at));
            }
            ASSERT_EQ(parts.size(), expected.size()) << shown;
            for (size_t k = 0; k < parts.size(); ++k) {
                if (parts[k] != "-") {
                    EXPECT_EQ(parts[k], expected[k]) << "well " << i << ": " << shown;
                }
            }
        }
        EXPECT_GE(finished, kWells / 4);
        EXPECT_GE(unfinished, kWells / 4);
        for (int i = 0; i < kWells; ++i) EXPECT_EQ(after[size_t(i)], serial[size_t(i)]) << "well " << i;
    }
}
