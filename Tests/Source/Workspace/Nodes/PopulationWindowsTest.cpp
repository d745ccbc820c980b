// A population's graph windows and its parent's: opening on a child and
// selecting its outline, outlines added, renamed, replaced and removed in
// the parent's gating windows, and statistics reset in the windows that
// show them.
#include "Platform/PowerPlant/LWindow.h"
#include "SClass/ObjectDrawing/ObPolygon.h"
#include "Source/Data/Gates/FGate.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Gates/FPolygonGate.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/Analysis/Workspace/Nodes/FStatNode.h"
#include "Tests/Source/Gates/GateComputeTestSupport.h"
#include "Tests/Source/Sample/SampleGateSupport.h"
#include "Tests/Source/Workspace/Nodes/StatNodeTestSample.h"
#include "Tests/Source/Workspace/Nodes/MemorySample.h"
#include "Tests/Support/AnalysisServiceDoubles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {


const std::vector<Point> kTriangle = {{64, 64}, {64, 128}, {192, 128}};
const std::vector<Point> kOtherTriangle = {{10, 10}, {10, 200}, {200, 200}};

// A sample of 100 events on X, Y and Z; A (events 0..59) under the sample
// node, and under A a polygon population P on X/Y and an event population E.
class PopulationWindowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallServiceDoubles();
        TheFailedCheckDouble().reports.clear();
        gPrefsMgr = &prefs;
        sample = new stattree::MemorySample(&workspace);
        std::vector<UInt16> x(100), y(100);
        for (UInt16 i = 0; i < 100; ++i) {
            x[i] = UInt16(i * 5);
            y[i] = UInt16(1000 - i * 5);
        }
        for (const char* name : {"X", "Y", "Z"}) gatekinds::AddChannels(*sample, name, name[0] == 'Y' ? y : x, 1024);
        gates = sampletest::LoadEventsAndGates(*sample, 100);
        root = new FSampleNode(sample, SString("S"), &workspace);
        a = stattree::AddEventPopulation(root, gates, root, "A", 0, 59);
        p = Polygon(a, "P", kTriangle);
        e = stattree::AddEventPopulation(root, gates, a, "E", 10, 19);
    }
    void TearDown() override
    {
        if (root != nullptr) root->Delete();
        gPrefsMgr = nullptr;
        for (const RecordedFailedCheck& r : TheFailedCheckDouble().reports)
            ADD_FAILURE() << "failed check " << r.expression << " at " << r.file << ":" << r.line;
    }

    FPopulationNode* Polygon(FAnalysisNode* parent, const char* name, const std::vector<Point>& raw)
    {
        GraphSpec spec;
        spec.SetGraphSpec(SString("X"), SString("Y"), kGraphTypeDotPlot, 0, 20);
        ObPolygon* outline = gatecompute::Outline(kObPolygonType, raw);
        outline->SetXAxisName(SString("X"));
        outline->SetYAxisName(SString("Y"));
        outline->SetName(SString(name));
        FPolygonGate* gate = gates->MakeGate(&spec, outline, nullptr);
        FPopulationNode* node = root->CreatePopulationNode(SString(name), parent, gate->GetGateBit());
        root->AddPopulationNode(node, parent);
        gate->SetPopulation(node);
        return node;
    }
    // The window 1 of node, opened when needed, as the double knows it.
    GraphWindowDouble::Window& OpenWindow(FGraphNode* node)
    {
        node->Open();
        GraphWindowDouble::Window* w = TheGraphWindowDouble().Find(node->GetWindow(1));
        EXPECT_NE(w, nullptr);
        return *w;
    }
    static ObPolygon* Outline(FPopulationNode* node)
    {
        return static_cast<FPolygonGate*>(node->GetGate())->GetPolygon();
    }

    GenericPreferences prefs;
    TaskManager manager;
    FWorkspace workspace;
    stattree::MemorySample* sample = nullptr;
    FGateMgr* gates = nullptr;
    FSampleNode* root = nullptr;
    FPopulationNode* a = nullptr;
    FPopulationNode* p = nullptr;
    FPopulationNode* e = nullptr;
};

