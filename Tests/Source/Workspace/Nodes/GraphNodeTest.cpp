// Graph nodes: their specifications and windows kept in step, placement of
// new windows, y-axis limits, the binary and XML forms, default graphs and
// multi-graph sets.
#include "Platform/Framework/LException.h"
#include "Platform/PowerPlant/LWindow.h"
#include "SClass/Strings/SStringTable.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Data/GraphingAlgsAndObjs/GHistogram.h"
#include "Source/Data/HighLevelAppObjects/FErrMgr.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FGraphNode.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Tests/Source/Gates/GateKindsTestSupport.h"
#include "Tests/Source/Sample/SampleGateSupport.h"
#include "Tests/Source/Workspace/Nodes/StatNodeTestSample.h"
#include "Tests/Source/Workspace/Nodes/MemorySample.h"
#include "Tests/Support/AnalysisServiceDoubles.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using gatekinds::BE32;
using gatekinds::Bytes;
using gatekinds::Cat;
using gatekinds::Contents;
using gatekinds::HandleOf;
using gatekinds::MemoryStream;

using GraphNodeSample = stattree::MemorySample;

// A sample (its parameters named as given, 8 events each) in its tree: a
// population P under the sample node and a graph node G under P.
class GraphNodeTest : public ::testing::Test {
protected:
    // The global preferences have to be set before Build, because nodes and their default graphs
    // take values from them when they are made.
    void SetUp() override
    {
        InstallServiceDoubles();
        gPrefsMgr = &prefs;
        Build({"FSC-A", "SSC-A", "FL1-H", "FL2-H"});
    }
    // The tree goes first, while gPrefsMgr still points at a live set. The pointer is then cleared
    // because prefs ends with the fixture.
    void TearDown() override
    {
        if (root != nullptr) root->Delete();
        gPrefsMgr = nullptr;
    }

    // May be called again within a test. It deletes the former tree and resets the window double,
    // so sample, root, population and graph point to new objects afterwards and pointers kept from
    // before are stale.
    void Build(const std::vector<const char*>& names)
    {
        if (root != nullptr) root->Delete();
        TheGraphWindowDouble().Reset();
        sample = new GraphNodeSample(&workspace);
        for (const char* name : names)
            gatekinds::AddChannels(*sample, name, {0, 10, 20, 30, 40, 50, 60, 70});
        // The eight events match the eight values given to each channel above, and the channels
        // have to exist before the events are loaded.
        sampletest::LoadEventsAndGates(*sample, 8);
        root = new FSampleNode(sample, SString("S"), &workspace);
        // Making a population and putting it into the tree are two steps: CreatePopulationNode
        // gives the node, AddPopulationNode attaches it.
        population = root->CreatePopulationNode(SString("P"), root, 0);
        root->AddPopulationNode(population, root);
        graph = new FGraphNode(SString("G"), 3, kGraphNode, &workspace);
        population->InsertChild(graph, false);
    }
    // A specification of the sample's parameters.
    static std::unique_ptr<GraphSpec> Spec(const char* x, const char* y, UInt32 type)
    {
        // An empty y name makes a graph of one parameter. The names are not checked here, so tests
        // can name parameters such as FL9 that the sample lacks.
        auto spec = std::make_unique<GraphSpec>();
        spec->SetGraphSpec(SString(x), SString(y), type, 0, 20);
        return spec;
    }
    // Gives the graphs in their present order by x-axis name, which is how the tests follow graphs
    // as they move. Graphs count from 1.
    std::vector<std::string> XNames(FGraphNode* node)
    {
        std::vector<std::string> out;
        for (SInt32 i = 1; i <= node->CountGraphSpecs(); ++i) out.push_back(Str(node->GetGraphSpec(i)->GetXAxisName()));
        return out;
    }

    // Declared before workspace and so destroyed after it. It plays the global set, while the
    // workspace has a set of its own.
    GenericPreferences prefs;
    FWorkspace workspace;
    GraphNodeSample* sample = nullptr;
    FSampleNode* root = nullptr;
    FPopulationNode* population = nullptr;
    FGraphNode* graph = nullptr;
};

TEST_F(GraphNodeTest, AFreshNodeHasOneUndefinedGraphAndAPlaceholderThatOpeningFills)
{
    FGraphNode loose;
    EXPECT_EQ(loose.CountGraphSpecs(), 1);
    // The placeholder counts as a window although GetWindow(1) gives null, so a count above zero
    // does not promise a window that can be used.
    EXPECT_EQ(loose.CountWindows(), 1);
    EXPECT_EQ(loose.GetWindow(1), nullptr);
    // Without a parent the undefined graph stays undefined.
    EXPECT_EQ(loose.GetGraphSpec(1)->GetType(), UInt32(kGraphTypeUndefined));

    graph->Open();
    ASSERT_EQ(TheGraphWindowDouble().made.size(), 1u);
    LWindow* window = TheGraphWindowDouble().made[0];
    // The new window takes the place of the placeholder, so the count stays at 1 instead of rising
    // to 2.
    EXPECT_EQ(graph->CountWindows(), 1);
    EXPECT_EQ(graph->GetWindow(1), window);
    // Indexes 0 and -1 both give the one open window here, while an index past the end gives null
    // and does not throw.
    EXPECT_EQ(graph->GetWindow(0), window);
    EXPECT_EQ(graph->GetWindow(-1), window);
    EXPECT_EQ(graph->GetWindow(2), nullptr);
    EXPECT_TRUE(TheGraphWindowDouble().Find(window)->shown);
    EXPECT_EQ(TheGraphWindowDouble().Find(window)->gateSequence, graph);
    // Opening gave the graph its default: scatter on the axes.
    EXPECT_EQ(Str(graph->GetGraphSpec(1)->GetXAxisName()), "FSC-A");
    EXPECT_EQ(graph->GetGraphSpec(1)->GetType(), UInt32(kGraphTypePseudocolor));

    // A second Open only brings the window forward.
    graph->Open();
    EXPECT_EQ(TheGraphWindowDouble().made.size(), 1u);
    // The window was not selected by the first opening, so the count of 1 comes from the second
    // call alone.
    EXPECT_EQ(TheGraphWindowDouble().Find(window)->selected, 1);
}

