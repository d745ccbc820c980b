// Quadrant statistics on a real file: the four shares around a centre equal
// the test's own sums over the decoded channels on the 256 x 256 grid, for a
// population of part of the events and for another pane asking in turn; the
// captions wait for the mouse to rest, show nothing off the plot, for a
// one-parameter graph only the left and right shares, and never a share of
// an empty population. Skipped without the real test data.
#include "Source/UI/GraphWindow/GatingLayerSupport/QuadStat.h"

#include "Platform/Framework/UEventPump.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/URegistrar.h"
#include "Platform/PowerPlant/UReanimator.h"
#include "Source/Data/Gates/FEventNumberGate.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/UI/GraphWindow/GatingLayerSupport/GatePane.h"
#include "Source/UI/GraphWindow/GraphingPanes/GGraphWindow.h"
#include "Source/Analysis/GraphWindow/GraphingPanes/GGraphWindowService.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Analysis/Workspace/Nodes/UGraphWindowService.h"
#include "SClass/PanesAndViews/SPaneUpdater.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Tests/Source/GraphWindow/GraphPaneTestSupport.h"
#include "Tests/Support/FrameworkWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <memory>
#include <string>

namespace {

constexpr char kQuadStatLayout[] =
    "PPob 1\n'wind' title=\"Graph\" bounds=100,60,340,320 {\n"
    "  'GaPa' id='Ctnt' frame=60,20,256,256\n"
    "  'SCVD' id='Q3st' frame=10,280,60,16 visible=0\n"
    "  'SCVD' id='Q4st' frame=80,280,60,16 visible=0\n"
    "  'SCVD' id='Q1st' frame=150,280,60,16 visible=0\n"
    "  'SCVD' id='Q2st' frame=220,280,60,16 visible=0\n"
    "}\n";

constexpr PaneIDT kQuadStatCaptionIDs[4] = {'Q1st', 'Q2st', 'Q3st', 'Q4st'};

class QuadStatTest : public graphpanetest::GatePaneFixture<> {
protected:
    void SetUp() override
    {
        GatePaneFixture::SetUp();
        Pump().FixTicks(5000);
        InstallQuadStat();
    }
    void ReleaseDocuments() override
    {
        mFile.reset();
        GatePaneFixture::ReleaseDocuments();
    }
    bool Load()
    {
        if (graphpanetest::SharedFcsPath("Data001.fcs").empty()) return false;
        mFile = std::make_unique<graphpanetest::RealFilePopulation<FSample>>("Data001.fcs");
        return mFile->ok;
    }
    // A window showing node's graph of the axes (y empty: a histogram), plotted.
    GatePane* OpenPane(FGraphNode* node, const char* x, const char* y)
    {
        auto* window = dynamic_cast<LWindow*>(UReanimator::ReadObjectsFromText(kQuadStatLayout));
        if (window == nullptr) return nullptr;
        auto* pane = dynamic_cast<GatePane*>(window->FindPaneByID('Ctnt'));
        if (pane == nullptr) return nullptr;
        pane->SetTwistNode(node);
        graphpanetest::ShowAxes(*pane, SString(x), SString(y));
        window->Show();
        graphpanetest::DrawUntilPlotted(*window, *pane, 4);
        return pane;
    }
    // The shares of the events first..last on the grid around (x, y), in
    // quadrant order: lower-left, lower-right, upper-left, upper-right.
    std::array<double, 4> OwnShares(SInt32 first, SInt32 last, SInt32 x, SInt32 y)
    {
        GParameter* px = mFile->sample->FindParmByName(SString("FSC-H"), true);
        GParameter* py = mFile->sample->FindParmByName(SString("SSC-H"), true);
        std::array<SInt64, 4> n{};
        for (SInt32 e = first; e <= last; ++e) {
            const bool right = gatecompute::PlainByte(px, e) >= x, above = gatecompute::PlainByte(py, e) >= y;
            ++n[(above ? 2 : 0) + (right ? 1 : 0)];
        }
        const double total = double(last - first + 1);
        return {100.0 * n[0] / total, 100.0 * n[1] / total, 100.0 * n[2] / total, 100.0 * n[3] / total};
    }
    static std::string CaptionText(GatePane* pane, PaneIDT id)
    {
        return graphpanetest::Descriptor(pane->GetWindow()->FindPaneByID(id));
    }
    // The global point of a grid centre (x, y) on a 256 x 256 pane.
    static Point GlobalOfBin(GatePane* pane, SInt32 x, SInt32 y)
    {
        Point p{SInt16(256 - y), SInt16(x)};
        pane->LocalToPortPoint(p);
        pane->PortToGlobalPoint(p);
        return p;
    }

