// Statistics of gated populations of real data files from several
// instruments, as the workspace's statistic nodes show them, against figures
// computed apart from the program from each file's raw events (decoded by
// the file format's rules, $PnE applied, compensated with the inverse of the
// file's spillover matrix). A rectangle on two parameters gates, the
// statistics are of a third. Skipped without the real test data.
//
// The figures take what the statistics are defined to do: a drawn gate
// resolves its vertices on the 256 steps of its graph, so they gate by the
// rectangle at those steps; values off the parameter's scale count as its
// ends; medians and percentiles are the value at rank ceil(p (n + 1) / 100).
// Each tolerance is what the histogram of the parameter's channels allows at
// that value: one channel (one bucket) of its scale, a bit more on a
// biexponential scale; counts are exact.
#include "Platform/Toolbox/Files.h"
#include "SClass/ObjectDrawing/ObPoly4.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/Analysis/Workspace/Nodes/FStatNode.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Gates/FPolygonGate.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FScaleConverter.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct RawFigure {
    const char* parameter;  // empty for the counts
    EStatType kind;
    SInt32 percent;
    double value;
    double tolerance;
};

struct GatedRectangle {
    const char* file;
    const char* x;
    const char* y;
    float rect[4];     // x from, x to, y from, y to, as drawn
    double grid[4];    // the same at the graph's 256 steps, where it gates
    SInt32 events;
    std::vector<RawFigure> expected;
};

// A statistic that cannot be computed, shown as the bullet.
const double kCannot = std::nan("");