// A node read from a workspace is made without one and given it after: its
// first graph, made when first asked for, takes its values from the set the
// node was made under and follows the workspace's set from then on.
TEST_F(GraphNodeTest, AFirstGraphMadeLateTakesTheSetItsNodeWasMadeUnderAndFollowsItsWorkspace)
{
    // The two sets hold different flags and levels, so the values found in a graph tell which set
    // they came from: 0x40 and 7 from the global one, 0x80 and 9 from the workspace's.
    GenericPreferences& own = *workspace.WorkspacePreferences();
    prefs.SetPreferenceSource(GW_DefaultGraphFlags)->GW_DefaultGraphFlags = 0x40;
    prefs.SetPreferenceSource(GW_DefaultContourLevels)->GW_DefaultContourLevels = 7;
    own.SetPreferenceSource(GW_DefaultGraphFlags)->GW_DefaultGraphFlags = 0x80;
    own.SetPreferenceSource(GW_DefaultContourLevels)->GW_DefaultContourLevels = 9;
    struct Case {
        const char* what;
        FWorkspace* madeIn;
        UInt32 flags;
        SInt32 levels;
    } cases[] = {
        {"made without a workspace", nullptr, 0x40, 7},
        {"made in the workspace", &workspace, 0x80, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FGraphNode node(SString("N"), 0, kGraphNode, c.madeIn);
        // The workspace is given before the first graph is asked for. Even so the node made
        // without one must keep 0x40 and 7, while the source it follows is the workspace's set in
        // both cases.
        node.SetWorkspace(&workspace);
        ASSERT_EQ(node.CountGraphSpecs(), 1);
        GraphSpec* spec = node.GetGraphSpec(1);
        ASSERT_NE(spec, nullptr);
        EXPECT_EQ(spec->GetType(), UInt32(kGraphTypeUndefined));
        EXPECT_EQ(spec->GetFlags(), c.flags);
        EXPECT_EQ(spec->GetLevels(), c.levels);
        EXPECT_EQ(spec->GetPrefsSource(), &own);
        // Asking for the graph made it, but the count was 1 before and stays 1: the graph not yet
        // made was already counted.
        EXPECT_EQ(node.CountGraphSpecs(), 1);
    }
}

// The rule under test is that window i shows graph i. Graphs beyond the number of windows have no
// window and wait at the back, so each move of a window must move its graph as well.
TEST_F(GraphNodeTest, WindowsAndTheirGraphsMoveTogether)
{
    graph->Open();
    auto fl1 = Spec("FL1-H", "", kGraphTypeHistogram);
    auto fl2 = Spec("FL2-H", "", kGraphTypeHistogram);
    ASSERT_TRUE(graph->Open(fl1.get(), false, false, true));
    ASSERT_TRUE(graph->Open(fl2.get(), false, false, true));
    ASSERT_EQ(graph->CountWindows(), 3);
    LWindow* w1 = graph->GetWindow(1);
    LWindow* w2 = graph->GetWindow(2);
    LWindow* w3 = graph->GetWindow(3);
    EXPECT_EQ(XNames(graph), (std::vector<std::string>{"FSC-A", "FL1-H", "FL2-H"}));
    EXPECT_EQ(graph->GetGraphSpec(w3), graph->GetGraphSpec(3));

    // Closing window 2 keeps its graph, moved to the end.
    TheGraphWindowDouble().AttemptClose(w2);
    // Before the closing the order was FSC-A, FL1-H, FL2-H. Window 2 goes, FL1-H moves behind the
    // two graphs still shown, and the former third window becomes number 2.
    EXPECT_EQ(graph->CountWindows(), 2);
    EXPECT_EQ(graph->CountGraphSpecs(), 3);
    EXPECT_EQ(XNames(graph), (std::vector<std::string>{"FSC-A", "FL2-H", "FL1-H"}));
    EXPECT_EQ(graph->GetWindow(2), w3);

    // Activating the last window makes it and its graph the first.
    graph->WindowActivated(w3);
    // The windows stood as w1, w3 with the graphs FSC-A, FL2-H, FL1-H. Moving w3 to the front
    // moves FL2-H with it, and FL1-H, which has no window, keeps its place at the back.
    EXPECT_EQ(graph->GetWindow(1), w3);
    EXPECT_EQ(graph->GetWindow(2), w1);
    EXPECT_EQ(XNames(graph), (std::vector<std::string>{"FL2-H", "FSC-A", "FL1-H"}));
    // A window of no node is a failed check and changes nothing.
    EXPECT_THROW(graph->WindowActivated(nullptr), LException);
    EXPECT_EQ(graph->GetWindow(1), w3);

    // Closing all of them leaves the graphs for the next opening.
    graph->CloseWindow();
    EXPECT_EQ(graph->CountWindows(), 0);
    EXPECT_EQ(graph->CountGraphSpecs(), 3);
    // The order was FL2-H, FSC-A, FL1-H with two windows. Closing the front one puts FL2-H behind
    // FSC-A, which is still open. Closing the last one moves nothing, so this opening shows FSC-A.
    graph->Open();
    EXPECT_EQ(graph->CountWindows(), 1);
    // Each closing moved its graph behind the windows still open.
    EXPECT_EQ(XNames(graph), (std::vector<std::string>{"FSC-A", "FL2-H", "FL1-H"}));
    EXPECT_EQ(Str(graph->GetGraphSpec(graph->GetWindow(1))->GetXAxisName()), "FSC-A");
}

// Opening separately gives a second window with a graph of its own, made from the first. Its left
// edge is the first window's right edge and their tops agree.
TEST_F(GraphNodeTest, ASeparateWindowCopiesTheFirstGraphAndStandsBesideTheFirstWindow)
{
    graph->Open();
    LWindow* first = graph->GetWindow(1);
    // A Point holds the vertical value first, so the window's top is at 100 and its left at 200.
    // The 200 is what the first graph's size record must show at the end.
    TheGraphWindowDouble().MoveTo(first, Point{100, 200});
    // The answer is that of a window made, 0.
    EXPECT_FALSE(graph->OpenSeparate());
    ASSERT_EQ(graph->CountWindows(), 2);
    EXPECT_EQ(graph->CountGraphSpecs(), 2);
    EXPECT_TRUE(graph->GetGraphSpec(2)->IsEqual(graph->GetGraphSpec(1)) ||
                Str(graph->GetGraphSpec(2)->GetXAxisName()) == Str(graph->GetGraphSpec(1)->GetXAxisName()));
    const Rect b1 = TheGraphWindowDouble().GetGlobalBounds(first);
    const Rect b2 = TheGraphWindowDouble().GetGlobalBounds(graph->GetWindow(2));
    EXPECT_EQ(b2.left, b1.right);
    EXPECT_EQ(b2.top, b1.top);
    // The first graph remembers where its window was.
    EXPECT_EQ(graph->GetGraphSpec(1)->GetGraphSizesInfo().left, 200);
}

TEST_F(GraphNodeTest, OpeningIsRefusedWhileOpeningForGraphsThatDoNotFitAndForAGoingWindow)
{
    // FL9 is not in the sample, so the opening is refused before a window is made.
    auto missing = Spec("FL9", "FL1-H", kGraphTypeDotPlot);
    EXPECT_FALSE(graph->Open(missing.get(), false, false, false));
    EXPECT_TRUE(TheGraphWindowDouble().made.empty());

    // Open from inside the window's own opening answers false and changes
    // nothing.
    auto fl1 = Spec("FL1-H", "", kGraphTypeHistogram);
    // Starts as true so that the later check fails unless the callback has run and been refused.
    bool nested = true;
    // Runs while the double is making the window, which puts the inner Open in the middle of the
    // outer one. Without the refusal one opening would change the lists of windows and graphs that
    // the other is working on.
    TheGraphWindowDouble().duringCreate = [&](FGraphNode* node) { nested = node->Open(fl1.get(), true, false, true); };
    auto fl2 = Spec("FL2-H", "", kGraphTypeHistogram);
    EXPECT_TRUE(graph->Open(fl2.get(), false, true, false));
    EXPECT_FALSE(nested);
    EXPECT_EQ(TheGraphWindowDouble().made.size(), 1u);
    // The first window was made as a separate one: the placeholder counted,
    // so a second graph copied the (default) first.
    EXPECT_EQ(XNames(graph), (std::vector<std::string>{"FL2-H", "FSC-A"}));
    // The last argument of Open was false, so the window exists but is not shown.
    EXPECT_FALSE(TheGraphWindowDouble().Find(graph->GetWindow(1))->shown);
    TheGraphWindowDouble().duringCreate = nullptr;

    // A window marked to be deleted still counts as the node's window, and a graph may not be
    // opened into it.
    TheGraphWindowDouble().Find(graph->GetWindow(1))->willBeDeleted = true;
    EXPECT_FALSE(graph->Open(fl1.get(), false, false, false));

    // No window can be made: nothing is opened.
    TheGraphWindowDouble().refuseWindows = true;
    // The count below stays at 1: a window that could not be made leaves no entry behind.
    EXPECT_FALSE(graph->Open(fl1.get(), false, false, true));
    EXPECT_EQ(graph->CountWindows(), 1);
}

// Five calls but two messages. The first changes the graph and sends false, the second is equal
// and not forced, the third is equal but forced and sends true. The unacceptable graph and the
// null one are ignored even when forced.
TEST_F(GraphNodeTest, SettingAGraphTellsItsWindowUnlessNothingChanged)
{
    graph->Open();
    LWindow* window = graph->GetWindow(1);
    auto fl1 = Spec("FL1-H", "FL2-H", kGraphTypeContour);
    graph->SetGraphSpec(fl1.get(), false, 1);
    graph->SetGraphSpec(fl1.get(), false, 1);  // equal: nothing
    // The cast picks the overload that finds the graph by its window instead of by its index.
    graph->SetGraphSpec(fl1.get(), true, static_cast<LPane*>(window));
    auto other = Spec("FL1-H", "FL9", kGraphTypeDotPlot);  // FL9 is not in the sample
    graph->SetGraphSpec(other.get(), true, 1);
    graph->SetGraphSpec(static_cast<GraphSpec*>(nullptr), true, 1);
    const GraphWindowDouble::Window* w = TheGraphWindowDouble().Find(window);
    EXPECT_EQ(w->forced, (std::vector<bool>{false, true}));
    EXPECT_EQ(Str(graph->GetGraphSpec(1)->GetYAxisName()), "FL2-H");
    EXPECT_EQ(graph->GetGraphSpec(1)->GetType(), UInt32(kGraphTypeContour));
    // An index past the last graph is a failed check that throws, unlike an unacceptable or null
    // specification, which is passed over quietly.
    EXPECT_THROW(graph->SetGraphSpec(fl1.get(), true, 5), LException);
    EXPECT_THROW(graph->GetGraphSpec(5), LException);
}

// Both names must be found for a dot plot, but just x for a histogram. In a time series the x name
// is not looked up, so FL9 on x is accepted while FL9 on y is not.
TEST_F(GraphNodeTest, AcceptableGraphsNameParametersOfTheSample)
{
    struct Case {
        const char* x;
        const char* y;
        UInt32 type;
        bool acceptable;
    } cases[] = {
        {"FL1-H", "FL2-H", kGraphTypeDotPlot, true},   {"FL1-H", "FL9", kGraphTypeDotPlot, false},
        {"FL9", "FL2-H", kGraphTypeDotPlot, false},    {"FL1-H", "", kGraphTypeHistogram, true},
        {"FL9", "", kGraphTypeHistogram, false},
        {"FL9", "FL1-H", kGraphTypeTimeSeries, true},  {"FL1-H", "FL9", kGraphTypeTimeSeries, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.x) + "/" + c.y);
        auto spec = Spec(c.x, c.y, c.type);
        EXPECT_EQ(graph->AcceptableGSpec(spec.get()), c.acceptable);
    }
    // A node outside a tree has no sample to look the names up in, so even FL1-H is refused.
    FGraphNode loose;
    auto spec = Spec("FL1-H", "", kGraphTypeHistogram);
    EXPECT_FALSE(loose.AcceptableGSpec(spec.get()));
}