    std::unique_ptr<graphpanetest::RealFilePopulation<FSample>> mFile;
};

#define QUAD_STAT_LOAD_OR_SKIP()                                                  \
    do {                                                                          \
        if (!Load()) QY_FAIL_OR_SKIP_MISSING("Tests/Data/fcs/Data001.fcs");          \
    } while (0)

}  // namespace

TEST_F(QuadStatTest, SharesEqualOwnSumsOverTheGridForEachPaneInTurn)
{
    QUAD_STAT_LOAD_OR_SKIP();
    const SInt32 rows = mFile->sample->GetNRows();
    const SInt32 cut = rows * 3 / 5;
    // The whole sample in one pane, part of the events in another.
    GatePane* whole = OpenPane(mFile->root, "FSC-H", "SSC-H");
    mFile->AddRows("First part", 0, cut - 1);
    GatePane* part = OpenPane(mFile->population, "FSC-H", "SSC-H");
    ASSERT_TRUE(whole && part);
    struct Case {
        bool partPane;
        SInt32 x, y;
    };
    const Case cases[] = {{false, 128, 128}, {true, 128, 128}, {false, 40, 200}, {true, 90, 30},
                          {true, 0, 0},      {false, 255, 255}, {false, 0, 140}, {true, 200, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.partPane ? "part" : "whole") + " at " + std::to_string(c.x) + "," +
                     std::to_string(c.y));
        GatePane* pane = c.partPane ? part : whole;
        gQuadStat->SetHistogram(pane, Point{SInt16(c.y), SInt16(c.x)}, 1);
        ASSERT_TRUE(gQuadStat->IsValid());
        const auto want = OwnShares(0, c.partPane ? cut - 1 : rows - 1, c.x, c.y);
        double sum = 0;
        for (SInt16 q = 1; q <= 4; ++q) {
            const float got = gQuadStat->GetQuadValue(q);
            EXPECT_NEAR(got, want[q - 1], 1e-3) << "quadrant " << q;
            sum += got;
        }
        EXPECT_NEAR(sum, 100.0, 1e-3);
    }
}

