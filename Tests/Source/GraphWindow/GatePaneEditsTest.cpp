// Editing a gate in its graph window on a real file: a polygon drawn on the
// sample's graph gets a child population (the first half of its events) and
// a count statistic; moving, reshaping and nudging it with the arrow keys
// must leave the gate's count, the child's count and the statistic equal to
// a plain count over the decoded channels on the 256 grid, the caption and
// the workspace's modified state current. Deleting removes the population
// with its subtree, through the outline's confirmation. Skipped without the
// real test data. The moved gate's window as <build>/screenshots/gate-pane-moved.png.
#include "Source/UI/GraphWindow/GatingLayerSupport/GatePane.h"

#include "Platform/Framework/UEventPump.h"
#include "Platform/PowerPlant/LMenu.h"
#include "Platform/PowerPlant/LStdPopupMenu.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "Platform/PowerPlant/URegistrar.h"
#include "Platform/Toolbox/Files.h"
#include "SClass/ObjectDrawing/ObDrawFoundry.h"
#include "SClass/ObjectDrawing/ObPolygon.h"
#include "SClass/PanesAndViews/SDragTask.h"
#include "SClass/ListsAndIterators/TSArray.h"
#include "Source/Data/Gates/FEventNumberGate.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Gates/FPolygonGate.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Analysis/QYML/UQYMLGateWindow.h"
#include "Source/UI/GraphWindow/GraphingPanes/GGraphWindow.h"
#include "Source/Analysis/GraphWindow/GraphingPanes/GGraphWindowService.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FStatNode.h"
#include "Source/Analysis/Workspace/Nodes/UGraphWindowService.h"
#include "Tests/Source/Gates/GateComputeTestSupport.h"
#include "Tests/Source/GraphWindow/GraphPaneTestSupport.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/ServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

std::vector<Point> GatePaneEditRaw(ObPolygon* shape)
{
    std::vector<Point> raw;
    for (SInt32 i = 0; i < shape->GetNVertices(); ++i) raw.push_back(shape->GetRawPoint(i));
    return raw;
}

class GatePaneEditsTest : public graphpanetest::GatePaneFixture<> {
public:
    // The sample in a workspace's outline, its graph window open on FSC-H
    // against SSC-H, a polygon "Blob" drawn on it with the child "Early"
    // (first half of the events) and a count statistic under Blob.
    bool Build()
    {
        if (!OpenSampleGraph("Data001.fcs", SString("FSC-H"), SString("SSC-H"))) return false;

        std::vector<Point> corners = {Point{120, 20}, Point{110, 150}, Point{250, 170}, Point{245, 25}};
        for (Point& p : corners) mPane->LocalToPortPoint(p);
        mShape = dynamic_cast<ObPolygon*>(mPane->CreateNewDrawObject(corners.data(), 4, 'Tpol', SString("Blob")));
        mBlob = mShape != nullptr ? dynamic_cast<FPopulationNode*>(mShape->GetGate()->GetPopulation()) : nullptr;
        if (mBlob == nullptr) return false;
        FEventNumberGate* early = mSample->GetGateMgr()->MakeEventGate();
        early->SetGateBounds(0, mSample->GetNRows() / 2 - 1);
        mEarly = mRoot->CreatePopulationNode(SString("Early"), mBlob, early->GetGateBit());
        mRoot->AddPopulationNode(mEarly, mBlob);
        early->SetPopulation(mEarly);
        mStat = new FStatNode(SString(kQyntelStatisticStrings[kStat_Count]), mBlob->GetIndent() + 1, kStat_Count,
                              SString(), SString(), 0, mWorkspace.get());
        mBlob->InsertChild(mStat, false);
        mPane->SelectDrawObject(mShape);
        mPane->SelectionChanged(true);
        Settle();
        mWorkspace->SetModified(false);
        return true;
    }
    // The shape's vertex as a pane-local point.
    Point Vertex(SInt32 i)
    {
        Point p = mShape->GetMacPoint(i);
        return p;
    }

