// The automatic gate on a real data file: the densest population of a
// scatter graph found from its peak and outlined over the density plot, left
// as <build>/graphs/auto-gate-density.png. The outline holds the events of
// the region's bins by a plain count over the decoded channels. Skipped
// without the real test data.
#include "Source/Analysis/GraphWindow/GatingLayerSupport/FAutoGateMaker.h"

#include "Platform/Toolbox/Files.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Data/GraphingAlgsAndObjs/FMultiPlot.h"
#include "Source/Data/GraphingAlgsAndObjs/SMultiPlot.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "SClass/Utilities/Pic.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Tests/Source/Utilities/PicTestSupport.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include "Tests/Support/TestHelpers.h"

namespace {

constexpr char kAutoGateFile[] = "Data001.fcs";
constexpr SInt16 kAutoGateWorld = 300;
constexpr Rect kAutoGatePlot = {20, 20, 276, 276};

bool AutoGateRealOutlineContains(PolyHandle poly, double h, double v)
{
    const SInt32 n = GetPolyPointCount(poly);
    const Point* p = (*poly)->polyPoints;
    bool inside = false;
    for (SInt32 i = 0, j = n - 1; i < n; j = i++) {
        const double vi = p[i].v, vj = p[j].v, hi = p[i].h, hj = p[j].h;
        if ((vi > v) != (vj > v) && h < (hj - hi) * (v - vi) / (vj - vi) + hi) inside = !inside;
    }
    return inside;
}

class FAutoGateMakerRealFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string path = RealDataDir().empty() ? "" : RealDataDir() + "/fcs/" + kAutoGateFile;
        if (path.empty() || !std::filesystem::exists(path)) QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");
        InstallServiceDoubles();
        FSSpec file;
        FSPathMakeFSSpec(path, &file);
        sample = new FSample(file, &workspace);
        root = new FSampleNode(sample, SString("Data001"), &workspace);
        ASSERT_EQ(sample->Reload(true), 0);
        sample->MakeGateMgr();
        ASSERT_EQ(sample->GetGateMgr()->Load(), noErr);
    }
    void TearDown() override
    {
        if (root != nullptr) root->Delete();
    }

    FWorkspace workspace;
    GenericPreferences prefs;
    FSample* sample = nullptr;
    FSampleNode* root = nullptr;
};

TEST_F(FAutoGateMakerRealFileTest, ThePeakPopulationIsOutlinedOverTheDensityPlot)
{
    GraphSpec spec;
    spec.SetGraphSpec(SString("FSC-H"), SString("SSC-H"), kGraphTypeDensity, kPlotSmooth, 20);
    FAutoGateMaker maker(root, &spec);

    // The wizard's road: the peak, then the level chosen from it.
    SInt32 col = -1, row = -1;
    maker.FindModeInCurrentRegion(col, row);
    const float peak = maker.GridAt(col, row);
    ASSERT_GT(peak, 1.0f);
    maker.AutoRegionFind(col, row, std::max(0.1f * peak, 1.0f), 0.5f * peak);
    ASSERT_FALSE(maker.EmptyRegion());
    EXPECT_TRUE(maker.InRegion(col, row));

    PolyHandle poly = nullptr;
    ASSERT_GT(maker.ConvertToPolygon(poly), 3);
    FAutoGateMaker::MapPolygonToPane(poly, 256, 256);

    // A plain count over the decoded channels: the region's events, and how
    // many of them lie in bins whose centres the outline encloses.
    GParameter* x = sample->GetParm(0, true);
    GParameter* y = sample->GetParm(1, true);
    ASSERT_TRUE(x != nullptr && y != nullptr);
    const SInt64 xRange = x->GetDataRange(true), yRange = y->GetDataRange(true);
    SInt64 inRegion = 0, enclosed = 0;
    const SInt32 events = x->GetNumEvents();
    for (SInt32 i = 0; i < events; ++i) {
        const SInt32 c = SInt32(std::min<SInt64>(x->GetShort(i) * 256 / xRange, 255));
        const SInt32 r = SInt32(std::min<SInt64>(y->GetShort(i) * 256 / yRange, 255));
        if (!maker.InRegion(c, r)) continue;
        ++inRegion;
        enclosed += AutoGateRealOutlineContains(poly, c + 0.5, 256 - r - 0.5);
    }
    EXPECT_GT(inRegion, events / 20);
    // Averaging cuts the corners of the bin staircase, so a few border bins
    // fall outside; a flipped or shifted outline would lose most of them.
    EXPECT_GE(double(enclosed), 0.8 * double(inRegion));

    // Drawn: the density plot, the outline framed in red two pixels wide.
    FMultiPlot plot(&prefs);
    SInt32 all = 0;
    std::unique_ptr<PicList> list(plot.PlotGraph(root, &spec, spec.GetFlags(), nullptr, -1, &kAutoGatePlot, &all));
    ASSERT_NE(list, nullptr);
    pictest::World world(kAutoGateWorld, kAutoGateWorld);
    Rect at = kAutoGatePlot;
    list->Draw(&at);
    const int plotted = world.CountMarked();
    EXPECT_GT(plotted, 5000);
    OffsetPoly(poly, kAutoGatePlot.left, kAutoGatePlot.top);
    const RGBColor red{0xFFFF, 0, 0};
    RGBForeColor(&red);
    PenSize(2, 2);
    FramePoly(poly);
    PenNormal();
    KillPoly(poly);
    EXPECT_TRUE(pictest::SavePNG(world, "auto-gate-density.png"));

    const std::vector<UInt16> px = world.Pixels();
    int outline = 0, outside = 0;
    for (SInt32 v = 0; v < kAutoGateWorld; ++v)
        for (SInt32 h = 0; h < kAutoGateWorld; ++h) {
            const UInt16* p = &px[(size_t(v) * kAutoGateWorld + size_t(h)) * 3];
            const bool marked = p[0] != 0xFFFF || p[1] != 0xFFFF || p[2] != 0xFFFF;
            const bool inFrame = h >= kAutoGatePlot.left && h < kAutoGatePlot.right + 1 && v >= kAutoGatePlot.top &&
                                 v < kAutoGatePlot.bottom + 1;
            if (p[0] == 0xFFFF && p[1] == 0 && p[2] == 0) ++outline;
            if (marked && !inFrame) ++outside;
        }
    EXPECT_GT(outline, 100);
    EXPECT_EQ(outside, 0);
}

}  // namespace