// A sample's new graph window is put beside the workspace's window, where
// a graph of another node may already stand: stepping past that one is the
// window's own rule as it is shown, the same for every kind of window.
TEST_F(GraphNodeTest, ANewWindowIsPutBesideTheWorkspace)
{
    FPopulationNode* other = root->CreatePopulationNode(SString("Q"), root, 0);
    root->AddPopulationNode(other, root);
    auto spec = Spec("FL1-H", "", kGraphTypeHistogram);
    ASSERT_TRUE(other->Open(spec.get(), false, true, true));
    // Puts the other node's window exactly where the double says the place beside the workspace
    // is. The new window must get that same place, which shows that the node does not step aside
    // by itself.
    TheGraphWindowDouble().MoveTo(other->GetWindow(-1), Point{60, 400});
    TheGraphWindowDouble().shoulder = Point{60, 400};
    graph->Open();
    const Rect b = TheGraphWindowDouble().GetGlobalBounds(graph->GetWindow(1));
    EXPECT_EQ(b.top, 60);
    EXPECT_EQ(b.left, 400);
}

// The child's window is offset by 18 from its parent's on both axes: a parent at top 100 and left
// 300 gives 118 and 318.
TEST_F(GraphNodeTest, ANewPopulationWindowStandsBelowAndRightOfItsParentsWindow)
{
    FPopulationNode* inner = root->CreatePopulationNode(SString("Inner"), population, 0);
    root->AddPopulationNode(inner, population);
    population->Open();
    TheGraphWindowDouble().MoveTo(population->GetWindow(1), Point{100, 300});
    inner->Open();
    const Rect b = TheGraphWindowDouble().GetGlobalBounds(inner->GetWindow(1));
    EXPECT_EQ(b.top, 118);
    EXPECT_EQ(b.left, 318);
}