    // Draws and runs the queued tasks until nothing is left.
    void Settle() { DrawUntilPlotted(8, 8); }
    void Key(UInt8 c, EventModifiers modifiers = 0)
    {
        EventRecord e{};
        e.what = keyDown;
        e.message = c;
        e.modifiers = modifiers;
        mWindow->HandleKeyPress(e);
    }
    // Blob's events by the plain rule; with early, only the first half.
    SInt32 PlainCount(bool early)
    {
        GParameter* x = mSample->FindParmByName(SString("FSC-H"), true);
        GParameter* y = mSample->FindParmByName(SString("SSC-H"), true);
        const std::vector<Point> raw = GatePaneEditRaw(mShape);
        const SInt32 rows = early ? mSample->GetNRows() / 2 : mSample->GetNRows();
        SInt32 n = 0;
        for (SInt32 e = 0; e < rows; ++e)
            n += gatecompute::PlainInside(raw, gatecompute::PlainByte(x, e), gatecompute::PlainByte(y, e)) ? 1 : 0;
        return n;
    }
    std::string Caption() { return graphpanetest::Descriptor(mWindow->FindPaneByID('GFrq')); }
    // Everything that must follow the shape, checked after the tasks ran.
    void ExpectInStep(SInt32 before)
    {
        const SInt32 plain = PlainCount(false);
        EXPECT_NE(plain, before) << "the edit changed nothing to count";
        EXPECT_EQ(mBlob->Count(false), plain) << "the gate's count";
        EXPECT_EQ(mEarly->Count(false), PlainCount(true)) << "the child's count";
        SString value;
        mStat->GetInfo(value);
        EXPECT_EQ(graphpanetest::Text(value), std::to_string(plain)) << "the statistic";
        const std::string caption = Caption();
        ASSERT_FALSE(caption.empty());
        EXPECT_NEAR(std::stod(caption), 100.0 * plain / mSample->GetNRows(), 0.05 + 0.005 * 100.0 * plain / mSample->GetNRows())
            << caption;
        EXPECT_TRUE(mWorkspace->IsModified());
        EXPECT_EQ(mPane->GetPlotState(), kGraphPlotted);
        EXPECT_EQ(mPane->Objects().Count(), 1);
        EXPECT_EQ(mPane->GetSingleSelectedGate(), mShape->GetGate());
    }

    ObPolygon* mShape = nullptr;
    FPopulationNode* mBlob = nullptr;
    FPopulationNode* mEarly = nullptr;
    FStatNode* mStat = nullptr;
};

#define GATE_PANE_EDIT_BUILD_OR_SKIP()                                                       \
    do {                                                                                     \
        if (graphpanetest::SharedFcsPath("Data001.fcs").empty())                             \
            QY_FAIL_OR_SKIP_MISSING("Tests/Data/fcs/Data001.fcs");                              \
        ASSERT_TRUE(Build()) << "the gated graph could not be built";                        \
    } while (0)

}  // namespace