const GatedRectangle kGatedRectangles[] = {
    // Floats: a linear scatter gate (grid steps of 65536), BL1-H on a log scale from 3, BL1-A on the biexponential
    // scale with its negative values.
    {"Applied_Biosystems_-_Attune.fcs", "FSC-A", "SSC-A", {3.2e5f, 6.4e5f, 8.0e5f, 1.6e6f},
     {327680, 655360, 786432, 1572864}, 22188,
     {
         {"", kStat_Count, 0, 19256, 0},
         {"", kStat_FreqOfParent, 0, 86.78565, 0.05},
         {"BL1-H", kStat_Median, 0, 112369.0, 430.0},
         {"BL1-H", kStat_Percentile, 5, 695.0, 2.7},
         {"BL1-H", kStat_Percentile, 95, 1899213.0, 7.3e+03},
         {"BL1-H", kStat_Mean, 0, 396029.71, 1.6e+03},
         {"BL1-H", kStat_SD, 0, 646216.63, 2.5e+03},
         {"BL1-H", kStat_CV, 0, 163.17378, 1.3},
         {"BL1-H", kStat_GeomMean, 0, 55932.14, 220.0},
         {"BL1-A", kStat_Median, 0, 109488.16, 580.0},
         {"BL1-A", kStat_Percentile, 5, 513.15686, 24.0},
         {"BL1-A", kStat_Percentile, 95, 1871113.0, 9.6e+03},
         {"BL1-A", kStat_Mean, 0, 388824.47, 2.1e+03},
         {"BL1-A", kStat_SD, 0, 634658.0, 3.3e+03},
         {"BL1-A", kStat_CV, 0, 163.22481, 1.7},
     }},
    // Integers of 10 bits with $PnE 4,1: FL1-H is 10^(4 v / 1024) exactly, channel for channel.
    {"0877408774.B08", "FSC-H", "SSC-H", {300, 700, 80, 300}, {300, 700, 80, 300}, 10000,
     {
         {"", kStat_Count, 0, 6712, 0},
         {"", kStat_FreqOfParent, 0, 67.12, 0.05},
         {"FL1-H", kStat_Median, 0, 149.89296, 1.4},
         {"FL1-H", kStat_Percentile, 5, 3.7180267, 0.034},
         {"FL1-H", kStat_Percentile, 95, 313.39622, 2.9},
         {"FL1-H", kStat_Mean, 0, 128.09128, 1.2},
         {"FL1-H", kStat_SD, 0, 119.86724, 1.2},
         {"FL1-H", kStat_CV, 0, 93.579549, 1.8},
         {"FL1-H", kStat_GeomMean, 0, 44.805177, 0.41},
     }},
    // Two data sets: the 20-bit set is read (masked, / 1024); the figures are from it, FL1 on a log scale.
    {"Beckman_Coulter_-_Cytomics_FC500.LMD", "FS", "SS", {400, 800, 100, 500}, {400, 800, 100, 500}, 27072,
     {
         {"", kStat_Count, 0, 8840, 0},
         {"", kStat_FreqOfParent, 0, 32.653664, 0.05},
         {"FL1", kStat_Median, 0, 0.9765625, 0.0031},
         {"FL1", kStat_Percentile, 5, 0.56738281, 0.0018},
         {"FL1", kStat_Percentile, 95, 7.0, 0.022},
         {"FL1", kStat_Mean, 0, 1.7145691, 0.0054},
         {"FL1", kStat_SD, 0, 2.0948713, 0.0066},
         {"FL1", kStat_CV, 0, 122.18063, 0.77},
         {"FL1", kStat_GeomMean, 0, 1.1844393, 0.0037},
     }},
    // 32-bit integers with $SPILLOVER: the compensated <FL1-A> and <FL2-A> from the raw values times the inverse
    // spillover matrix; near 0 the biexponential scale is about 19 units a channel. FL1-A values below the log
    // scale's 3 count as 3.
    {"B01_KC-A-W---91-US.fcs", "FL3-H", "FL4-H", {30, 1000, 10, 1000},
     {30.110498, 1017.3508, 10.098977, 1017.3508}, 1589,
     {
         {"", kStat_Count, 0, 1133, 0},
         {"", kStat_FreqOfParent, 0, 71.302706, 0.05},
         {"<FL1-A>", kStat_Median, 0, 36.627014, 22.0},
         {"<FL1-A>", kStat_Percentile, 5, -1.1633836, 22.0},
         {"<FL1-A>", kStat_Percentile, 95, 166.30562, 22.0},
         {"<FL1-A>", kStat_Mean, 0, 56.561046, 22.0},
         {"<FL1-A>", kStat_SD, 0, 95.784889, 22.0},
         {"<FL1-A>", kStat_CV, 0, 169.3478, 110.0},
         {"FL1-A", kStat_Median, 0, 38.0, 0.15},
         {"FL1-A", kStat_Percentile, 5, 3.0, 0.012},
         {"FL1-A", kStat_Percentile, 95, 168.0, 0.64},
         {"FL1-A", kStat_Mean, 0, 58.563989, 0.23},
         {"FL1-A", kStat_SD, 0, 96.945846, 0.37},
         {"FL1-A", kStat_CV, 0, 165.53832, 1.3},
         {"FL1-A", kStat_GeomMean, 0, 30.832825, 0.12},
         {"<FL2-A>", kStat_Median, 0, 46.438606, 22.0},
         {"<FL2-A>", kStat_Percentile, 5, -0.84612524, 22.0},
         {"<FL2-A>", kStat_Percentile, 95, 137.12625, 22.0},
         {"<FL2-A>", kStat_Mean, 0, 56.088361, 22.0},
         {"<FL2-A>", kStat_SD, 0, 60.965674, 22.0},
         {"<FL2-A>", kStat_CV, 0, 108.69577, 80.0},
     }},
    // The bright FL1 events of the same file, where the spillover moves <FL3-A> well beyond a bucket
    // (uncompensated median 277).
    {"B01_KC-A-W---91-US.fcs", "FL1-H", "FL4-H", {100, 1e5f, 10, 1e5f},
     {101.36174, 102485.85, 10.098977, 102485.85}, 1589,
     {
         {"", kStat_Count, 0, 173, 0},
         {"", kStat_FreqOfParent, 0, 10.887351, 0.05},
         {"<FL3-A>", kStat_Median, 0, 239.23306, 23.0},
         {"<FL3-A>", kStat_Percentile, 5, 56.875786, 22.0},
         {"<FL3-A>", kStat_Percentile, 95, 3451.328, 39.0},
         {"<FL3-A>", kStat_Mean, 0, 1547.267, 30.0},
         {"<FL3-A>", kStat_SD, 0, 10570.014, 76.0},
         {"<FL3-A>", kStat_CV, 0, 683.14093, 18.0},
         {"FL3-A", kStat_Median, 0, 277.0, 1.1},
         {"FL3-A", kStat_Percentile, 5, 83.0, 0.32},
         {"FL3-A", kStat_Percentile, 95, 5839.0, 23.0},
         {"FL3-A", kStat_Mean, 0, 1815.7514, 7.0},
         {"FL3-A", kStat_SD, 0, 12133.769, 47.0},
         {"FL3-A", kStat_CV, 0, 668.25054, 5.1},
         {"FL3-A", kStat_GeomMean, 0, 327.39613, 1.3},
         {"<FL2-A>", kStat_Median, 0, 89.025411, 22.0},
         {"<FL2-A>", kStat_Percentile, 5, 23.959611, 22.0},
         {"<FL2-A>", kStat_Percentile, 95, 1924.2079, 31.0},
         {"<FL2-A>", kStat_Mean, 0, 840.90432, 26.0},
         {"<FL2-A>", kStat_SD, 0, 5450.8034, 49.0},
         {"<FL2-A>", kStat_CV, 0, 648.20733, 26.0},
     }},
    // Floats with negative values and SPILL: values below the scale's bottom (-110.598; 385 events of FITC-A, 670
    // of <FITC-A>) count as that bottom.
    {"HTS_BD_LSR_II_Mixed_Specimen_001_D6_D06.fcs", "FSC-H", "SSC-H", {1000, 20000, 500, 5000},
     {1013.2997, 19906.719, 497.62143, 5019.0884}, 14945,
     {
         {"", kStat_Count, 0, 6755, 0},
         {"", kStat_FreqOfParent, 0, 45.199063, 0.05},
         {"FITC-A", kStat_Median, 0, 54.149998, 0.55},
         {"FITC-A", kStat_Percentile, 5, -110.598, 0.78},
         {"FITC-A", kStat_Percentile, 95, 1909.5, 8.0},
         {"FITC-A", kStat_Mean, 0, 361.74181, 2.0},
         {"FITC-A", kStat_SD, 0, 1426.4058, 6.1},
         {"FITC-A", kStat_CV, 0, 394.31598, 3.8},
         {"<FITC-A>", kStat_Median, 0, 23.694461, 0.43},
         {"<FITC-A>", kStat_Percentile, 5, -110.598, 0.78},
         {"<FITC-A>", kStat_Percentile, 95, 1889.2333, 7.9},
         {"<FITC-A>", kStat_Mean, 0, 322.88, 1.9},
         {"<FITC-A>", kStat_SD, 0, 1430.2616, 6.1},
         {"<FITC-A>", kStat_CV, 0, 442.97003, 4.4},
     }},
    // The dim events of the same file (FSC-H from the scale's bottom, so below it too): all their FSC-A
    // values (-73968 to -330) lie below the biexponential scale's bottom, where they count, so their mean
    // and median are that bottom; a geometric mean they have none.
    {"HTS_BD_LSR_II_Mixed_Specimen_001_D6_D06.fcs", "FSC-H", "SSC-H", {3, 300, 3, 2.5e5f},
     {3, 305.19158, 3, 250748.03}, 14945,
     {
         {"", kStat_Count, 0, 6626, 0},
         {"FSC-A", kStat_Mean, 0, -110.598, 0.001},
         {"FSC-A", kStat_Median, 0, -110.598, 0.001},
         {"FSC-A", kStat_GeomMean, 0, kCannot, 0},
     }},
    // 10-bit values whose words carry instrument flags above bit 10 (masked away), $PnE 4,0.1: FL1 LOG is
    // 0.1 x 10^(4 v / 1024) of the masked value, channel for channel.
    {"System_II_listmode_with_extra_info_in_bits_D10-D15.LMD", "FS", "SS", {400, 800, 150, 400}, {400, 800, 152, 400},
     10358,
     {
         {"", kStat_Count, 0, 7074, 0},
         {"", kStat_FreqOfParent, 0, 68.295038, 0.05},
         {"FL1 LOG", kStat_Median, 0, 1.485508, 0.014},
         {"FL1 LOG", kStat_Percentile, 5, 0.82788259, 0.0075},
         {"FL1 LOG", kStat_Percentile, 95, 12.298262, 0.12},
         {"FL1 LOG", kStat_Mean, 0, 2.9959253, 0.028},
         {"FL1 LOG", kStat_SD, 0, 5.7326383, 0.052},
         {"FL1 LOG", kStat_CV, 0, 191.34784, 3.5},
         {"FL1 LOG", kStat_GeomMean, 0, 1.794636, 0.017},
     }},
    // 16-bit integers of range 65536 with $PnE 4.0,0.00: buckets of 16 channels, and the scale's table
    // holds every 16th channel, so a value may read up to two buckets low.
    {"Beckman_Coulter_-_Cyan.fcs", "FS Lin", "SS Lin", {10000, 14000, 700, 1200}, {9984, 14080, 768, 1280}, 5789,
     {
         {"", kStat_Count, 0, 5071, 0},
         {"", kStat_FreqOfParent, 0, 87.597167, 0.05},
         {"FL 1 Log", kStat_Median, 0, 157.47245, 0.71},
         {"FL 1 Log", kStat_Percentile, 5, 1.8062377, 0.0082},
         {"FL 1 Log", kStat_Percentile, 95, 5741.6036, 26.0},
         {"FL 1 Log", kStat_Mean, 0, 1141.0198, 5.2},
         {"FL 1 Log", kStat_SD, 0, 1840.8083, 8.3},
         {"FL 1 Log", kStat_CV, 0, 161.33009, 1.5},
         {"FL 1 Log", kStat_GeomMean, 0, 158.6674, 0.72},
     }},
    // Many events: 16-bit integers with $PnE 4,0.
    {"3FITC_4PE_004.fcs", "FSC-H", "SSC-H", {400, 800, 300, 700}, {400, 800, 300, 700}, 94569,
     {
         {"", kStat_Count, 0, 54440, 0},
         {"", kStat_FreqOfParent, 0, 57.566433, 0.05},
         {"FL1-H", kStat_Median, 0, 13.335214, 0.13},
         {"FL1-H", kStat_Percentile, 5, 8.0584219, 0.073},
         {"FL1-H", kStat_Percentile, 95, 21.287517, 0.2},
         {"FL1-H", kStat_Mean, 0, 15.776041, 0.15},
         {"FL1-H", kStat_SD, 0, 29.725621, 0.27},
         {"FL1-H", kStat_CV, 0, 188.42257, 3.5},
         {"FL1-H", kStat_GeomMean, 0, 13.424509, 0.13},
     }},
};