TEST_F(GraphNodeTest, YAxisLimitsOfOneParameterGraphs)
{
    // A CDF runs from 0 to 100. Limits of 20 to 10 are reversed and are replaced by the whole
    // range, while 99.995 to 99.999 is valid but has its lower end brought down to 99.99. The dot
    // plot keeps even its reversed 5 to 1.
    struct Case {
        UInt32 type;
        float min, max;
        bool autoY;
        float expectedMin, expectedMax;
    } cases[] = {
        // Invalid or automatic CDF limits become 0 to 100; others are clamped.
        {kGraphTypeCDF, 20, 10, false, 0, 100},
        {kGraphTypeCDF, 30, 60, true, 0, 100},
        {kGraphTypeCDF, 30, 60, false, 30, 60},
        {kGraphTypeCDF, 99.995f, 99.999f, false, 99.99f, 99.999f},
        // Other types keep theirs.
        {kGraphTypeDotPlot, 5, 1, false, 5, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.min);
        auto spec = Spec("FL1-H", c.type == kGraphTypeDotPlot ? "FL2-H" : "", c.type);
        spec->SetYAxisLimits(c.min, c.max, c.autoY);
        graph->SetLimits(spec.get());
        // The start value of -1 is not an expected limit, so a getter that writes nothing would be
        // noticed.
        float min = -1, max = -1;
        spec->GetYAxisLimits(min, max);
        EXPECT_FLOAT_EQ(min, c.expectedMin);
        EXPECT_FLOAT_EQ(max, c.expectedMax);
    }

    // A histogram with limits 0 and 0 gets its central peak; its x parameter
    // missing leaves the limits alone.
    auto histogram = Spec("FL1-H", "", kGraphTypeHistogram);
    histogram->SetYAxisLimits(0, 0, false);
    graph->SetLimits(histogram.get());
    // A second histogram is made from the same parameter and gate manager, so the expected height
    // comes from the data and not from a fixed number.
    GHistogram expected(sample->FindParmByName(SString("FL1-H"), true), sample->GetGateMgr(), -1, 256, 0, -1,
                        false, true);
    float min = -1, max = -1;
    histogram->GetYAxisLimits(min, max);
    EXPECT_EQ(min, 0);
    const float peak = expected.CentralPeakHeight();
    // A peak of 0 counts as 1, since the upper limit would otherwise equal the lower one and leave
    // the axis without a range.
    EXPECT_FLOAT_EQ(max, GHistogram::GetScalerFactor() * (peak == 0 ? 1 : peak));
    EXPECT_GT(max, 0);

    // Without its parameter no histogram can be made, so the limits stay at 0 and 0 instead of
    // becoming 0 and the scale factor.
    auto lost = Spec("FL9", "", kGraphTypeHistogram);
    lost->SetYAxisLimits(0, 0, false);
    graph->SetLimits(lost.get());
    lost->GetYAxisLimits(min, max);
    EXPECT_EQ(min, 0);
    EXPECT_EQ(max, 0);
}

// The graph node stands under P but has no gate of its own: mask bit, count and depth are those of
// P. Both depths are 1, so the graph does not add a level.
TEST_F(GraphNodeTest, AGraphNodeAnswersWithItsPopulation)
{
    EXPECT_EQ(graph->GetMaskBit(), population->GetMaskBit());
    EXPECT_EQ(graph->Count(false), population->Count(false));
    EXPECT_EQ(graph->Depth(), 1);
    EXPECT_EQ(population->Depth(), 1);
    // The caller owns the histogram that comes back. A name the sample lacks gives null, so
    // callers have to check before using it.
    std::unique_ptr<GHistogram> h(graph->Histogram(SString("FL1-H"), false));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->GetTotal(), 8);
    EXPECT_EQ(graph->Histogram(SString("FL9"), false), nullptr);

    // Picture and annotation geometry of a plain graph.
    Rect layout, content;
    graph->GetLayoutRect(layout);
    graph->GetContentRect(content);
    EXPECT_EQ(layout.right - layout.left, 336);
    EXPECT_EQ(layout.bottom - layout.top, 300);
    EXPECT_EQ(content.left, 51);
    EXPECT_EQ(content.right - content.left, 255);
    EXPECT_EQ(content.bottom - content.top, 255);
}

// Messages go to two sets of windows. Redrawing and menu changes reach the node's own window,
// while the outline of the defining gate is drawn in the parent's window, since that is where the
// gate lies.
TEST_F(GraphNodeTest, WindowsHearWhatHappensToTheirNode)
{
    graph->Open();
    population->Open();
    LWindow* own = graph->GetWindow(1);
    LWindow* parents = population->GetWindow(1);
    graph->InvalidateDataSelf();
    graph->RecalculateSelf(false);
    graph->UpdateDimensionMenuSelf();
    // The finished task is recognised by its code, so the output needs nothing else filled in.
    TaskOutput done;
    done.code = kRecalculateSelfTask;
    graph->TaskFinished(done);
    EXPECT_EQ(TheGraphWindowDouble().Find(own)->invalidated, 1);
    EXPECT_EQ(TheGraphWindowDouble().Find(own)->dimensionMenus, 1);
    EXPECT_EQ(TheGraphWindowDouble().Find(own)->commands.back(), kReplotGraphCommand);
    // The defining gate changed: the parent's windows take the outline.
    EXPECT_EQ(TheGraphWindowDouble().Find(parents)->polygonsAdded, 1);
    EXPECT_EQ(TheGraphWindowDouble().Find(own)->polygonsAdded, 0);

    // Backgating is about a population, so the graph node passes on its parent and not itself.
    graph->ShowBackgateWindow();
    EXPECT_EQ(TheGraphWindowDouble().backgates, std::vector<FPopulationNode*>{population});

    graph->Delete();
    // The double keeps its record of a window after the node is gone, and the pointer serves here
    // as the key to find it.
    EXPECT_TRUE(TheGraphWindowDouble().Find(own)->nodeDeleting);
    EXPECT_FALSE(TheGraphWindowDouble().Find(parents)->nodeDeleting);
}