TEST_F(GatePaneEditsTest, MovedReshapedAndNudgedGatesKeepPopulationChildAndStatisticInStep)
{
    struct Case {
        const char* name;
        std::function<void(GatePaneEditsTest&)> edit;
    };
    const Case cases[] = {
        {"dragged by the hand",
         [](GatePaneEditsTest& t) {
             // The pane tracks the drag itself: every vertex moves by the
             // distance the mouse went, and no drag leaves the pane.
             const Point from{150, 90}, to{130, 125};
             std::vector<Point> before;
             for (SInt32 i = 0; i < t.mShape->GetNVertices(); ++i) before.push_back(t.Vertex(i));
             t.DragFromTo(from, to);
             EXPECT_EQ(TheDragTrackerDouble().tracked, 0) << "the gate left the pane as a drag";
             for (size_t i = 0; i < before.size(); ++i) {
                 const Point now = t.Vertex(SInt32(i));
                 EXPECT_NEAR(now.h - before[i].h, to.h - from.h, 1) << "vertex " << i;
                 EXPECT_NEAR(now.v - before[i].v, to.v - from.v, 1) << "vertex " << i;
             }
         }},
        {"one vertex dragged by the hand",
         [](GatePaneEditsTest& t) {
             const Point from = t.Vertex(2);
             const std::vector<Point> before = GatePaneEditRaw(t.mShape);
             t.DragFromTo(from, Point{SInt16(from.v - 30), SInt16(from.h + 40)});
             const std::vector<Point> after = GatePaneEditRaw(t.mShape);
             ASSERT_EQ(after.size(), before.size());
             for (size_t i = 0; i < after.size(); ++i)
                 EXPECT_EQ(after[i] == before[i], i != 2) << "vertex " << i;
         }},
        {"moved in code as a drop does",
         [](GatePaneEditsTest& t) {
             t.mShape->MoveRaw(30, 12);
             TSArray<ObPolygon*> moved;
             moved.InsertItem(0, t.mShape);
             t.mPane->DrawObjectsChanged(moved);
         }},
        {"nudged right five times",
         [](GatePaneEditsTest& t) {
             for (int i = 0; i < 5; ++i) t.Key(29);
         }},
        {"nudged down three times",
         [](GatePaneEditsTest& t) {
             for (int i = 0; i < 3; ++i) t.Key(31);
         }},
        {"grown with Option and an arrow",
         [](GatePaneEditsTest& t) {
             for (int i = 0; i < 4; ++i) t.Key(29, optionKey);
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TearDown();
        SetUp();
        GATE_PANE_EDIT_BUILD_OR_SKIP();
        const SInt32 before = PlainCount(false);
        ASSERT_EQ(mBlob->Count(false), before) << "the drawn gate";
        const std::vector<Point> shapeBefore = GatePaneEditRaw(mShape);
        k.edit(*this);
        EXPECT_NE(GatePaneEditRaw(mShape), shapeBefore) << "the shape did not change";
        // A drag of the whole shape redraws the parent's gates on release,
        // and their annotations count at once; the other edits leave the
        // count to the queued recalculation.
        if (&k != &cases[0]) {
            EXPECT_LT(mBlob->Count(false), 0) << "the stale count stays";
        }
        Settle();
        ExpectInStep(before);
        EXPECT_TRUE(TheNotificationDouble().notices.empty());
        if (&k == &cases[0]) {
            EXPECT_GT(mPane->VisibleObjects().Count(), 0);
            EXPECT_TRUE(mWindow->WriteImagePNG((ScreenshotDir() / "gate-pane-moved.png").string().c_str()));
        }
    }
}

TEST_F(GatePaneEditsTest, DeletingAGateRemovesItsPopulationSubtreeAfterConfirmation)
{
    GATE_PANE_EDIT_BUILD_OR_SKIP();
    FGateMgr* mgr = mSample->GetGateMgr();
    const SInt16 blobBit = mBlob->GetMaskBit(), earlyBit = mEarly->GetMaskBit();

    // Cancelled: everything stays, the shape still selected.
    TheNotificationDouble().confirmAnswers.Push(UInt32('Canc'));
    Key(127);
    EXPECT_EQ(TheNotificationDouble().confirmations.size(), 1u) << "deleting asks first";
    ASSERT_EQ(mRoot->Child(), static_cast<FAnalysisNode*>(mBlob));
    EXPECT_EQ(mPane->Objects().Count(), 1);
    EXPECT_EQ(mPane->NSelected(), 1);
    EXPECT_EQ(mEarly->Parent(0), static_cast<FAnalysisNode*>(mBlob));
    EXPECT_NE(mgr->GetGate(blobBit), nullptr);

    // With Option held nothing is asked and the subtree goes.
    Pump().modifiers = optionKey;
    Key(8, optionKey);
    Pump().modifiers = 0;
    EXPECT_EQ(TheNotificationDouble().confirmations.size(), 1u) << "asked again with Option";
    EXPECT_EQ(mRoot->Child(), nullptr) << "the population stayed";
    EXPECT_EQ(mgr->GetGate(blobBit), nullptr);
    EXPECT_EQ(mgr->GetGate(earlyBit), nullptr) << "the child's gate stayed";
    EXPECT_EQ(mPane->Objects().Count(), 0);
    EXPECT_EQ(mPane->VisibleObjects().Count(), 0);
    EXPECT_EQ(mPane->NSelected(), 0);
    EXPECT_EQ(Caption(), "");
    EXPECT_TRUE(mWorkspace->IsModified());
    Settle();
    EXPECT_EQ(mPane->GetPlotState(), kGraphPlotted);
}

TEST_F(GatePaneEditsTest, UpAndDownButtonsOpenTheParentAndChildGraphs)
{
    GATE_PANE_EDIT_BUILD_OR_SKIP();
    ASSERT_EQ(mBlob->GetWindow(1), nullptr);
    // Down: the selected gate's population opens beside this graph.
    ASSERT_TRUE(mWindow->ObeyCommand('DnBn', nullptr));
    auto* blobWindow = dynamic_cast<GGraphWindow*>(mBlob->GetWindow(1));
    ASSERT_NE(blobWindow, nullptr) << "the child's graph did not open";
    EXPECT_FALSE(mWindow->WillBeDeleted());
    auto* blobPane = dynamic_cast<GatePane*>(blobWindow->GetGraphPane());
    ASSERT_NE(blobPane, nullptr);
    EXPECT_EQ(blobPane->GetPathText().IsEqual(SString("Blob")), true);

    // Up from the child: the parent's graph comes forward with the gate
    // just left selected.
    mPane->UnselectAll();
    mPane->SelectionChanged(true);
    ASSERT_TRUE(blobWindow->ObeyCommand('UpBn', nullptr));
    EXPECT_FALSE(blobWindow->WillBeDeleted());
    ASSERT_EQ(mRoot->GetWindow(1), static_cast<LWindow*>(mWindow)) << "a second parent window";
    EXPECT_EQ(mPane->GetSingleSelectedGate(), mShape->GetGate());

    // Down with Option: the child's graph takes this window's place, drawn
    // with this graph's axes.
    delete blobWindow;
    Pump().modifiers = optionKey;
    ASSERT_TRUE(mWindow->ObeyCommand('DnBn', nullptr));
    Pump().modifiers = 0;
    blobWindow = dynamic_cast<GGraphWindow*>(mBlob->GetWindow(1));
    ASSERT_NE(blobWindow, nullptr);
    blobPane = dynamic_cast<GatePane*>(blobWindow->GetGraphPane());
    ASSERT_NE(blobPane, nullptr);
    EXPECT_EQ(graphpanetest::Text(blobPane->GetGraphSpec()->GetXAxisName()), "FSC-H");
    EXPECT_EQ(graphpanetest::Text(blobPane->GetGraphSpec()->GetYAxisName()), "SSC-H");
    const bool replaced = mRoot->GetWindow(1) == nullptr || mWindow->WillBeDeleted();
    EXPECT_TRUE(replaced) << "the parent's window stayed";
}

TEST_F(GatePaneEditsTest, RenameRecalculateAndGraphNodeCommandsReachTheSelectedPopulation)
{
    GATE_PANE_EDIT_BUILD_OR_SKIP();
    // Rename (2019): the population and its shape take the new name.
    TheNameQuestionDouble().Reset();
    TheNameQuestionDouble().names.Push(std::optional<std::string>("Core"));
    ASSERT_TRUE(mWindow->ObeyCommand(2019, nullptr));
    SString name;
    mBlob->GetName(name);
    EXPECT_EQ(graphpanetest::Text(name), "Core");
    mShape->GetName(name);
    EXPECT_EQ(graphpanetest::Text(name), "Core");
    EXPECT_EQ(mPane->GetSelectedNode(), mBlob);
    EXPECT_TRUE(mWorkspace->IsModified());

    // Recalculate (2025): invalidated, then computed again by a task.
    const SInt32 count = mBlob->Count(false);
    ASSERT_GT(count, 0);
    ASSERT_TRUE(mWindow->ObeyCommand(2025, nullptr));
    EXPECT_LT(mBlob->Count(false), 0);
    Settle();
    EXPECT_EQ(mBlob->Count(false), count);
    EXPECT_EQ(mEarly->Count(false), PlainCount(true));

    // Graph node (6004): the proposed name describes the graph; the node
    // holds a copy of this graph's specification.
    StDialogHandler::PrepareAnswer(MessageT('Okay'));
    ASSERT_TRUE(mWindow->ObeyCommand(6004, nullptr));
    EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 0) << "the name was not asked";
    FGraphNode* graph = nullptr;
    for (FAnalysisNode* c = mRoot->Child(); c != nullptr; c = c->Next())
        if (c->GetType() == kGraphNode) graph = dynamic_cast<FGraphNode*>(c);
    ASSERT_NE(graph, nullptr) << "no graph node under the sample";
    graph->GetName(name);
    EXPECT_EQ(graphpanetest::Text(name), "Dot plot of FSC-H vs. SSC-H");
    ASSERT_NE(graph->GetGraphSpec(1), mPane->GetGraphSpec());
    EXPECT_EQ(graphpanetest::Text(graph->GetGraphSpec(1)->GetYAxisName()), "SSC-H");

    // Cancelled: nothing added.
    StDialogHandler::PrepareAnswer(MessageT('Cncl'));
    ASSERT_TRUE(mWindow->ObeyCommand(6004, nullptr));
    SInt32 graphs = 0;
    for (FAnalysisNode* c = mRoot->Child(); c != nullptr; c = c->Next()) graphs += c->GetType() == kGraphNode;
    EXPECT_EQ(graphs, 1);

    // 'QYgt': the QYML vertex window on the one selected gate.
    QYMLGateWindowDouble qyml;
    ScopedService<QYMLGateWindow> gateWindowSwap(&qyml);
    mPane->SelectDrawObject(mShape);
    mPane->SelectionChanged(true);
    EXPECT_TRUE(mWindow->ObeyCommand('QYgt', nullptr));
    ASSERT_EQ(qyml.opened.size(), 1u);
    EXPECT_EQ(qyml.opened[0].first, mShape);
    EXPECT_EQ(qyml.opened[0].second, mBlob);
}

TEST_F(GatePaneEditsTest, GateCommandsAreOfferedWhereTheyApplyAndReachThePane)
{
    GATE_PANE_EDIT_BUILD_OR_SKIP();
    // A second gate beside Blob, so that one of two may be tethered.
    std::vector<Point> corners = {Point{20, 180}, Point{20, 240}, Point{80, 240}, Point{80, 180}};
    for (Point& p : corners) mPane->LocalToPortPoint(p);
    auto* side = dynamic_cast<ObPolygon*>(mPane->CreateNewDrawObject(corners.data(), 4, 'Tpol', SString("Side")));
    ASSERT_NE(side, nullptr);
    Settle();
    ASSERT_EQ(mPane->VisibleGates(), 2);

    const CommandT commands[] = {'DnBn', 'UpBn', 'GTet', 'GMld', 5559, 6005, 2019, 2025, 'QYgt'};
    struct Case {
        const char* name;
        int selected;                 // 0 none, 1 Blob, 2 both
        bool pending;                 // a plot is on its way
        std::vector<bool> enabled;    // in the order of commands
        const char* recomputeText;
    };
    const Case cases[] = {
        {"nothing selected", 0, false, {false, false, false, false, true, true, false, false, true}, "Clear & Recompute"},
        {"one of two selected", 1, false, {true, false, true, false, true, true, true, true, true},
         "Clear & Recompute Gate"},
        {"both selected", 2, false, {true, false, false, true, true, true, false, true, false},
         "Clear & Recompute Gate"},
        {"plot pending", 0, true, {false, false, false, false, false, false, false, false, true}, "Clear & Recompute"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        mPane->UnselectAll();
        if (k.selected >= 1) mPane->SelectObject(mShape);
        if (k.selected >= 2) mPane->SelectObject(side);
        if (k.pending) mPane->InvalidateGraph();
        for (size_t i = 0; i < std::size(commands); ++i) {
            Boolean enabled = !k.enabled[i], usesMark = false;
            UInt16 mark = 0;
            Str255 name{};
            mWindow->FindCommandStatus(commands[i], enabled, usesMark, mark, name);
            EXPECT_EQ(bool(enabled), bool(k.enabled[i])) << "command " << commands[i];
            if (commands[i] == 2025) {
                EXPECT_EQ(std::string(reinterpret_cast<const char*>(name + 1), name[0]), k.recomputeText);
            }
        }
        if (k.pending) Settle();
    }

    // The parent button is offered on a population's graph.
    mPane->SelectObject(mShape);
    ASSERT_TRUE(mWindow->ObeyCommand('DnBn', nullptr));
    auto* blobWindow = dynamic_cast<GGraphWindow*>(mBlob->GetWindow(1));
    ASSERT_NE(blobWindow, nullptr);
    Boolean enabled = false, usesMark = false;
    UInt16 mark = 0;
    Str255 name{};
    blobWindow->FindCommandStatus('UpBn', enabled, usesMark, mark, name);
    EXPECT_TRUE(enabled);
    for (PaneIDT id : {'UpBn', 'DnBn'}) EXPECT_NE(mWindow->FindPaneByID(id), nullptr) << "no button " << id;

    // Tethering the selected gate runs the dialog; cancelled, nothing changes.
    mPane->UnselectAll();
    mPane->SelectObject(mShape);
    StDialogHandler::PrepareAnswer([](LWindow& d) {
        auto* menu = dynamic_cast<LStdPopupMenu*>(d.FindPaneByID('TGat'));
        EXPECT_TRUE(menu != nullptr && menu->CountMenuItems() == 2) << "Side is the one gate offered";
        return MessageT('Cncl');
    });
    EXPECT_TRUE(mWindow->ObeyCommand('GTet', nullptr));
    EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 0) << "the tether dialog did not run";
    EXPECT_FALSE(mShape->GetGate()->IsTethered());

    // Moulding: a corner of Over lies 7 pixels from one of Blob's, so one
    // of the two is snapped onto the other.
    Point overlap[4] = {Point{115, 155}, Point{60, 160}, Point{60, 250}, Point{115, 250}};
    for (Point& p : overlap) mPane->LocalToPortPoint(p);
    auto* over = dynamic_cast<ObPolygon*>(mPane->CreateNewDrawObject(overlap, 4, 'Tpol', SString("Over")));
    ASSERT_NE(over, nullptr);
    Settle();
    mPane->UnselectAll();
    mPane->SelectObject(mShape);
    mPane->SelectObject(over);
    const std::vector<Point> blobBefore = GatePaneEditRaw(mShape), overBefore = GatePaneEditRaw(over);
    EXPECT_TRUE(mWindow->ObeyCommand('GMld', nullptr));
    EXPECT_TRUE(GatePaneEditRaw(mShape) != blobBefore || GatePaneEditRaw(over) != overBefore) << "nothing moulded";
    Settle();
    EXPECT_EQ(mBlob->Count(false), PlainCount(false)) << "the moulded gate's count";
}

TEST_F(GatePaneEditsTest, GateMenuOpensAndDeletesTheGateThroughThePane)
{
    GATE_PANE_EDIT_BUILD_OR_SKIP();
    ScopedService<MenuTrackerService> restore(&TheMenuTrackerDouble());
    TheMenuTrackerDouble().Reset();
    // A Control-click inside Blob opens the gate menu; item 3 opens the
    // gate's population in a window of its own, item 4 deletes it.
    auto menuClick = [this](SInt16 item) {
        TheMenuTrackerDouble().answers.Push(item);
        mWhen += 120;
        EventRecord e{};
        e.what = mouseDown;
        e.when = mWhen;
        e.where = Global(Point{200, 90});
        e.modifiers = controlKey;
        Pump().mouse = e.where;
        Pump().button = false;
        mWindow->ClickInContent(e);
    };
    mPane->UnselectAll();
    mPane->SelectObject(mShape);
    menuClick(3);
    EXPECT_EQ(TheMenuTrackerDouble().answers.Unused(), 0u) << "no gate menu";
    auto* blobWindow = dynamic_cast<GGraphWindow*>(mBlob->GetWindow(1));
    ASSERT_NE(blobWindow, nullptr) << "Open Gate did not open the population";
    EXPECT_FALSE(mWindow->WillBeDeleted()) << "Open Gate replaced this window";
    delete blobWindow;

    const SInt16 blobBit = mBlob->GetMaskBit();
    TheNotificationDouble().confirmAnswers.Push(UInt32('Conf'));
    menuClick(4);
    EXPECT_EQ(TheNotificationDouble().confirmations.size(), 1u) << "deleting asks first";
    EXPECT_EQ(mRoot->Child(), nullptr) << "the population stayed";
    EXPECT_EQ(mSample->GetGateMgr()->GetGate(blobBit), nullptr);
    EXPECT_EQ(mPane->VisibleObjects().Count(), 0);
}

TEST_F(GatePaneEditsTest, ClosingTheWorkspaceTakesItsGraphWindowsFirst)
{
    GATE_PANE_EDIT_BUILD_OR_SKIP();
    // The sample's window and its gate's, one of them with a plot on its way.
    ASSERT_TRUE(mWindow->ObeyCommand('DnBn', nullptr));
    ASSERT_NE(mBlob->GetWindow(1), nullptr);
    mPane->InvalidateGraph();
    mWorkspace.reset();
    // Whatever closing was left to the task passes is done by the next.
    gTaskManager->DoTasks(false);
    EXPECT_TRUE(GParentGraphWindow::AllGraphWindows().empty()) << "a graph window outlived its workspace";
}