TEST_F(PopulationWindowsTest, OpeningOnAChildShowsItsGateAndSelectsItsOutline)
{
    // A graph of Z first, so the polygon's X/Y graph is seen to replace it.
    GraphSpec z;
    z.SetGraphSpec(SString("Z"), SString(""), kGraphTypeHistogram, 0, 20);
    a->GetGraphSpec(1)->CopyFromGraphSpec(&z);
    ASSERT_TRUE(a->Open(static_cast<TwistListNode*>(p)));
    ASSERT_EQ(TheGraphWindowDouble().made.size(), 1u);
    LWindow* window = a->GetWindow(1);
    GraphWindowDouble::Window& w = *TheGraphWindowDouble().Find(window);
    EXPECT_TRUE(w.shown);
    EXPECT_GE(w.selected, 1);
    EXPECT_EQ(Str(a->GetGraphSpec(1)->GetXAxisName()), "X");
    EXPECT_EQ(Str(a->GetGraphSpec(1)->GetYAxisName()), "Y");
    EXPECT_EQ(w.selectedPolygons, (std::vector<ObDraw*>{Outline(p)}));
    EXPECT_EQ(w.selectionChanges, 1);
    EXPECT_EQ(w.commands, (std::vector<CommandT>{kGraphSpecChangedCommand}));

    // A child without an outline: the window comes forward with the child's
    // own graph, and nothing is selected; the same window serves.
    const SInt32 selectedBefore = w.selected;
    ASSERT_TRUE(a->Open(static_cast<TwistListNode*>(e)));
    EXPECT_EQ(TheGraphWindowDouble().made.size(), 1u);
    EXPECT_GT(w.selected, selectedBefore);
    EXPECT_EQ(w.selectedPolygons.size(), 1u);
    EXPECT_EQ(w.selectionChanges, 1);

    // A window that draws no gates is not asked to select outlines.
    w.gating = false;
    a->SelectSubpopulation(p);
    EXPECT_EQ(w.selectedPolygons.size(), 1u);
}

TEST_F(PopulationWindowsTest, OpeningOnAnythingButAPopulationOrWithoutWindowsDoesNothing)
{
    FStatNode* stat = new FStatNode(SString("Count"), a->GetIndent() + 1, kStat_Count, SString(), SString(), 0,
                                    &workspace);
    a->InsertChild(stat, false);
    EXPECT_FALSE(a->Open(static_cast<TwistListNode*>(stat)));
    EXPECT_FALSE(a->Open(static_cast<TwistListNode*>(nullptr)));
    EXPECT_TRUE(TheGraphWindowDouble().made.empty());

    // No window can be made: nothing to select in, and no crash.
    TheGraphWindowDouble().refuseWindows = true;
    EXPECT_FALSE(a->Open(static_cast<TwistListNode*>(p)));
    a->SelectSubpopulation(p);
    EXPECT_TRUE(TheGraphWindowDouble().made.empty());
}

TEST_F(PopulationWindowsTest, TheGateGraphIsThePolygonsOwnElseTheNodesFirst)
{
    auto* gate = static_cast<FPolygonGate*>(p->GetGate());
    EXPECT_EQ(p->GetGateGraphSpec(), gate->GetGraphSpec());
    EXPECT_EQ(Str(p->GetGateGraphSpec()->GetXAxisName()), "X");
    EXPECT_EQ(e->GetGateGraphSpec(), e->GetGraphSpec(1));
    EXPECT_EQ(root->GetGateGraphSpec(), root->GetGraphSpec(1));
    EXPECT_EQ(p->GetGatePolygon(), gate->GetPolygon());
    EXPECT_EQ(e->GetGatePolygon(), nullptr);
}

TEST_F(PopulationWindowsTest, InsertingAPopulationChildAddsItsOutlineInTheGatingWindows)
{
    GraphWindowDouble::Window& w = OpenWindow(a);
    a->OpenSeparate();
    ASSERT_EQ(a->CountWindows(), 2);
    GraphWindowDouble::Window& second = *TheGraphWindowDouble().Find(a->GetWindow(2));
    second.gating = false;
    // Counted from here on.
    w.polygonsAdded = second.polygonsAdded = 0;

    Polygon(a, "Q", kOtherTriangle);
    EXPECT_EQ(w.polygonsAdded, 1);
    EXPECT_EQ(second.polygonsAdded, 0);
    // A graph child or a statistic adds no outline.
    a->InsertChild(new FGraphNode(SString("G"), a->GetIndent() + 1, kGraphNode, &workspace), false);
    a->InsertChild(new FStatNode(SString("Count"), a->GetIndent() + 1, kStat_Count, SString(), SString(), 0,
                                 &workspace),
                   false);
    EXPECT_EQ(w.polygonsAdded, 1);
}