// The population of a rectangle drawn on x and y of the sample, given in
// scale values as a graph window gives a drawn shape, under parent (the
// sample when null).
FPopulationNode* AddDrawnRectangle(FSample* sample, const GatedRectangle& f, FAnalysisNode* parent = nullptr)
{
    FGateMgr* gates = sample->GetGateMgr();
    GraphSpec graph;
    graph.SetXAxisName(SString(f.x));
    graph.SetYAxisName(SString(f.y));
    auto* outline = new ObPoly4(kObPoly4Type);
    outline->SetConverters(new FScaleConverter(SString(f.x), sample), new FScaleConverter(SString(f.y), sample));
    const Point placeholder[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    outline->SetRawPoints(placeholder, 4);
    outline->SetXAxisName(SString(f.x));
    outline->SetYAxisName(SString(f.y));
    FGate* gate = gates->MakeGate(&graph, outline, nullptr);
    if (gate == nullptr) return nullptr;
    gate->AttachConverters(sample);
    const FloatPoint corners[4] = {
        {f.rect[0], f.rect[2]}, {f.rect[0], f.rect[3]}, {f.rect[1], f.rect[3]}, {f.rect[1], f.rect[2]}};
    outline->SetScalePoints(corners, 4, false);
    FSampleNode* root = sample->GetNode();
    if (parent == nullptr) parent = root;
    FPopulationNode* node = root->CreatePopulationNode(SString((std::string(f.x) + " x " + f.y).c_str()),
                                                       parent, gate->GetGateBit());
    root->AddPopulationNode(node, parent);
    gate->SetPopulation(node);
    return node;
}

// The scale value at the grid line of a raw step of the parameter's axis.
double GridLineValue(FSample* sample, const char* name, SInt16 step)
{
    GParameter* p = sample->FindParmByName(SString(name), true);
    const SInt32 range = static_cast<SInt32>(p->GetDataRange(true));
    return p->ChannelToScale(step * range / 256, false, true);
}

}  // namespace