TEST_F(GraphNodeTest, GraphsWhoseParametersLeaveTheSampleFallBackToTheDefault)
{
    auto fl1 = Spec("FL1-H", "FL2-H", kGraphTypeDotPlot);
    ASSERT_TRUE(graph->Open(fl1.get(), false, false, false));
    // A parameter that another one replaced; the graph still names the old.
    GParameter* fl1Parameter = sample->FindParmByName(SString("FL1-H"), false);
    // The call names a replaced parameter that the graph uses. The name is still in the sample, so
    // the window stays open and is told to redraw.
    graph->NewParmInvalidateDataSelf(&fl1Parameter, 1);
    EXPECT_EQ(TheGraphWindowDouble().Find(graph->GetWindow(1))->invalidated, 1);
    // Writes the name straight into the specification. SetGraphSpec would have refused it, because
    // FL9 is not in the sample.
    graph->GetGraphSpec(1)->SetYAxisName(SString("FL9"));
    // An empty list still makes the node check its graphs. The one naming FL9 no longer fits, so
    // its window closes and the graph goes back to the default on FSC-A.
    graph->NewParmInvalidateDataSelf(nullptr, 0);
    EXPECT_EQ(graph->CountWindows(), 0);
    EXPECT_EQ(Str(graph->GetGraphSpec(1)->GetXAxisName()), "FSC-A");
}

// ---- the binary form ------------------------------------------------------------------------

// The record of a node "G" up to its graphs.
Bytes Outline() { return Cat({BE32(kGraphNode), BE32(0), {1, 'G'}, {0}, BE32(0)}); }