TEST_F(PopulationWindowsTest, DeletingAPopulationTakesItsOutlineOutOfTheParentsWindows)
{
    GraphWindowDouble::Window& w = OpenWindow(a);
    ObDraw* outline = Outline(p);
    const SInt16 bit = p->GetMaskBit();

    // A copy (the clipboard's) takes nothing away.
    delete p->CopyNode();
    EXPECT_TRUE(w.removedPolygons.empty());
    // Nor does a population without an outline.
    e->Delete();
    EXPECT_TRUE(w.removedPolygons.empty());

    p->Delete();
    EXPECT_EQ(w.removedPolygons, (std::vector<ObDraw*>{outline}));
    EXPECT_EQ(gates->GetGate(bit), nullptr);
}

TEST_F(PopulationWindowsTest, ARenameTellsTheParentsGatingWindowsTheOldName)
{
    GraphWindowDouble::Window& w = OpenWindow(a);
    GraphWindowDouble::Window& own = OpenWindow(p);
    ASSERT_TRUE(p->SetName(SString("Q")));
    EXPECT_EQ(w.renamedFrom, (std::vector<std::string>{"P"}));
    EXPECT_TRUE(own.renamedFrom.empty());
    EXPECT_EQ(own.gateSequence, p);
    SString name;
    Outline(p)->GetName(name);
    EXPECT_EQ(Str(name), "Q");
}

TEST_F(PopulationWindowsTest, ReplacedContentSwapsTheOutlineInTheParentsWindows)
{
    FPopulationNode* same = Polygon(root, "P", kTriangle);
    FPopulationNode* different = Polygon(root, "P2", kOtherTriangle);
    GraphWindowDouble::Window& w = OpenWindow(a);
    w.polygonsAdded = w.invalidated = 0;

    // An equivalent gate: the window redraws, no outline changes.
    p->CopyContentSelf(same);
    EXPECT_GE(w.invalidated, 1);
    EXPECT_TRUE(w.removedPolygons.empty());
    EXPECT_EQ(w.polygonsAdded, 0);

    ObDraw* old = Outline(p);
    p->CopyContentSelf(different);
    EXPECT_EQ(w.removedPolygons, (std::vector<ObDraw*>{old}));
    EXPECT_GE(w.polygonsAdded, 1);
    // The new outline (its address may be the old one's again) is the
    // other gate's, shown unselected.
    EXPECT_TRUE(p->GetGate()->IsGateEquivalent(different->GetGate()));
    EXPECT_FALSE(Outline(p)->GetSelect());
}

TEST_F(PopulationWindowsTest, AStatisticResetsTheStatisticsOfItsParentsWindowsAndSiblings)
{
    auto* graph = new FGraphNode(SString("G"), a->GetIndent() + 1, kGraphNode, &workspace);
    a->InsertChild(graph, false);
    auto* stat = new FStatNode(SString("Count"), a->GetIndent() + 1, kStat_Count, SString(), SString(), 0,
                               &workspace);
    a->InsertChild(stat, false);
    GraphWindowDouble::Window& parent = OpenWindow(a);
    GraphWindowDouble::Window& population = OpenWindow(p);
    GraphWindowDouble::Window& graphWindow = OpenWindow(graph);
    GraphWindowDouble::Window& elsewhere = OpenWindow(root);

    stat->ResetDisplayedStatistics();
    EXPECT_EQ(parent.statisticsResets, 1);
    EXPECT_EQ(population.statisticsResets, 1);
    EXPECT_EQ(graphWindow.statisticsResets, 1);
    EXPECT_EQ(elsewhere.statisticsResets, 0);

    // Going, the statistic resets them once more.
    stat->Delete();
    EXPECT_EQ(parent.statisticsResets, 2);
}

}  // namespace
