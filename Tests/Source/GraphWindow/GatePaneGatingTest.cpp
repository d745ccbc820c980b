// Gating end to end in a graph window opened the way the workspace opens it
// (the node's Open): a scripted hand draws a polygon, a rectangle and an
// ellipse on the gate pane, the name dialog gets a prepared answer, and each
// shape becomes a gate and a population one level below the graphed node
// whose count equals the 256-grid rule written plainly over the decoded
// channels. A gate that cannot be made leaves nothing behind. Pictures as
// <build>/screenshots/gate-pane-*.png. Skipped without the real test data.
#include "Source/UI/GraphWindow/GatingLayerSupport/GatePane.h"

#include "Platform/Framework/UEventPump.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "Platform/PowerPlant/URegistrar.h"
#include "Platform/PowerPlant/UReanimator.h"
#include "Platform/Toolbox/Files.h"
#include "SClass/ObjectDrawing/ObDrawFoundry.h"
#include "SClass/ObjectDrawing/ObPolygon.h"
#include "SClass/PanesAndViews/SDragTask.h"
#include "Source/Data/Gates/FEventNumberGate.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Gates/FPolygonGate.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/UI/GraphWindow/GraphingPanes/GGraphWindow.h"
#include "Source/Analysis/GraphWindow/GraphingPanes/GGraphWindowService.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/UGraphWindowService.h"
#include "Tests/Source/Gates/GateComputeTestSupport.h"
#include "Tests/Source/GraphWindow/GraphPaneTestSupport.h"
#include "Tests/Support/FrameworkWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// A gate manager whose computations fail while asked to; a sample with it.
class GatePaneFailingGateMgr : public FGateMgr {
public:
    using FGateMgr::FGateMgr;
    // The failure flag is tested first, so a forced failure returns false without running the real
    // computation. With the flag clear the call goes straight through to the real manager.
    bool ComputeGateByIndex(SInt16 bit, SInt32 mask) override
    {
        return !failCompute && FGateMgr::ComputeGateByIndex(bit, mask);
    }
    // As when every gate bit is taken.
    FPolygonGate* MakeGate(GraphSpec* spec, ObPolygon* polygon, FPopulationNode* node) override
    {
        // The null comes back before the real manager is called, so this failure strikes before a
        // gate exists. A failed computation, in contrast, strikes a gate that already has its bit.
        return noFreeBit ? nullptr : FGateMgr::MakeGate(spec, polygon, node);
    }
    // Both flags start false, so the manager acts like the real one while the sample loads and the
    // graph opens. A test raises one of them only just before its gesture.
    bool failCompute = false;
    bool noFreeBit = false;
};

class GatePaneTestSample : public FSample {
public:
    using FSample::FSample;
    void MakeGateMgr() override
    {
        // A manager that already exists is kept, since replacing it would lose the gates it holds.
        // It is sized by the row count, so the rows must be known by the time this runs.
        if (fGateMgr == nullptr) fGateMgr = new GatePaneFailingGateMgr(UInt32(GetNRows()), this);
    }
};

class GatePaneGatingTest : public graphpanetest::GatePaneFixture<> {
protected:
    bool Load() { return LoadOwnSample<GatePaneTestSample>("Data001.fcs"); }
    // The first or second half of the events, under the sample.
    FPopulationNode* AddHalf(const char* name, bool first)
    {
        // The gate comes first because the node is created with the gate's bit. The node is then
        // put into the tree, and last the gate is pointed back at it, so that each can find the
        // other.
        FEventNumberGate* gate = mSample->GetGateMgr()->MakeEventGate();
        const SInt32 half = mSample->GetNRows() / 2;
        // Both bounds are inclusive. With 10001 rows half is 5000: the first half is 0 to 4999 and
        // the second 5000 to 10000, so an odd event falls to the second half.
        first ? gate->SetGateBounds(0, half - 1) : gate->SetGateBounds(half, mSample->GetNRows() - 1);
        FPopulationNode* population = mRoot->CreatePopulationNode(SString(name), mRoot, gate->GetGateBit());
        mRoot->AddPopulationNode(population, mRoot);
        gate->SetPopulation(population);
        return population;
    }
    // The node's graph window, FSC-H against SSC-H as dots, plotted.
    bool OpenGraph(FGraphNode* node)
    {
        return OpenGraphWindow(node, SString("FSC-H"), SString("SSC-H")) && DrawUntilPlotted();
    }
    // Four slow clicks and a double click at the last corner.
    void ClickPolygon(const std::vector<Point>& corners)
    {
        // The list starts with the release at the first corner, because the press there is made by
        // the Press call at the end. Four corners give 1 + 3 * 2 + 3 = 10 steps. The corners must
        // not be empty.
        std::vector<graphpanetest::HandStep> steps{{corners[0], false, 60}};
        for (size_t i = 1; i < corners.size(); ++i) {
            steps.push_back({corners[i], false, 60});
            steps.push_back({corners[i], true});
        }
        const Point last = corners.back();
        steps.push_back({last, false});
        // The second press of the double click lands one pixel off in both directions, so closing
        // the polygon must not depend on hitting exactly the same point twice.
        steps.push_back({Point{SInt16(last.v + 1), SInt16(last.h + 1)}, true});
        steps.push_back({Point{SInt16(last.v + 1), SInt16(last.h + 1)}, false});
        // The steps are handed over before the press, so that they are ready when the press starts
        // the pane's tracking.
        Play(steps);
        Press(corners[0]);
    }
};