TEST_F(QuadStatTest, CaptionsWaitForTheMouseToRestAndShowNothingOffThePlot)
{
    QUAD_STAT_LOAD_OR_SKIP();
    GatePane* pane = OpenPane(mFile->root, "FSC-H", "SSC-H");
    ASSERT_NE(pane, nullptr);
    ASSERT_EQ(pane->GetPlotState(), kGraphPlotted);
    pane->SwitchQuadStats(1);
    for (PaneIDT id : kQuadStatCaptionIDs) EXPECT_TRUE(pane->GetWindow()->FindPaneByID(id)->IsVisible());
    EXPECT_TRUE(pane->GetQuadrantCaptions());

    const auto want = OwnShares(0, mFile->sample->GetNRows() - 1, 100, 60);
    SString text;
    const Point at = GlobalOfBin(pane, 100, 60);
    // The mouse just arrived: nothing yet; still nothing a few ticks later.
    pane->GetCaptionValue('Q1st', text, at);
    EXPECT_EQ(graphpanetest::Text(text), "");
    Pump().AdvanceTicks(5);
    pane->GetCaptionValue('Q1st', text, at);
    EXPECT_EQ(graphpanetest::Text(text), "");
    // At rest for 10 ticks: the share with three digits.
    Pump().AdvanceTicks(5);
    for (SInt16 q = 1; q <= 4; ++q) {
        pane->GetCaptionValue(kQuadStatCaptionIDs[q - 1], text, at);
        SString expected;
        expected.Assign(double(float(want[q - 1])), 3);
        expected.Append("%");
        EXPECT_EQ(graphpanetest::Text(text), graphpanetest::Text(expected)) << "quadrant " << q;
    }
    // Moving on empties them again until the next rest.
    pane->GetCaptionValue('Q4st', text, GlobalOfBin(pane, 30, 30));
    EXPECT_EQ(graphpanetest::Text(text), "");

    // The top edge lies at bin 256: no value; a point off the plot neither.
    Pump().AdvanceTicks(20);
    struct Off {
        const char* what;
        Point global;
    };
    Point right = GlobalOfBin(pane, 0, 100);
    right.h += 300;
    for (const Off& o : {Off{"top edge", GlobalOfBin(pane, 10, 256)}, Off{"right of the plot", right}}) {
        text.Assign("stale");
        pane->GetCaptionValue('Q2st', text, o.global);
        EXPECT_EQ(graphpanetest::Text(text), "") << o.what;
    }

    // A forced redraw fills the captions at once.
    pane->ForceDrawQuadCaps();
    pane->SwitchQuadStats(0);
    for (PaneIDT id : kQuadStatCaptionIDs) EXPECT_FALSE(pane->GetWindow()->FindPaneByID(id)->IsVisible());
    EXPECT_FALSE(pane->GetQuadrantCaptions());
}

TEST_F(QuadStatTest, OneParameterGivesLeftAndRightSharesOnly)
{
    QUAD_STAT_LOAD_OR_SKIP();
    GatePane* pane = OpenPane(mFile->root, "FSC-H", "");
    ASSERT_NE(pane, nullptr);
    GParameter* px = mFile->sample->FindParmByName(SString("FSC-H"), true);
    const SInt32 rows = mFile->sample->GetNRows();
    for (SInt32 x : {0, 64, 131, 255}) {
        SCOPED_TRACE(x);
        SInt64 left = 0;
        for (SInt32 e = 0; e < rows; ++e) left += gatecompute::PlainByte(px, e) < x;
        pane->SetForceQuadStats(true);
        SString text;
        const Point local{128, SInt16(x)};
        for (PaneIDT id : {'Q1st', 'Q2st'}) {
            pane->GetQuadValue(id, text, local);
            EXPECT_EQ(graphpanetest::Text(text), "");
        }
        EXPECT_NEAR(gQuadStat->GetQuadValue(3), 100.0 * left / rows, 1e-3);
        EXPECT_NEAR(gQuadStat->GetQuadValue(4), 100.0 * (rows - left) / rows, 1e-3);
        pane->GetQuadValue('Q3st', text, local);
        EXPECT_EQ(text.Data()[text.Length() - 1], '%');
    }
}