TEST(RealFileGatedStatsTest, StatisticsOfARectangleMatchTheRawEvents)
{
    InstallServiceDoubles();
    const std::string dir = RealDataDir().empty() ? "" : RealDataDir() + "/fcs";
    if (dir.empty() || !std::filesystem::is_directory(dir)) QY_FAIL_OR_SKIP_MISSING("Tests/Data/fcs");
    for (const GatedRectangle& f : kGatedRectangles) {
        SCOPED_TRACE(std::string(f.file) + " " + f.x + " x " + f.y);
        FWorkspace workspace;
        // Values with all the figures the text can carry.
        workspace.WorkspacePreferences()->SetPreferenceSource(QY_SignificantFigures)->QY_SignificantFigures = 8;
        TaskManager tasks;
        FSSpec spec;
        ASSERT_EQ(FSPathMakeFSSpec(dir + "/" + f.file, &spec), noErr);
        // Added as the workspace adds a file: a matrix the file carries applies.
        FSample* sample = nullptr;
        ASSERT_EQ(workspace.AddFile(spec, sample, nullptr), 1);
        ASSERT_EQ(sample->Reload(true), 0);
        ASSERT_EQ(sample->GetNRows(), f.events);
        if (sample->GetGateMgr() == nullptr) sample->MakeGateMgr();
        FPopulationNode* population = AddDrawnRectangle(sample, f);
        ASSERT_NE(population, nullptr);

        // The gate lies on the grid lines the figures were computed with.
        auto* outline = dynamic_cast<FPolygonGate*>(sample->GetGateMgr()->GetGate(population->GetGateBit()));
        ASSERT_NE(outline, nullptr);
        const Point low = outline->GetPolygon()->GetRawPoint(0), high = outline->GetPolygon()->GetRawPoint(2);
        const double grid[4] = {GridLineValue(sample, f.x, low.h), GridLineValue(sample, f.x, high.h),
                                GridLineValue(sample, f.y, low.v), GridLineValue(sample, f.y, high.v)};
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(grid[i], f.grid[i], 1e-6 * std::fabs(f.grid[i])) << "edge " << i;

        std::vector<FStatNode*> nodes;
        for (const RawFigure& e : f.expected) {
            auto* node = new FStatNode(SString(kQyntelStatisticStrings[e.kind]), population->GetIndent() + 1, e.kind,
                                       SString(e.parameter), SString(), e.percent, &workspace);
            population->InsertChild(node, false);
            nodes.push_back(node);
        }
        sample->GetNode()->ScheduleRecalculate(true);
        tasks.DoTasks(false);
        for (size_t i = 0; i < nodes.size(); ++i) {
            const RawFigure& e = f.expected[i];
            SString shown;
            nodes[i]->GetInfo(shown);
            const std::string text = Str(shown);
            SCOPED_TRACE(std::string(e.parameter) + " " + kQyntelStatisticStrings[e.kind] + " " +
                         std::to_string(e.percent) + " shows \"" + text + "\"");
            ASSERT_FALSE(text.empty());
            char* end = nullptr;
            const double value = std::strtod(text.c_str(), &end);
            if (!std::isnan(e.value)) {
                ASSERT_EQ(*end, '\0') << "not a number";
            }
            if (std::isnan(e.value))
                EXPECT_EQ(text, "\xA5");
            else if (e.kind == kStat_Count)
                EXPECT_EQ(value, e.value);
            else
                EXPECT_NEAR(value, e.value, e.tolerance);
        }
    }
}