// A macro and not a function, because gtest's skips and fatal failures return only from the
// function they stand in, which has to be the test body.
#define GATE_PANE_LOAD_OR_SKIP()                                                         \
    do {                                                                                 \
        if (!Load()) QY_FAIL_OR_SKIP_MISSING("Tests/Data/fcs/Data001.fcs");                 \
    } while (0)

}  // namespace

TEST_F(GatePaneGatingTest, EachDrawnShapeBecomesAPopulationCountedAsThePlainRule)
{
    struct Case {
        const char* name;
        bool underHalf;  // graphed node: the first half (else the sample)
        // The same four-character code serves as the button's pane ID, the command that picks the
        // tool and the pane's own tool value.
        UInt32 tool;
        UInt32 type;
        // Null means that no picture is written, and the redraw with the shape is not checked
        // either.
        const char* shot;
    };
    using graphpanetest::PaneLocal;
    // The polygon uses all four corners. The rectangle and the ellipse are dragged from a to c,
    // which lie diagonally opposite.
    const Point a = PaneLocal(20, 120), b = PaneLocal(150, 110), c = PaneLocal(170, 250), d = PaneLocal(25, 245);
    const Case cases[] = {
        {"Clicked polygon", false, 'Tpol', kObPolygonType, "gate-pane-polygon.png"},
        {"Dragged rectangle", false, 'Tpy4', kObPoly4Type, "gate-pane-rectangle.png"},
        {"Dragged ellipse", false, 'Telp', kObEllipseType, "gate-pane-ellipse.png"},
        {"Rectangle in half", true, 'Tpy4', kObPoly4Type, nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Every case gets a fresh fixture. The calls stay paired, as gtest has already run SetUp
        // before the body and runs TearDown after it.
        TearDown();
        SetUp();
        GATE_PANE_LOAD_OR_SKIP();
        FPopulationNode* half = k.underHalf ? AddHalf("First half", true) : nullptr;
        FAnalysisNode* graphed = half != nullptr ? static_cast<FAnalysisNode*>(half) : mRoot;
        ASSERT_TRUE(OpenGraph(half != nullptr ? static_cast<FGraphNode*>(half) : mRoot)) << "no plotted graph window";
        // Cleared only once the half and the window exist, so that the modified state checked
        // below can come only from drawing the gate.
        mWorkspace->SetModified(false);
        const SInt32 childrenBefore = ChildCount(graphed);

        // The answer has to be waiting before the gesture, since the name dialog runs while the
        // shape is being finished.
        AnswerName(k.name);
        LPane* button = mWindow->FindPaneByID(PaneIDT(k.tool));
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->IsEnabled()) << "the tool is offered";
        ASSERT_TRUE(mWindow->ObeyCommand(CommandT(k.tool), nullptr));
        EXPECT_EQ(mPane->GetTool(), k.tool);
        EXPECT_EQ(mWindow->GetCurrentTool(), PaneIDT(k.tool)) << "the window's palette follows the pane";
        if (k.tool == 'Tpol')
            ClickPolygon({a, b, c, d});
        else
            DragFromTo(a, c);
        EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 0) << "the name dialog was not asked";
        EXPECT_EQ(mWindow->GetCurrentTool(), PaneIDT('Tarw')) << "back to the arrow";

        FPopulationNode* made = ChildNamed(graphed, k.name);
        ASSERT_NE(made, nullptr) << "no population under the graphed node";
        EXPECT_EQ(ChildCount(graphed), childrenBefore + 1);
        EXPECT_TRUE(mWorkspace->IsModified());
        FGateMgr* mgr = mSample->GetGateMgr();
        // The node and its gate are tied by the mask bit alone, so the gate is looked up by that
        // bit. The cast also proves that it is a polygon gate, even for the rectangle and the
        // ellipse.
        auto* gate = dynamic_cast<FPolygonGate*>(mgr->GetGate(made->GetMaskBit()));
        ASSERT_NE(gate, nullptr);
        ObPolygon* shape = gate->GetPolygon();
        ASSERT_NE(shape, nullptr);
        EXPECT_EQ(shape->GetType(), k.type);
        ASSERT_EQ(mPane->Objects().Count(), 1) << "the pane shows the gate's shape";
        // The new gate is selected: the window shows its attributes.
        EXPECT_EQ(mPane->GetSingleSelectedGate(), static_cast<FGate*>(gate));
        for (PaneIDT id : {'Incl', 'Magn', 'Tint', 'FPop'}) EXPECT_TRUE(mWindow->FindPaneByID(id)->IsEnabled());
        EXPECT_EQ(mWindow->FindPaneByID('Incl')->GetValue(), 1) << "an inside gate";
        EXPECT_EQ(mPane->Objects().At(1), static_cast<ObDraw*>(shape));

        GParameter* x = mSample->FindParmByName(SString("FSC-H"), true);
        GParameter* y = mSample->FindParmByName(SString("SSC-H"), true);
        ASSERT_TRUE(x && y && x->GetDataPtr() && y->GetDataPtr());
        const SInt32 rows = mSample->GetNRows();
        // Half of the rows, rounded down, is exactly what AddHalf puts in the first half, so the
        // loop's exclusive limit matches the gate's inclusive upper bound.
        const SInt32 limit = half != nullptr ? rows / 2 : rows;
        SInt32 plain = 0;
        for (SInt32 e = 0; e < limit; ++e) plain += graphpanetest::PlainInside(shape, gatecompute::PlainByte(x, e), gatecompute::PlainByte(y, e));
        // In the half, an event must lie in the shape and in the parent as well, so both bits are
        // needed to match the plain count, which stops at the limit.
        std::vector<SInt16> bits{made->GetMaskBit()};
        if (half != nullptr) bits.push_back(half->GetMaskBit());
        // Together with the next check this rules out an empty or an all-embracing gate, for which
        // equal counts would prove little.
        EXPECT_GT(plain, 0) << "the shape covers no events";
        EXPECT_LT(plain, limit);
        EXPECT_EQ(CountInBits(bits), plain);

        if (k.shot != nullptr) {
            // The plot is drawn again with the new gate's shape over it.
            EXPECT_TRUE(DrawUntilPlotted(4, 4));
            ASSERT_EQ(mPane->VisibleObjects().Count(), 1) << "the gate's shape is not shown";
            EXPECT_TRUE(mWindow->WriteImagePNG((ScreenshotDir() / k.shot).string().c_str()));
        }
        EXPECT_TRUE(TheNotificationDouble().notices.empty());
    }
}