TEST_F(QuadStatTest, AnEmptyPopulationShowsNoShares)
{
    QUAD_STAT_LOAD_OR_SKIP();
    // The second half of the events below the first half: no event is in both.
    const SInt32 rows = mFile->sample->GetNRows();
    mFile->AddRows("First half", 0, rows / 2 - 1);
    FPopulationNode* half = mFile->population;
    FEventNumberGate* gate = mFile->sample->GetGateMgr()->MakeEventGate();
    gate->SetGateBounds(rows / 2, rows - 1);
    FPopulationNode* empty = mFile->root->CreatePopulationNode(SString("Nothing"), half, gate->GetGateBit());
    mFile->root->AddPopulationNode(empty, half);
    gate->SetPopulation(empty);
    GatePane* pane = OpenPane(empty, "FSC-H", "SSC-H");
    ASSERT_NE(pane, nullptr);
    ASSERT_EQ(empty->Count(true), 0);
    pane->SetForceQuadStats(true);
    for (PaneIDT id : kQuadStatCaptionIDs) {
        SString text("stale");
        pane->GetQuadValue(id, text, Point{100, 100});
        EXPECT_EQ(graphpanetest::Text(text), "") << "no share of nothing";
    }
    EXPECT_EQ(gQuadStat->GetQuadValue(1), -1.0f);

    // The calculator then serves a population with events again.
    GatePane* whole = OpenPane(mFile->root, "FSC-H", "SSC-H");
    gQuadStat->SetHistogram(whole, Point{128, 128}, 1);
    const auto want = OwnShares(0, mFile->sample->GetNRows() - 1, 128, 128);
    EXPECT_NEAR(gQuadStat->GetQuadValue(2), want[1], 1e-3);
}

TEST_F(QuadStatTest, TheGraphWindowShowsTheCaptionsWhileAQuadrantToolIsChosen)
{
    QUAD_STAT_LOAD_OR_SKIP();
    ScopedService<GraphWindowService> service(&GraphWindows());
    mFile->workspace.GetSampleMgr()->Add(mFile->sample);
    mFile->root->Open();
    auto* window = dynamic_cast<GGraphWindow*>(mFile->root->GetWindow(1));
    ASSERT_NE(window, nullptr);
    auto* pane = dynamic_cast<GatePane*>(window->GetGraphPane());
    ASSERT_NE(pane, nullptr);
    // Tools are taken once the plot is drawn.
    for (int i = 0; i < 4 && pane->GetPlotState() != kGraphPlotted; ++i) {
        window->UpdatePort();
        graphpanetest::WindowPixels drawn(*window);
        gTaskManager->DoTasks(false);
    }
    ASSERT_EQ(pane->GetPlotState(), kGraphPlotted);
    auto shown = [&](bool visible) {
        for (PaneIDT id : kQuadStatCaptionIDs) {
            auto* caption = dynamic_cast<SCaptionValueDisplayer*>(window->FindPaneByID(id));
            ASSERT_NE(caption, nullptr);
            EXPECT_EQ(caption->IsVisible(), visible);
            if (visible) {
                EXPECT_EQ(caption->GetProvider(), static_cast<SPaneValueProvider*>(pane));
            }
        }
    };
    shown(false);
    for (PaneIDT tool : {'Tqud', 'Tcqd'}) {
        ASSERT_TRUE(window->ObeyCommand(CommandT(tool), nullptr));
        shown(true);
        ASSERT_TRUE(window->ObeyCommand(CommandT('Tarw'), nullptr));
        shown(false);
    }

    // The mouse over the plot: a forced redraw fills the four captions.
    ASSERT_TRUE(window->ObeyCommand(CommandT('Tqud'), nullptr));
    SDimension16 size;
    static_cast<LPane*>(pane)->GetFrameSize(size);
    Point mouse{SInt16(size.height / 2), SInt16(size.width / 3)};
    pane->LocalToPortPoint(mouse);
    pane->PortToGlobalPoint(mouse);
    Pump().mouse = mouse;
    pane->ForceDrawQuadCaps();
    double sum = 0;
    for (PaneIDT id : kQuadStatCaptionIDs) {
        const std::string text = CaptionText(pane, id);
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.back(), '%');
        sum += std::stod(text.substr(0, text.size() - 1));
    }
    // Three significant digits each.
    EXPECT_NEAR(sum, 100.0, 0.2);
    window->UpdatePort();
    EXPECT_TRUE(window->WriteImagePNG((ScreenshotDir() / "graph-window-quadrant-stats.png").string().c_str()));
}