// Writes two equal graphs, checks the bytes, then reads the current and older layouts. Equal
// specifications are stored once: the first is written out and goes into the dictionary, the
// second is written as its number.
TEST_F(GraphNodeTest, TheRecordCarriesEveryGraphAndReadsOlderForms)
{
    graph->GetGraphSpec(1)->SetGraphSpec(SString("FL1-H"), SString(), kGraphTypeHistogram, 0, 20);
    graph->AddDefaultGraphSpec();
    graph->GetGraphSpec(2)->CopyFromGraphSpec(graph->GetGraphSpec(1));
    // The dictionary of specifications already written. Each stream gets its own, because the
    // numbers in a record mean something only together with the entries met earlier in that
    // record.
    SStringArray written;
    MemoryStream out;
    out.SetGSCompression(&written);
    graph->WriteSelf(out);
    const Bytes record = Contents(out);
    const Bytes outline = Outline();
    ASSERT_GE(record.size(), outline.size() + 4);
    EXPECT_EQ(Bytes(record.begin(), record.begin() + outline.size()), outline);
    // Two graphs: the second is the first's dictionary entry.
    EXPECT_EQ(Bytes(record.begin() + outline.size(), record.begin() + outline.size() + 5),
              Cat({BE32(2), {GraphSpec::kGraphSpecStreamVersion}}));
    // The last four bytes are the whole second graph: the number 1, pointing at the first
    // dictionary entry. The dictionary accordingly holds one entry for two graphs.
    EXPECT_EQ(Bytes(record.end() - 4, record.end()), BE32(1));
    EXPECT_EQ(written.GetCount(), 1);

    struct Case {
        SInt32 version;
        Bytes graphs;
        std::vector<std::string> x;
    };
    auto fl2 = Spec("FL2-H", "", kGraphTypeHistogram);
    Handle h = fl2->CopyToHandle();
    // The older forms store a graph as a four-byte length followed by that many bytes of the
    // handle.
    const Bytes asHandle = Cat({BE32(UInt32(GetHandleSize(h))), Bytes(*h, *h + GetHandleSize(h))});
    DisposeHandle(h);
    const Case cases[] = {
        {125, Bytes(record.begin() + outline.size(), record.end()), {"FL1-H", "FL1-H"}},
        // Version 69: one graph as a handle after a skipped byte.
        {69, Cat({{0x5A}, asHandle}), {"FL2-H"}},
        // Version 119: the outline's two extra words, then handles.
        {119, Cat({BE32(0), BE32(0), BE32(2), asHandle, asHandle}), {"FL2-H", "FL2-H"}},
        // No graphs stored: the default stays.
        {125, BE32(0), {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        SStringArray specs;
        MemoryStream in(HandleOf(Cat({outline, c.graphs})));
        in.SetVersion(c.version);
        in.SetGSCompression(&specs);
        FGraphNode read(in, kGraphNode, &workspace);
        // The reader must stop exactly at the end. A field too many or too few for a version would
        // leave the marker elsewhere, and in a real workspace the next node would be read from the
        // wrong place.
        EXPECT_EQ(in.GetMarker(), in.GetLength());
        std::vector<std::string> x;
        for (SInt32 i = 1; i <= read.CountGraphSpecs(); ++i) x.push_back(Str(read.GetGraphSpec(i)->GetXAxisName()));
        EXPECT_EQ(x, c.x);
    }
    // Read and written again, the record is the same.
    {
        // Reading and writing use separate dictionaries. With a shared one the writer would find
        // the graph already entered and write a number where the full form is expected.
        SStringArray readSpecs, againSpecs;
        MemoryStream in(HandleOf(record));
        in.SetVersion(125);
        in.SetGSCompression(&readSpecs);
        FGraphNode read(in, kGraphNode, &workspace);
        MemoryStream again;
        again.SetGSCompression(&againSpecs);
        read.WriteSelf(again);
        EXPECT_EQ(Contents(again), record);
    }

    // A graph record read as a child of its population.
    SStringArray specs;
    MemoryStream in(HandleOf(record));
    in.SetVersion(125);
    in.SetGSCompression(&specs);
    // The population picks the class of the child from the type at the head of the record, so the
    // stream has to stand at its very start. The caller owns the node that comes back.
    std::unique_ptr<TwistListNode> child(population->MakeNewNode(in, population, FAnalysisReadContext()));
    EXPECT_NE(dynamic_cast<FGraphNode*>(child.get()), nullptr);
    EXPECT_EQ(child->GetType(), UInt32(kGraphNode));
}

// A graph read from the compressed form is the one a default graph becomes
// when the same bytes are read into it, whatever version its body has: the
// form stores everything a default graph sets beyond a new specification.
TEST_F(GraphNodeTest, ACompressedGraphReadsAsIfReadIntoADefaultGraph)
{
    // Puts a four-byte length, high byte first, before the bytes: FL1-H becomes 0, 0, 0, 5 and its
    // five letters.
    auto text = [](const Bytes& b) {
        Bytes out = BE32(UInt32(b.size()));
        out.insert(out.end(), b.begin(), b.end());
        return out;
    };
    auto bodyOf = [](const GraphSpec& spec) {
        Handle h = spec.CopyToHandle(true);
        Bytes b(reinterpret_cast<UInt8*>(*h), reinterpret_cast<UInt8*>(*h) + GetHandleSize(h));
        DisposeHandle(h);
        return b;
    };
    // The fields given fill 18 bytes, and the rest is padded with zeros up to the fixed 272. The
    // size differs from case to case so that a style read from the wrong place shows.
    auto style = [](UInt8 size) {
        Bytes b = Cat({{0, size}, Bytes(4, 0), {0, 1}, Bytes(8, 0), {1, 'F'}});
        b.resize(272, 0);
        return b;
    };
    // Sets limits, a label, flags and transformations, so the body differs from that of a new
    // specification in several fields. The next one does the same for the values of a
    // polychromatic graph.
    GraphSpec dot;
    dot.SetGraphSpec(SString("FSC-A"), SString("SSC-A"), kGraphTypeDotPlot, kGraphFlagDrawGrid, -30);
    dot.SetXAxisLimits(5, 50, false);
    dot.SetXAxisLabel(SString("Size"));
    const ParameterTransformation vectors[2] = {{0.5f, 0.25f, 0.5f}, {0.25f, 0.5f, 0.5f}};
    dot.SetTransformations(vectors, 2);
    GraphSpec poly;
    poly.SetGraphSpec(SString("FL1-H"), SString("FL2-H"), kGraphTypePolyChromatic, 0, 20);
    PCPlotParameter red;
    red.name.Assign("FL1-H");
    red.scalingType = 1;
    poly.SetPCPlotParameter(0, red);
    poly.SetPCPlotSourcePath(SString("/tmp/x"));
    // Version 13 ends after the event limit; version 8 is the older layout
    // with its own names, type and limits.
    const Bytes v13 = Cat({{13}, BE32(0), BE32(0), BE32(20), BE32(0), style(9), style(9), BE32(1), Bytes(6, 0),
                           Bytes(6, 0xFF), style(9), BE32(0x43FA0000)});
    // Two bytes, high byte first: 300 becomes 1 and 44. The older layout holds its types in this
    // width.
    auto be16 = [](UInt32 v) { return Bytes{UInt8(v >> 8), UInt8(v)}; };
    const Bytes v8 = Cat({{8}, {'F', 'S', 'C', 0}, {0}, be16(kGraphTypeHistogram), {0, 0}, Bytes(8, 0),
                          be16(kGraphTypeDensity), {0, 4}, {0xFF, 0xCE}, BE32(0x3F800000), BE32(0x42C80000),
                          BE32(0), BE32(0), {0}, {1}, BE32(0), style(12), {0xEE}, {0}, {0}, BE32(0), Bytes(6, 1),
                          Bytes(6, 2)});
    const Bytes bodies[] = {bodyOf(GraphSpec()), bodyOf(dot), bodyOf(poly), v13, v8};
    for (size_t k = 0; k < std::size(bodies); ++k) {
        SCOPED_TRACE(k);
        // The same head goes before each body and names FL1-H and a histogram, also where the body
        // comes from another kind of graph. Both readers get identical bytes, so the comparison
        // does not depend on head and body agreeing.
        const Bytes spec = Cat({{GraphSpec::kGraphSpecStreamVersion}, BE32(1), text({'F', 'L', '1', '-', 'H'}),
                                BE32(kGraphTypeHistogram), BE32(0), Bytes(8, 0), BE32(kGraphTypeDotPlot), BE32(0),
                                BE32(0xFFFFFFFF), text(bodies[k])});
        SStringArray readSpecs;
        // Here the node's constructor reads the graph, with the outline and a count of 1 before
        // it. Below, the same bytes without these go straight into a graph that exists already.
        MemoryStream in(HandleOf(Cat({Outline(), BE32(1), spec})));
        in.SetVersion(125);
        in.SetGSCompression(&readSpecs);
        FGraphNode read(in, kGraphNode, &workspace);
        EXPECT_EQ(in.GetMarker(), in.GetLength());

        FGraphNode blank(SString("B"), 3, kGraphNode, &workspace);
        SStringArray blankSpecs;
        MemoryStream again(HandleOf(spec));
        again.SetGSCompression(&blankSpecs);
        // Asking for graph 1 is what makes the default graph. The bytes are then read over values
        // already set from the preferences, and any such value that the form does not store would
        // survive and show as a difference.
        GraphSpec* expected = blank.GetGraphSpec(1);
        expected->DecompressFromStream(again);

        GraphSpec* got = read.GetGraphSpec(1);
        EXPECT_TRUE(got->IsEqual(expected));
        EXPECT_EQ(got->GetPrefsSource(), expected->GetPrefsSource());
        // Equality, stored bytes and XML text are compared separately, since each is produced by
        // different code and a field one of them passes over may show in another.
        Handle a = got->CopyToHandle(false), b = expected->CopyToHandle(false);
        EXPECT_EQ(Bytes(*a, *a + GetHandleSize(a)), Bytes(*b, *b + GetHandleSize(b)));
        DisposeHandle(a);
        DisposeHandle(b);
        std::unique_ptr<SXMLElement> x(got->StreamToXML()), y(expected->StreamToXML());
        SString xText, yText;
        x->StreamTo(xText);
        y->StreamTo(yText);
        EXPECT_EQ(Str(xText), Str(yText));
    }
}

// ---- the XML form ---------------------------------------------------------------------------

std::unique_ptr<SXMLElement> ParseGraphXML(const std::string& text)
{
    // A failed parse is reported with the text, but the check does not stop the test, so the
    // caller still gets an element and not null.
    auto element = std::make_unique<SXMLElement>();
    SString source(text.c_str());
    EXPECT_TRUE(element->StreamFrom(source)) << text;
    return element;
}

// One document holds the graphs under three element names, and the version decides which are read:
// GraphSpecification for 1, Graph for 2, GraphInformation for 3. Version 1 also takes the axis
// name from "parameter" instead of "name". Version 4 matches none, so the node keeps its single
// blank graph.
TEST_F(GraphNodeTest, XMLGraphsAreNamedByTheDocumentsVersion)
{
    struct Case {
        UInt8 version;
        std::vector<std::string> x;
    } cases[] = {{1, {"A"}}, {2, {"B", "C"}}, {3, {"D"}}, {4, {""}}};
    const std::string document = "<Graph nodeName=\"G\">\r"
                                 " <GraphSpecification graphType=\"Histogram\" prevGraphType=\"Dot Plot\"><Axis parameter=\"A\" /></GraphSpecification>\r"
                                 " <Graph type=\"Histogram\" prevGraphType=\"Dot Plot\"><Axis name=\"B\" /></Graph>\r"
                                 " <Graph type=\"Histogram\" prevGraphType=\"Dot Plot\"><Axis name=\"C\" /></Graph>\r"
                                 " <GraphInformation type=\"Histogram\" prevGraphType=\"Dot Plot\"><Axis name=\"D\" />"
                                 "</GraphInformation>\r"
                                 "</Graph>\r";
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.version));
        auto element = ParseGraphXML(document);
        FGraphNode node(kGraphNode);
        FAnalysisReadContext context;
        // The version comes from the context given to the reader and not from the document, so one
        // text can serve four cases.
        context.version = c.version;
        node.StreamSelfFromXML(element.get(), context);
        std::vector<std::string> x;
        for (SInt32 i = 1; i <= node.CountGraphSpecs(); ++i) x.push_back(Str(node.GetGraphSpec(i)->GetXAxisName()));
        EXPECT_EQ(x, c.x);
    }
}