TEST_F(GatePaneGatingTest, AGateThatCannotBeMadeLeavesNothingBehindAndIsReported)
{
    struct Case {
        const char* name;
        bool noFreeBit;  // else the computation fails
    };
    // The two cases fail at different stages: without a free bit no gate comes into being, while a
    // failed computation leaves a gate that has to be taken back.
    for (const Case& k : {Case{"failed computation", false}, Case{"no free gate bit", true}}) {
        SCOPED_TRACE(k.name);
        TearDown();
        SetUp();
        GATE_PANE_LOAD_OR_SKIP();
        ASSERT_TRUE(OpenGraph(mRoot));
        // The cast succeeds only if the sample built its manager through the override above;
        // otherwise the flags could not be set.
        auto* mgr = dynamic_cast<GatePaneFailingGateMgr*>(mSample->GetGateMgr());
        ASSERT_NE(mgr, nullptr);
        mgr->failCompute = !k.noFreeBit;
        mgr->noFreeBit = k.noFreeBit;
        const SInt32 children = ChildCount(mRoot);
        // Reserving and releasing at once reveals which bit the next gate would get. It must be
        // released, or the drawing would be given another bit and the checks below would look at
        // the wrong one.
        const SInt16 freeBit = mgr->ReserveGateBit();
        mgr->ReleaseGateBit(freeBit);

        AnswerName("Nowhere");
        ASSERT_TRUE(mWindow->ObeyCommand(CommandT('Tpy4'), nullptr));
        mWorkspace->SetModified(false);
        DragFromTo(graphpanetest::PaneLocal(20, 120), graphpanetest::PaneLocal(170, 250));

        // The name is asked for even when the gate then fails, which is why the notice can mention
        // it.
        EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 0);
        EXPECT_EQ(ChildCount(mRoot), children);
        EXPECT_EQ(ChildNamed(mRoot, "Nowhere"), nullptr);
        EXPECT_EQ(mPane->Objects().Count(), 0);
        EXPECT_EQ(mPane->VisibleObjects().Count(), 0);
        EXPECT_EQ(mPane->NSelected(), 0);
        for (PaneIDT id : {'Incl', 'Magn', 'Tint', 'FPop'}) EXPECT_FALSE(mWindow->FindPaneByID(id)->IsEnabled());
        EXPECT_EQ(mgr->GetGate(freeBit), nullptr) << "the gate stayed";
        EXPECT_FALSE(mWorkspace->IsModified());
        ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
        EXPECT_NE(TheNotificationDouble().notices[0].message.find("Nowhere"), std::string::npos);
        // The bit is free again.
        const SInt16 again = mgr->ReserveGateBit();
        // A bit still held by the failed gate would make the manager hand out a different one
        // here.
        EXPECT_EQ(again, freeBit);
        mgr->ReleaseGateBit(again);

        // Once the gate manager works the same gesture makes its gate.
        mgr->failCompute = false;
        mgr->noFreeBit = false;
        AnswerName("Somewhere");
        ASSERT_TRUE(mWindow->ObeyCommand(CommandT('Tpy4'), nullptr));
        DragFromTo(graphpanetest::PaneLocal(20, 120), graphpanetest::PaneLocal(170, 250));
        EXPECT_NE(ChildNamed(mRoot, "Somewhere"), nullptr);
        EXPECT_EQ(mPane->Objects().Count(), 1);
    }
}

