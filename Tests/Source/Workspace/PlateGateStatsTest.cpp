// A plate of wells that hold the same events in other orders: a gate tree
// with a median and a frequency, dropped on "All Samples", gives every well
// the first well's counts, median and frequency, whether the gates and
// statistics are computed on the main thread alone or with the worker pool.
// Skipped without the real test data.
#include "Platform/Toolbox/Files.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Analysis/Groups/FGroupMgr.h"
#include "Source/Data/MultiProcessing/MPTaskController.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Data/Sample/StatisticTypes.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/ControlFlags.h"
#include "Source/Analysis/Workspace/Nodes/FGroupNode.h"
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
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// SetUp turns one FCS file into a folder of twelve, the first an exact copy and the others with
// their event rows reordered. RunPlate builds a fresh workspace over that folder, hangs the gate
// tree on the first well through Shape, spreads it with a drop, runs the queued tasks, and returns
// one line of text for each well in file name order. The test calls RunPlate twice on the same
// files and compares these lines as text. The two runs share only the folder and the global
// gMPTaskController, which RunPlate puts back before it returns.
const char* const kWell = "HTS_BD_LSR_II_Mixed_Specimen_001_D6_D06.fcs";
// SetUp pads the well number to two digits, so the names sort in well order only up to 100 wells.
constexpr int kWells = 12;
// Points are v = y, h = x on the gates' 256-step grid.
const std::vector<Point> kCells = {{8, 20}, {8, 240}, {160, 240}, {220, 120}, {120, 20}};      // FSC-A, SSC-A
const std::vector<Point> kSinglets = {{2, 5}, {30, 60}, {215, 255}, {255, 255}, {255, 200}, {25, 2}};   // FSC-A, FSC-H

// An FCS header holds its offsets as ASCII numbers in fields of eight characters, padded with
// blanks that strtol skips. Cutting out the field first keeps the digits of the next one from
// running into the number.
long HeaderOffset(const std::string& file, size_t at) { return std::strtol(file.substr(at, 8).c_str(), nullptr, 10); }

// The file with its events (rows of DATA) in another order.
std::string Shuffled(const std::string& file, size_t rowBytes, unsigned seed)
{
    // The header gives the first and the last byte of DATA, both inclusive, hence the + 1 below:
    // 1000 to 1439 is 440 bytes, or 10 rows of 44.
    const long begin = HeaderOffset(file, 26), end = HeaderOffset(file, 34);
    const size_t rows = size_t(end - begin + 1) / rowBytes;
    std::vector<size_t> order(rows);
    for (size_t i = 0; i < rows; ++i) order[i] = i;
    // A fixed seed for each well gives it the same order on every run with the same library, so a
    // failure can be repeated.
    std::mt19937 random(seed);
    std::shuffle(order.begin(), order.end(), random);
    // Starting from a full copy keeps the header and keywords, which stay valid because only whole
    // rows move inside DATA and no length changes.
    std::string out = file;
    for (size_t r = 0; r < rows; ++r)
        std::copy_n(file.data() + begin + order[r] * rowBytes, rowBytes, out.data() + begin + r * rowBytes);
    return out;
}

class PlateGateStatsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string data = RealDataDir();
        if (data.empty() || !std::filesystem::exists(data + "/fcs/" + kWell)) QY_FAIL_OR_SKIP_MISSING(kWell);
        InstallServiceDoubles();
        FGroup::ResetDefaultGroupIDs();
        TheNotificationDouble().Reset();
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        folder = std::filesystem::temp_directory_path() / ("qy-plate-test-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder / "Plate");
        std::ifstream in(data + "/fcs/" + kWell, std::ios::binary);
        const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // 11 parameters of 32-bit reals a row.
        for (int i = 0; i < kWells; ++i) {
            const std::string name = "Well_" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".fcs";
            // The stream is a temporary, so each file is flushed and closed at the end of this
            // statement, before any workspace reads it.
            std::ofstream(folder / "Plate" / name, std::ios::binary) << (i == 0 ? file : Shuffled(file, 44, unsigned(i)));
        }
    }
    void TearDown() override
    {
        // With an error code the removal does not throw, so a leftover file cannot fail the test
        // here.
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    // Makes a polygon gate of the sample on the axes x and y. The sample must already have a gate
    // manager, as it is used here unchecked.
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
        // The raw points are set last, after the gate is made and its converters attached, so the
        // outline ends with exactly these grid points.
        outline->SetRawPoints(raw.data(), SInt32(raw.size()));
        return gate;
    }

    // Adds the plate to a new workspace, drops the first well's tree on
    // "All Samples", loads and computes every well; per well the counts of
    // both gates, the median and the frequency as the nodes show them.
    std::vector<std::string> RunPlate(bool pooled)
    {
        // The controller is a global that later tests also see, so it is kept here and restored at
        // the end.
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
            EXPECT_EQ(all->GetCount(), kWells);
            std::vector<FSample*> wells;
            for (SInt32 i = 0; i < all->GetCount(); ++i) wells.push_back(ws.FindSampleByID(all->GetMember(i)));
            // The results are compared by index, so the order must not depend on how the group
            // lists its members. Sorting by name also puts Well_00, the unshuffled file, in front
            // as the source of the tree.
            std::sort(wells.begin(), wells.end(), [](FSample* a, FSample* b) {
                SString x, y;
                a->GetFileName(x);
                b->GetFileName(y);
                return Str(x) < Str(y);
            });
            FSample* first = wells.front();
            // Shape needs the gate manager, so it must exist before the first gate is made.
            if (first->GetGateMgr() == nullptr) first->MakeGateMgr();
            FSampleNode* root = first->GetNode();
            FPopulationNode* cells = wstree::AddPopulation(root, root, "Cells", Shape(first, "FSC-A", "SSC-A", kCells));
            FPopulationNode* singlets =
                wstree::AddPopulation(root, cells, "Singlets", Shape(first, "FSC-A", "FSC-H", kSinglets));
            // The median goes in before the frequency, and the test reads the two texts in that
            // order.
            for (EStatType kind : {kStat_Median, kStat_FreqOfParent}) {
                auto* stat = new FStatNode(SString(kQyntelStatisticStrings[kind]), singlets->GetIndent() + 1, kind,
                                           SString(kind == kStat_Median ? "FITC-A" : ""), SString(), 0, &ws);
                singlets->InsertChild(stat, false);
            }
            UInt32 flags = kDefaultDropControlFlags;
            // Only Cells is dropped; Singlets and the two statistics hang below it and are
            // expected to come along, which the lookup of "Cells/Singlets" in each well checks.
            ws.GetSampleWidget()->DropNodeOntoNode(cells, all->GetNode(), flags, nullptr);
            EXPECT_FALSE(TestBits(flags, kDropCancelled));
            root->ScheduleRecalculate(true);
            for (FSample* s : wells) EXPECT_EQ(s->Reload(true), noErr);
            // The limit of 100 passes makes tasks that keep coming back fail the count below
            // instead of looping forever.
            for (int pass = 0; pass < 100 && manager.TaskCount() > 0; ++pass) manager.DoTasks(false);
            EXPECT_EQ(manager.TaskCount(), 0);
            for (FSample* s : wells) {
                FPopulationNode *c = nullptr, *g = nullptr;
                if (!s->GetNode()->HasPopulation(SString("Cells"), c) ||
                    !s->GetNode()->HasPopulation(SString("Cells/Singlets"), g)) {
                    // A well without the tree still gets an entry, so the later ones keep their
                    // index. In the first well this text fails the sscanf, which finds no number.
                    out.emplace_back("no tree");
                    continue;
                }
                std::string line = std::to_string(c->Count(false)) + " " + std::to_string(g->Count(false));
                // Statistics are direct children of the population; children of other kinds are
                // passed over.
                for (FAnalysisNode* n = g->Child(); n != nullptr; n = n->Next())
                    if (auto* stat = dynamic_cast<FStatNode*>(n)) {
                        SString text;
                        stat->GetInfo(text);
                        line += " " + Str(text);
                    }
                out.push_back(line);
            }
            ws.SetModified(false);
        }
        // The workspace is already gone here, so nothing in it outlives the pool. The saved
        // controller goes back after the pool ends, so it has the last word on the global.
        pool.reset();
        gMPTaskController = saved;
        return out;
    }

    std::filesystem::path folder;
};

}  // namespace

TEST_F(PlateGateStatsTest, EveryWellOfTheSameEventsShowsTheSameNumbersOnOneThreadOrThePool)
{
    const std::vector<std::string> serial = RunPlate(false);
    ASSERT_EQ(serial.size(), size_t(kWells));
    // The first well's numbers: both gates hold some events but not all,
    // the median and the frequency are shown.
    SInt32 cells = 0, singlets = 0;
    char median[32] = {}, frequency[32] = {};
    // Each %31s leaves room for the closing null in 32 bytes and stops at a blank, so both
    // statistics must show as single words.
    ASSERT_EQ(std::sscanf(serial[0].c_str(), "%d %d %31s %31s", &cells, &singlets, median, frequency), 4) << serial[0];
    EXPECT_GT(singlets, 0);
    EXPECT_LT(singlets, cells);
    EXPECT_LT(cells, 14945);
    // The frequency is read back from its displayed text, so the tolerance allows for rounding:
    // 1234 of 5000 is 24.68, and a shown 24.7 is off by 0.02.
    EXPECT_NEAR(std::strtod(frequency, nullptr), 100.0 * singlets / cells, 0.05) << serial[0];
    for (int i = 1; i < kWells; ++i) EXPECT_EQ(serial[size_t(i)], serial[0]) << "well " << i << " on one thread";
    const std::vector<std::string> pooled = RunPlate(true);
    ASSERT_EQ(pooled.size(), serial.size());
    // This starts at 0, unlike the loop above, because the first well's pooled numbers have not
    // been compared with anything yet.
    for (int i = 0; i < kWells; ++i) EXPECT_EQ(pooled[size_t(i)], serial[size_t(i)]) << "well " << i << " on the pool";
}