// A rectangle drawn inside another counts among its parent's events: on the
// log scales of FL1-H and FL2-H (4 decades over 1024 channels) 10 and 100 lie
// on the graph's steps 64 and 128, so the figures gate by them exactly.
TEST(RealFileGatedStatsTest, AChildRectangleCountsWithinItsParent)
{
    InstallServiceDoubles();
    const std::string path = RealDataDir().empty() ? "" : RealDataDir() + "/fcs/3FITC_4PE_004.fcs";
    if (path.empty() || !std::filesystem::exists(path)) QY_FAIL_OR_SKIP_MISSING("Tests/Data/fcs");
    const GatedRectangle parentRect{"3FITC_4PE_004.fcs", "FSC-H", "SSC-H", {400, 800, 300, 700}, {}, 94569, {}};
    const GatedRectangle childRect{"3FITC_4PE_004.fcs", "FL1-H", "FL2-H", {10, 100, 10, 100}, {}, 94569, {}};
    FWorkspace workspace;
    workspace.WorkspacePreferences()->SetPreferenceSource(QY_SignificantFigures)->QY_SignificantFigures = 8;
    TaskManager tasks;
    FSSpec spec;
    ASSERT_EQ(FSPathMakeFSSpec(path, &spec), noErr);
    FSample* sample = nullptr;
    ASSERT_EQ(workspace.AddFile(spec, sample, nullptr), 1);
    ASSERT_EQ(sample->Reload(true), 0);
    if (sample->GetGateMgr() == nullptr) sample->MakeGateMgr();
    FPopulationNode* parent = AddDrawnRectangle(sample, parentRect);
    ASSERT_NE(parent, nullptr);
    FPopulationNode* child = AddDrawnRectangle(sample, childRect, parent);
    ASSERT_NE(child, nullptr);
    // Of the parent's 54,440 events, 9,704 have FL1-H and FL2-H in [10, 100);
    // frequencies are written with three figures.
    const struct {
        EStatType kind;
        const char* parameter;
        const char* shown;
    } cases[] = {
        {kStat_Count, "", "9704"},
        {kStat_FreqOfParent, "", "17.8"},
        {kStat_FreqOfTotal, "", "10.3"},
        {kStat_Median, "FSC-H", "655"},
        {kStat_Mean, "FSC-H", "648.57203"},
    };
    std::vector<FStatNode*> nodes;
    for (const auto& c : cases) {
        auto* node = new FStatNode(SString(kQyntelStatisticStrings[c.kind]), child->GetIndent() + 1, c.kind,
                                   SString(c.parameter), SString(), 0, &workspace);
        child->InsertChild(node, false);
        nodes.push_back(node);
    }
    sample->GetNode()->ScheduleRecalculate(true);
    tasks.DoTasks(false);
    for (size_t i = 0; i < nodes.size(); ++i) {
        SString shown;
        nodes[i]->GetInfo(shown);
        EXPECT_EQ(Str(shown), cases[i].shown) << kQyntelStatisticStrings[cases[i].kind];
    }
}