// ---- default graphs and multi-graph sets ----------------------------------------------------

TEST_F(GraphNodeTest, DefaultAxesAndTypeFollowTheSampleAndThePreferences)
{
    struct Case {
        std::vector<const char*> parameters;
        bool forwardOnX;
        SInt32 defaultType;
        // The rows show its use: 0 follows the preferred type, 1 asks for one parameter and 2 for
        // two. With a contour preference, kind 1 still gives a histogram, and with a histogram
        // preference, kind 2 gives pseudocolor.
        SInt32 kind;
        const char* x;
        const char* y;
        UInt32 type;
        UInt32 flags;
    } cases[] = {
        {{"FSC-A", "SSC-A", "FL1-H"}, false, kGraphTypeContour, 0, "SSC-A", "FSC-A", kGraphTypeContour, 0x20},
        {{"FL1-H", "FSC-A", "SSC-A"}, true, kGraphTypeContour, 0, "FSC-A", "SSC-A", kGraphTypeContour, 0x20},
        // No scatter: the first parameters, y before x.
        {{"FL1-H", "FL2-H", "FL3-H"}, true, kGraphTypeContour, 0, "FL2-H", "FL1-H", kGraphTypeContour, 0x20},
        // One parameter and the event number: a smoothed histogram of it.
        {{"FL1-H", "Event #"}, true, kGraphTypeContour, 0, "FL1-H", "", kGraphTypeHistogram, 2},
        {{"FL1-H"}, true, kGraphTypeContour, 0, "FL1-H", "", kGraphTypeHistogram, 2},
        {{"FSC-A", "SSC-A"}, true, kGraphTypeContour, 1, "FSC-A", "", kGraphTypeHistogram, 2},
        // A histogram preference where two parameters were asked for.
        {{"FSC-A", "SSC-A"}, true, kGraphTypeHistogram, 2, "FSC-A", "SSC-A", kGraphTypePseudocolor, 4},
        {{"FSC-A", "SSC-A"}, true, kGraphTypeHistogram, 0, "FSC-A", "", kGraphTypeHistogram, 0x20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.x) + " " + std::to_string(c.type));
        // The parameters differ from case to case, so the tree is built again, and sample must be
        // read after this call.
        Build(c.parameters);
        GenericPreferences& p = *workspace.WorkspacePreferences();
        p.SetPreferenceSource(GW_ForwardScatterOnXAxis)->GW_ForwardScatterOnXAxis = c.forwardOnX;
        p.SetPreferenceSource(GW_DefaultGraphType)->GW_DefaultGraphType = c.defaultType;
        p.SetPreferenceSource(GW_DefaultGraphFlags)->GW_DefaultGraphFlags = 0x20;
        p.SetPreferenceSource(GW_DefaultContourLevels)->GW_DefaultContourLevels = 0;
        GraphSpec spec;
        FGraphNode::SetDefaultGraphCharacteristics(sample, &spec);
        // The work is split in two. The first call leaves the type undefined and puts the
        // preferred one into the saved two-parameter settings. SetDefaultGraphType then settles
        // axes, type and flags, so it has to come second.
        EXPECT_EQ(spec.GetType(), UInt32(kGraphTypeUndefined));
        UInt32 savedType = 0, savedFlags = 0;
        spec.GetGraph2DSave(savedType, savedFlags);
        EXPECT_EQ(savedType, UInt32(c.defaultType));
        FGraphNode::SetDefaultGraphType(sample, &spec, c.kind);
        EXPECT_EQ(Str(spec.GetXAxisName()), c.x);
        EXPECT_EQ(Str(spec.GetYAxisName()), c.y);
        EXPECT_EQ(spec.GetType(), c.type);
        // The preferred flags 0x20 survive when the preferred type is used. Where another type has
        // to be chosen they are replaced: by 2 for the histogram of a lone parameter, by 4 for
        // pseudocolor.
        EXPECT_EQ(spec.GetFlags(), c.flags);
        // The preference for levels was set to 0, and the graph ends up with 20 instead of none.
        EXPECT_EQ(spec.GetLevels(), 20);
    }

    // A sample without parameters has nothing to show: a failed check.
    Build({});
    GraphSpec spec;
    const UInt32 type = spec.GetType();
    EXPECT_THROW(FGraphNode::SetDefaultGraphCharacteristics(sample, &spec), LException);
    // A null sample is accepted and changes nothing, while a sample without parameters throws. The
    // unchanged type covers both calls.
    FGraphNode::SetDefaultGraphCharacteristics(nullptr, &spec);
    EXPECT_EQ(spec.GetType(), type);
}