namespace {
// The captions lie below the graph: it ends at 20 + 256 = 276, and they start at 286 and 306. The
// test finds the graph pane and the frequency caption by their IDs.
constexpr char kGatePaneCaptionLayout[] =
    "PPob 1\n'wind' title=\"Graph\" bounds=100,60,340,350 {\n"
    "  'GaPa' id='Ctnt' frame=60,20,256,256\n"
    "  'capt' id='PNam' frame=10,286,200,16 text=\"\"\n"
    "  'capt' id='GFrq' frame=10,306,200,16 text=\"\"\n"
    "}\n";

std::string GatePaneCaptionText(LWindow* window) { return graphpanetest::Descriptor(window->FindPaneByID('GFrq')); }
}  // namespace

TEST_F(GatePaneGatingTest, TheSelectedGatesFrequencyShowsInTheCaption)
{
    GATE_PANE_LOAD_OR_SKIP();
    auto* window = dynamic_cast<LWindow*>(UReanimator::ReadObjectsFromText(kGatePaneCaptionLayout));
    ASSERT_NE(window, nullptr);
    auto* pane = dynamic_cast<GatePane*>(window->FindPaneByID('Ctnt'));
    ASSERT_NE(pane, nullptr);
    // No node opened this window, so the pane is given its node by hand, before the axes are
    // chosen from that node's sample.
    pane->SetTwistNode(mRoot);
    graphpanetest::ShowAxes(*pane, SString("FSC-H"), SString("SSC-H"));
    window->Show();
    ASSERT_TRUE(graphpanetest::DrawUntilPlotted(*window, *pane, 4));

    std::vector<Point> corners = {graphpanetest::PaneLocal(20, 120), graphpanetest::PaneLocal(170, 250)};
    // The corners are pane-local, but the pane's creation call takes port coordinates, so they are
    // converted in place.
    for (Point& p : corners) pane->LocalToPortPoint(p);
    // Two opposite corners are enough for a rectangle. The name is passed in directly, so no
    // dialog answer is prepared.
    ObDraw* shape = pane->CreateNewDrawObject(corners.data(), 2, 'Tpy4', SString("Low side"));
    ASSERT_NE(shape, nullptr);
    gTaskManager->DoTasks(false);
    FPopulationNode* made = ChildNamed(mRoot, "Low side");
    ASSERT_NE(made, nullptr);
    pane->SelectDrawObject(shape);
    pane->SelectionChanged(false);
    // The caption is read only after the queued tasks have run, as the frequency may depend on a
    // count still waiting there.
    gTaskManager->DoTasks(false);
    const std::string shown = GatePaneCaptionText(window);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), '%');
    const double percent = std::stod(shown.substr(0, shown.size() - 1));
    // The gate sits directly under the sample, so its frequency is a share of all rows.
    const double want = 100.0 * CountInBits({made->GetMaskBit()}) / mSample->GetNRows();
    // The tolerance leaves room for the caption's rounding: at 25 percent it is 0.25 + 0.01 = 0.26
    // points, and near zero the fixed 0.01 remains.
    EXPECT_NEAR(percent, want, want * 0.01 + 0.01) << shown;

    // No selection: no caption.
    pane->UnselectAll();
    pane->SelectionChanged(false);
    // No tasks are run in between, so the selection change itself has to clear the caption.
    EXPECT_EQ(GatePaneCaptionText(window), "");
    delete window;
}