// Set 0 of the preferences: name, then pairs.
void DefineSet(GenericPreferences& prefs, const std::vector<const char*>& cells)
{
    SStringTable& sets = prefs.SetPreferenceSource(GW_GraphSetDefinition)->GW_GraphSetDefinition;
    // One row makes set 0 the only one, so index 1 is already past the end in the tests that use
    // this.
    sets.Initialize(1);
    SStringArray* row = sets[0];
    // Cell 0 is the set's name, cells 1 and 2 are x and y of the first graph, cells 3 and 4 those
    // of the second. An empty y cell stands for a graph of one parameter.
    for (size_t i = 0; i < cells.size(); ++i) *(*row)[SInt32(i)] = SString(cells[i]);
}

TEST_F(GraphNodeTest, AMultiGraphSetOpensItsPairsTiledAndSkipsMissingParameters)
{
    // Four pairs give three windows: FL9 with FL1-H is skipped because FL9 is missing, and it
    // leaves no gap in the row. FL1-H with an empty y becomes a histogram.
    DefineSet(*workspace.WorkspacePreferences(), {"Set", "FSC-A", "SSC-A", "FL9", "FL1-H", "FL1-H", "", "FL1-H", "FL2-H"});
    // The counter is shared through the application double, so the test compares it with its
    // earlier value and does not expect a fixed number.
    const float before = TheTaskApplicationDouble().usage[kMultiGraphSetUsageCounter];
    population->OpenMultiGraphSet(0);
    EXPECT_EQ(TheTaskApplicationDouble().usage[kMultiGraphSetUsageCounter], before + 1);
    ASSERT_EQ(population->CountWindows(), 3);
    std::vector<std::string> shown;
    std::vector<SInt16> lefts, tops;
    for (SInt32 i = 1; i <= 3; ++i) {
        LWindow* w = population->GetWindow(i);
        // The graph is looked up through its window, which also checks that windows and graphs
        // were kept in step while the set was opened.
        GraphSpec* spec = population->GetGraphSpec(w);
        shown.push_back(Str(spec->GetXAxisName()) + "/" + Str(spec->GetYAxisName()) + ":" +
                        std::to_string(spec->GetType()));
        EXPECT_TRUE(TheGraphWindowDouble().Find(w)->shown);
        lefts.push_back(TheGraphWindowDouble().GetGlobalBounds(w).left);
        tops.push_back(TheGraphWindowDouble().GetGlobalBounds(w).top);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"FSC-A/SSC-A:5524", "FL1-H/:5531", "FL1-H/FL2-H:5524"}));
    // TheGraphWindowDouble 336 wide on a screen 1600 wide: three in one row, centred.
    const SInt16 width = 256 + GraphWindowDouble::kMarginH;
    // With windows 336 wide, three take 1008 of 1600. The remaining 592 is halved, so the lefts
    // are 296, 632 and 968.
    const SInt16 x0 = SInt16((1600 - 3 * width) / 2);
    EXPECT_EQ(lefts, (std::vector<SInt16>{x0, SInt16(x0 + width), SInt16(x0 + 2 * width)}));
    // A window is 256 plus 66, or 322 high. On a screen 1024 high the top is (1024 - 322) / 2 +
    // 30, which is 381 for all three.
    const SInt16 height = 256 + GraphWindowDouble::kMarginV + GraphWindowDouble::kTitleBar;
    EXPECT_EQ(tops, (std::vector<SInt16>(3, SInt16((1024 - height) / 2 + 30))));

    // A set that does not exist opens nothing.
    population->OpenMultiGraphSet(1);
    // A negative index is refused like one past the end, and the three windows opened before stay
    // as they are.
    population->OpenMultiGraphSet(-1);
    EXPECT_EQ(population->CountWindows(), 3);
}

TEST_F(GraphNodeTest, TheGraphsOfALargeSetShrinkUntilTheRowsFit)
{
    // TheGraphWindowDouble are the graph and 80 wide, the graph and 66 high; the screen
    // is 1100 wide, so 3 fit in a row at 256, 4 at 192, 5 at 128, 7 at 64.
    struct Case {
        SInt16 screenHeight;
        SInt16 graphSize;
    } cases[] = {
        {2000, 256},  // 4 rows of 322
        {1100, 192},  // 4 rows of 322 do not fit; 3 rows of 258 do
        {800, 128},   // 3 rows of 258 do not fit; 3 rows of 194 do
        {300, 64},    // nothing fits; 64 is the least (7 to a row)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screenHeight);
        // Build resets the window double, so the screen size is set after it and not before.
        Build({"FSC-A", "SSC-A", "FL1-H", "FL2-H"});
        std::vector<const char*> cells = {"Twelve"};
        for (int i = 0; i < 12; ++i) {
            cells.push_back("FL1-H");
            cells.push_back("FL2-H");
        }
        DefineSet(*workspace.WorkspacePreferences(), cells);
        TheGraphWindowDouble().screen = {0, 0, c.screenHeight, 1100};
        population->OpenMultiGraphSet(0);
        ASSERT_EQ(population->CountWindows(), 12);
        const Rect first = population->GetGraphSpec(1)->GetGraphSizesInfo();
        // At height 800 three rows of 258 come to 774 and are still expected not to fit, so the
        // rows do not get the whole height of the screen.
        EXPECT_EQ(first.bottom, c.graphSize);
        EXPECT_EQ(first.right, c.graphSize);
        // Row by row.
        const SInt16 width = SInt16(c.graphSize + GraphWindowDouble::kMarginH);
        // Whole windows in a row: 1100 / 336 is 3, 1100 / 272 is 4, 1100 / 208 is 5 and 1100 / 144
        // is 7. With twelve windows a second row exists in each case, so perRow + 1 is a valid
        // index.
        const SInt32 perRow = 1100 / width;
        const Rect first1 = TheGraphWindowDouble().GetGlobalBounds(population->GetWindow(1));
        const Rect last1 = TheGraphWindowDouble().GetGlobalBounds(population->GetWindow(perRow));
        const Rect first2 = TheGraphWindowDouble().GetGlobalBounds(population->GetWindow(perRow + 1));
        // What the full row leaves over is split evenly. At 256 that is (1100 - 1008) / 2, or 46,
        // and at 192 it is (1100 - 1088) / 2, or 6.
        EXPECT_EQ(first1.left, (1100 - perRow * width) / 2);
        EXPECT_EQ(last1.left - first1.left, (perRow - 1) * width);
        EXPECT_EQ(last1.top, first1.top);
        // The second row starts at the same left edge as the first. At size 64 it holds five
        // windows against seven, and it is not centred on its own.
        EXPECT_EQ(first2.left, first1.left);
        EXPECT_EQ(first2.top - first1.top, c.graphSize + GraphWindowDouble::kMarginV + GraphWindowDouble::kTitleBar);
    }
}

}  // namespace
