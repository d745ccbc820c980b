// Gates made with their populations in a sample's tree: well gates of an
// index-sorted sample, list-value, background and region gates, and what a
// magnetic move tells the population.
#include "Platform/Framework/LException.h"
#include "Platform/Framework/LListener.h"
#include "Platform/Toolbox/MacMemory.h"
#include "Source/Data/FCSAndRelated/FFCSHeader.h"
#include "Source/Data/Gates/FBackgroundGate.h"
#include "Source/Data/Gates/FEventNumberGate.h"
#include "Source/Data/Gates/FListValueGate.h"
#include "Source/Data/Gates/FRegionGate.h"
#include "Source/Data/Gates/UGateNameService.h"
#include "Source/Data/HighLevelAppObjects/FErrMgr.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Tests/Source/Gates/GateComputeTestSupport.h"
#include "Tests/Support/DataServiceDoubles.h"

#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace gatecompute;

namespace {

std::string NameOf(FPopulationNode* node)
{
    SString name;
    node->GetName(name);
    return Str(name);
}

// Direct children only, in sibling order. A child that is not a population shows up as a null
// pointer instead of being skipped, so it still counts in the size.
std::vector<FPopulationNode*> Children(FAnalysisNode* node)
{
    std::vector<FPopulationNode*> out;
    for (FAnalysisNode* c = node->Child(); c; c = c->Next())
        out.push_back(dynamic_cast<FPopulationNode*>(c));
    return out;
}

// A sample of the given events in its own node; the node owns the sample.
struct Tree {
    GivenSample* sample = new GivenSample;
    std::unique_ptr<FSampleNode> root;
    FGateMgr* mgr = nullptr;

    // Builds the sample fully, with header, channels and row count, before the node and the gate
    // manager are made from it. Without locations no header is set, and the sample is not an
    // index-sorted one.
    explicit Tree(SInt32 events, const char* locations = nullptr)
    {
        if (locations) {
            auto* header = new FFCSHeader;
            header->SetKeywordValue(SString(kIndexSortLocations), SString(locations));
            sample->SetFCSHeader(header);
        }
        // Populations start with a graph of the sample's scatter parameters.
        const std::vector<UInt16> zeros(size_t(events), 0);
        gatekinds::AddChannels(*sample, "FSC", zeros);
        gatekinds::AddChannels(*sample, "SSC", zeros);
        // AddChannels fills only the parameters' arrays, so the row count has to be set
        // separately.
        sample->SetNRows(events);
        root = std::make_unique<FSampleNode>(sample, SString("S"), nullptr);
        sample->MakeGateMgr();
        mgr = sample->GetGateMgr();
        // The recorded notices are shared by all tests. Clearing them last means that a test sees
        // only what its own gate creation reports.
        TheNotificationDouble().Reset();
    }
};

// "name[first-last](children) ..." of the event-number gates below node.
std::string Wells(FAnalysisNode* node)
{
    std::string out;
    for (FPopulationNode* c : Children(node)) {
        auto* gate = dynamic_cast<FEventNumberGate*>(c->GetGate());
        if (!out.empty())
            out += " ";
        out += NameOf(c);
        // A question mark stands for a child without an event-number gate, or whose gate does not
        // point back to it. Its own children are then not listed.
        if (!gate || gate->GetPopulation() != c) {
            out += "?";
            continue;
        }
        // Preset to -1, so that bounds the gate failed to fill in would show up in the text.
        SInt32 first = -1, last = -1;
        gate->GetGateBounds(first, last);
        out += "[" + std::to_string(first) + "-" + std::to_string(last) + "]";
        if (c->Child())
            out += "(" + Wells(c) + ")";
    }
    return out;
}

// The texts in the order they were reported, so tests can check the order as well as the wording.
std::vector<std::string> Notices()
{
    std::vector<std::string> out;
    for (const RecordedNotice& n : TheNotificationDouble().notices)
        out.push_back(n.message);
    return out;
}

// Keeps the messages in the order of arrival, so a test can tell one message from two; the data
// that comes with them is dropped.
class Recorder : public LListener {
public:
    void ListenToMessage(MessageT message, void*) override { messages.push_back(message); }
    std::vector<MessageT> messages;
};

// A list-value gate "Inner" made under node while prefs are the application's.
FPopulationNode* InnerListGateUnder(FPopulationNode* node, GenericPreferences& prefs, TSArray<SInt32>& values,
                                    SStringArray& parms)
{
    // The preferences are read through a global pointer while the gate is made, so it is swapped
    // just for that call and then put back.
    GenericPreferences* const application = gPrefsMgr;
    gPrefsMgr = &prefs;
    SString childName("Inner");
    FPopulationNode* child = FListValueGate::CreateListValueGate(node, childName, values, parms);
    gPrefsMgr = application;
    return child;
}

}  // namespace

TEST(GatePopulationCreationTest, IndexedGatesPerWellAndPerRow)
{
    struct Case {
        // One entry for each event, as row and column counted from 0: "1,0" is row B, column 1,
        // hence B01. With three numbers the event comes first and counts from 1: "4,2,9" is event
        // 4, row C, column 10, and gives C10[3-3], since gate bounds count from 0.
        const char* locations;
        SInt32 events;
        bool byRow;
        std::string tree;
    } cases[] = {
        {"0,0;0,1;1,0", 3, false, "A01[0-0] A02[1-1] B01[2-2]"},
        {"0,0;0,1;1,0", 3, true, "Row A[0-1](A01[0-0] A02[1-1]) Row B[2-2](B01[2-2])"},
        // Three numbers give the event itself; column 10 is written out.
        {"4,2,9;2,0,8", 4, true, "Row A[1-1](A09[1-1]) Row C[3-3](C10[3-3])"},
        // Exactly 384 events are still index-sorted.
        {"0,0", 384, false, "A01[0-0]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locations);
        Tree t(c.events, c.locations);
        // The counter keeps running from case to case, so only its increase by one can be checked.
        const float before = TheTaskApplicationDouble().usage[56];
        FEventNumberGate::CreateIndexedGates(t.root.get(), c.byRow);
        EXPECT_EQ(Wells(t.root.get()), c.tree);
        EXPECT_TRUE(Notices().empty());
        EXPECT_EQ(TheTaskApplicationDouble().usage[56], before + 1);
        // Each population's gate is in its own bit and waits to be computed.
        for (FPopulationNode* n : Children(t.root.get())) {
            // The loop sees only the top level, which in the cases by row means the row
            // populations and not the wells below them.
            EXPECT_EQ(n->GetGate()->GetGateBit(), n->GetGateBit());
            EXPECT_FALSE(t.mgr->TestMemberValid(n->GetGateBit()));
            EXPECT_NE(n->GetGraphSpec(), nullptr);
        }
    }
}

TEST(GatePopulationCreationTest, IndexedGatesUnderAPopulationNode)
{
    // The same two wells as a plain sample would give, but asked for below a population.
    Tree t(2, "0,0;0,1");
    TSArray<SInt32> values;
    SStringArray names;
    SString parentName("Live");
    // Empty lists of values and names are accepted and still make a population.
    FPopulationNode* live = FListValueGate::CreateListValueGate(t.root.get(), parentName, values, names);
    ASSERT_NE(live, nullptr);
    // The wells hang under the given node, yet their bounds remain event numbers of the whole
    // sample, not positions within the population.
    FEventNumberGate::CreateIndexedGates(live, false);
    EXPECT_EQ(Wells(live), "A01[0-0] A02[1-1]");
}

TEST(GatePopulationCreationTest, IndexedGatesRefusalsAndNotices)
{
    struct Case {
        const char* locations;
        SInt32 events;
        std::string tree;
        std::vector<std::string> notices;
    } cases[] = {
        {"0,0", 385, "", {"Too many cells to create individual gates."}},
        {"0,0;0,0", 2, "A01[0-1]", {"Note: more than one cell was deposited into the following wells: A01."}},
        {"0,0;0,1;0,0", 3, "A01[0-0] A02[1-1]",
         {"More than one cell was deposited into the following wells, not in sequential order: A01.  "
          "Gates will only reflect the FIRST cell deposited."}},
        // A well with three cells in sequence is named twice; both notices.
        {"0,0;0,0;0,0;1,1;2,1,1", 5, "A01[0-2] B02[3-3]",
         {"More than one cell was deposited into the following wells, not in sequential order: B02.  "
          "Gates will only reflect the FIRST cell deposited.",
          "Note: more than one cell was deposited into the following wells: A01, A01."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locations);
        // Building the tree also clears the notices, so none are left over from the case before.
        Tree t(c.events, c.locations);
        FEventNumberGate::CreateIndexedGates(t.root.get(), false);
        EXPECT_EQ(Wells(t.root.get()), c.tree);
        EXPECT_EQ(Notices(), c.notices);
    }
}

TEST(GatePopulationCreationTest, IndexedGatesWantAPopulationNode)
{
    FAnalysisNode bare;
    // A plain analysis node and a null one are both refused with an exception, while the other
    // kinds of gate answer an unsuitable parent with null.
    EXPECT_THROW(FEventNumberGate::CreateIndexedGates(&bare, false), LException);
    EXPECT_THROW(FEventNumberGate::CreateIndexedGates(nullptr, true), LException);
}

TEST(GatePopulationCreationTest, ListValueGateAndItsSubsetGraph)
{
    Tree t(10);
    TSArray<SInt32> values;
    // Inserting at the current count appends, so the values stay in the unsorted order 3, 1, 2.
    for (SInt32 v : {3, 1, 2})
        values.InsertItem(values.GetCount(), v);
    SStringArray parms;
    *parms[0] = SString("Plate");
    SString name("Plate=A");
    FPopulationNode* node = FListValueGate::CreateListValueGate(t.root.get(), name, values, parms);
    ASSERT_NE(node, nullptr);
    // The new population has been put into the tree as the only child; the returned pointer refers
    // to that same node.
    EXPECT_EQ(Children(t.root.get()), std::vector<FPopulationNode*>{node});
    EXPECT_EQ(NameOf(node), "Plate=A");
    auto* gate = dynamic_cast<FListValueGate*>(node->GetGate());
    ASSERT_NE(gate, nullptr);
    EXPECT_EQ(gate->GetPopulation(), node);
    // Receives a pointer to the gate's own array, not a copy. That is what makes the check after
    // the caller's array is changed meaningful.
    TSArray<SInt32>* kept = nullptr;
    gate->GetListValues(kept);
    ASSERT_EQ(kept->GetCount(), 3);
    EXPECT_EQ((*kept)[0], 3);
    EXPECT_EQ((*kept)[2], 2);
    // The gate has its own copy of the values.
    values[0] = 99;
    EXPECT_EQ((*kept)[0], 3);
    SStringArray names;
    gate->GetParmNames(names);
    ASSERT_EQ(names.GetCount(), 1);
    EXPECT_EQ(Str(*names[0]), "Plate");

    // A subset of a population starts from the population's graph; with
    // subsets keeping their parent's type it shows the same histogram.
    node->GetGraphSpec()->SetXAxisName(SString("FSC"));
    // The parent's graph has to be set up before the subset is made, since the subset takes its
    // start from it.
    node->GetGraphSpec()->SetType(kGraphTypeHistogram);
    GenericPreferences prefs;
    // The setting is written into a preferences object of this test, so the application's own
    // preferences stay untouched.
    prefs.SetPreferenceSource(GW_SubsetsGraphType)->GW_SubsetsGraphType = 1;
    FPopulationNode* child = InnerListGateUnder(node, prefs, values, parms);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->Parent(), node);
    EXPECT_EQ(Str(child->GetGraphSpec()->GetXAxisName()), "FSC");
    EXPECT_EQ(child->GetGraphSpec()->GetType(), UInt32(kGraphTypeHistogram));
    // A subset is a gate of its own and needs a bit different from its parent's, or the two
    // memberships would overwrite each other.
    EXPECT_NE(child->GetGateBit(), node->GetGateBit());
}

// A two-parameter subset of a histogram whose sample has no other
// parameter it may show (time is never offered) takes the graph node's
// default axes instead of keeping an empty Y axis.
TEST(GatePopulationCreationTest, ASubsetWithoutAFreeParameterTakesTheDefaultAxes)
{
    // Built by hand because Tree adds FSC and SSC, either of which would be a free parameter for
    // the Y axis and keep this case from arising.
    auto* sample = new GivenSample;
    const std::vector<UInt16> zeros(10, 0);
    gatekinds::AddChannels(*sample, "FL1", zeros);
    gatekinds::AddChannels(*sample, "Time", zeros);
    sample->SetNRows(10);
    // The node takes over the sample, as in Tree, so there is no delete here.
    auto root = std::make_unique<FSampleNode>(sample, SString("S"), nullptr);
    sample->MakeGateMgr();
    TSArray<SInt32> values;
    values.InsertItem(0, SInt32(1));
    SStringArray parms;
    *parms[0] = SString("Plate");
    SString name("Outer");
    FPopulationNode* node = FListValueGate::CreateListValueGate(root.get(), name, values, parms);
    ASSERT_NE(node, nullptr);
    // The parent shows FL1 alone. With FL1 in use and Time not on offer, nothing remains for a
    // second axis.
    node->GetGraphSpec()->SetXAxisName(SString("FL1"));
    node->GetGraphSpec()->SetType(kGraphTypeHistogram);
    GenericPreferences prefs;
    prefs.SetPreferenceSource(GW_SubsetsGraphType)->GW_SubsetsGraphType = 2;
    // A dot plot needs two axes, which the parent's histogram cannot supply.
    prefs.SetPreferenceSource(GW_DefaultGraphType)->GW_DefaultGraphType = kGraphTypeDotPlot;
    FPopulationNode* child = InnerListGateUnder(node, prefs, values, parms);
    ASSERT_NE(child, nullptr);
    // The default axes replace both, so the parent's X parameter ends up on the Y axis. Time can
    // appear here because the default axes are not subject to the rule that keeps it from being
    // offered.
    EXPECT_EQ(Str(child->GetGraphSpec()->GetXAxisName()), "Time");
    EXPECT_EQ(Str(child->GetGraphSpec()->GetYAxisName()), "FL1");
}

TEST(GatePopulationCreationTest, NothingIsMadeWithoutASample)
{
    FAnalysisNode bare;
    FPopulationNode loose(SString("Loose"));
    // A plain node, a population outside any sample's tree, and no node at all. The casts give the
    // list a single element type, without which it would not compile.
    for (FAnalysisNode* parent : {static_cast<FAnalysisNode*>(&bare), static_cast<FAnalysisNode*>(&loose),
                                  static_cast<FAnalysisNode*>(nullptr)}) {
        TSArray<SInt32> values;
        SStringArray names;
        SString name("G");
        float thresholds[1] = {1};
        unsigned char positive[1] = {1};
        UInt8 cells[2] = {1, 2};
        // Creation without a sample answers with null and does not throw, so callers have to test
        // the result.
        EXPECT_EQ(FListValueGate::CreateListValueGate(parent, name, values, names), nullptr);
        EXPECT_EQ(FBackgroundGate::CreateNewBackgroundGate(name, parent, names, thresholds, positive),
                  nullptr);
        EXPECT_EQ(FRegionGate::CreateRegionGate(parent, name, cells, 1, names), nullptr);
    }
    // A refusal must not leave a half-made population behind under the parent.
    EXPECT_EQ(loose.Child(), nullptr);
}

TEST(GatePopulationCreationTest, BackgroundGatesSingleAndDouble)
{
    Tree t(10);
    // Writes a gate as its name and one condition for each parameter, with > for the positive side
    // and < for the other. A question mark means the wrong kind of gate or one that does not point
    // back to its population.
    auto Describe = [](FPopulationNode* node) {
        auto* gate = dynamic_cast<FBackgroundGate*>(node->GetGate());
        if (!gate || gate->GetPopulation() != node)
            return std::string("?");
        SStringArray* names = nullptr;
        float* thresholds = nullptr;
        unsigned char* positive = nullptr;
        // The three results are parallel arrays, and the count of the names is the length of all
        // of them.
        gate->GetComputeInfo(names, thresholds, positive);
        std::string out = NameOf(node) + ":";
        for (SInt32 i = 0; i < names->GetCount(); ++i)
            out += " " + Str(*(*names)[i]) + (positive[i] ? ">" : "<") + std::to_string(int(thresholds[i]));
        return out;
    };

    SString quadName("Q2");
    // Each parameter comes with its threshold and side: 1 asks for FL1 above 100, 0 for FL2 below
    // 250.
    FPopulationNode* quad = FBackgroundGate::CreateNewDoubleBackgroundGate(
        quadName, t.root.get(), SString("FL1"), 100, 1, SString("FL2"), 250, 0);
    ASSERT_NE(quad, nullptr);
    EXPECT_EQ(Describe(quad), "Q2: FL1>100 FL2<250");

    // A prefix that is not empty makes the name without asking: "CD4 " and FL3 on the positive
    // side give "CD4 FL3+", while "X" and the other side give "XFL3-". With an empty prefix the
    // person is asked, and the parameter with its sign is the proposal.
    struct Case {
        const char* prefix;
        unsigned char positive;
        std::vector<std::optional<std::string>> typed;  // the person's answers to the name dialog (nullopt: cancel)
        bool made;
        std::string gate;
        std::string proposed;  // the dialog's default; empty when not asked
    } cases[] = {
        {"CD4 ", 1, {}, true, "CD4 FL3+: FL3>40", ""},
        {"X", 0, {}, true, "XFL3-: FL3<40", ""},
        {"", 1, {"Mine"}, true, "Mine: FL3>40", "FL3+"},
        {"", 0, {std::nullopt}, false, "", "FL3-"},  // cancelled
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        Tree s(10);
        NameQuestionDouble& dialog = TheNameQuestionDouble();
        // The dialog double is shared between tests and cases, so earlier answers and proposals
        // have to go first.
        dialog.Reset();
        dialog.names.PushAll(c.typed);
        SString prefix(c.prefix);
        // The result is true only if a gate was made; a cancelled dialog gives false and leaves
        // the tree as it was.
        EXPECT_EQ(FBackgroundGate::CreateNewSingleBackgroundGate(s.root.get(), SString("FL3"), 40,
                                                                 c.positive, prefix),
                  c.made);
        const auto made = Children(s.root.get());
        // Stops the test on a wrong count, because made[0] is used below.
        ASSERT_EQ(made.size(), c.made ? 1u : 0u);
        if (c.made) {
            EXPECT_EQ(Describe(made[0]), c.gate);
        }
        // Compares the whole list, so being asked twice, or asked although a prefix was given,
        // fails too.
        EXPECT_EQ(dialog.proposals, c.proposed.empty() ? std::vector<std::string>{}
                                                       : std::vector<std::string>{c.proposed});
    }
}

TEST(GatePopulationCreationTest, WithNobodyToNameItABackgroundGateIsNotMade)
{
    // No dialog and not even the tree's naming question: as if cancelled.
    ScopedService<GateNameService> noNaming(nullptr);
    Tree s(10);
    NameQuestionDouble& question = TheNameQuestionDouble();
    question.Reset();
    // The empty prefix matters: with any other the name would be put together without a question,
    // and the gate would be made.
    SString prefix;
    EXPECT_FALSE(FBackgroundGate::CreateNewSingleBackgroundGate(s.root.get(), SString("FL3"), 40, 1, prefix));
    EXPECT_TRUE(Children(s.root.get()).empty());
    // The naming service is replaced by nothing for the length of this test, so not even the
    // double may have been asked.
    EXPECT_TRUE(question.proposals.empty());
}

TEST(GatePopulationCreationTest, RegionGateGetsItsPopulationAndComputes)
{
    StPool pool(false);
    GateFixture f;
    // Channel values on a range of 256 are their own 8-bit cells.
    f.Events({3, 3, 4, 200}, {200, 201, 200, 3}, 256);
    FSampleNode root(f.sample.get(), SString("S"), nullptr);
    f.sample->AddNodeReference();  // the fixture owns the sample
    SStringArray names;
    *names[0] = SString("X");
    *names[1] = SString("Y");
    // The bytes stand for the cells (3, 200) and (200, 3). Events 0 and 3 lie in them; event 1 at
    // (3, 201) and event 2 at (4, 200) are off by one channel and must stay out, which makes the
    // count 2.
    UInt8 cells[] = {3, 200, 200, 3};
    SString name("Diff");
    // Returns the gate and not the population, so the test finds the population among the root's
    // children.
    FRegionGate* gate = FRegionGate::CreateRegionGate(&root, name, cells, 2, names);
    ASSERT_NE(gate, nullptr);
    const auto made = Children(&root);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(NameOf(made[0]), "Diff");
    EXPECT_EQ(made[0]->GetGate(), gate);
    EXPECT_EQ(gate->GetPopulation(), made[0]);
    // Membership has to be computed before it can be counted or tested; creating the gate does not
    // do it.
    ASSERT_TRUE(f.mgr->ComputeGateByIndex(gate->GetGateBit(), -1));
    EXPECT_EQ(f.CountOf(gate->GetGateBit()), 2);
    EXPECT_TRUE(f.Member(0, gate->GetGateBit()));
    EXPECT_TRUE(f.Member(3, gate->GetGateBit()));
    root.InvalidateData(false);
    made[0]->InvalidateData(false);
    // After the data are invalidated the earlier result no longer counts as valid, so the gate
    // would have to be computed again.
    EXPECT_FALSE(f.mgr->TestMemberValid(gate->GetGateBit()));
    // Done while the node still exists. Locals are destroyed in reverse order of declaration, so
    // root goes first, and the fixture with the sample goes after it.
    f.sample->ClearNode();
}

TEST(GatePopulationCreationTest, AMovedMagneticGateTellsItsPopulation)
{
    StPool pool(false);
    // All 200 events sit at (66, 66), away from the middle of the outline at (60, 60), so the
    // magnetic gate has something to move towards.
    std::vector<UInt16> xs(200, 66), ys(200, 66);
    GateFixture f;
    f.Events(xs, ys, 256);
    FPopulationNode population(SString("M"));
    Recorder listener;
    population.AddListener(&listener);
    FPolygonGate* gate = f.Gate(Outline(kObPolygonType, {{50, 50}, {50, 70}, {70, 70}, {70, 50}}));
    gate->SetMagnetic(true);
    gate->SetPopulation(&population);
    f.mgr->MoveMagneticGate(gate);
    // Comparing the whole list demands exactly one message for the move, not merely at least one.
    EXPECT_EQ(listener.messages, std::vector<MessageT>{kPopulationGateMovedMessage});

    // Short of memory for the histogram: notice 80, the gate stays put.
    listener.messages.clear();
    TheNotificationDouble().Reset();
    // Leaves 1024 bytes above what is in use now, so small requests still succeed but the
    // histogram does not fit.
    SetAllocationLimitForTesting(PlatformAllocatedBytes() + 1024);
    f.mgr->MoveMagneticGate(gate);
    // Lifted at once, so the checks below can allocate again.
    SetAllocationLimitForTesting(-1);
    // Preset to 99, so that a call which wrote nothing could not pass for an offset of 0.
    SInt16 h = 99, v = 99;
    gate->GetPolygon()->GetRawComputationalOffset(h, v);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(v, 0);
    EXPECT_TRUE(listener.messages.empty());
    ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so just the beginning of
    // the text is compared.
    EXPECT_EQ(TheNotificationDouble().notices[0].message.rfind("Qyntel does not have enough memory", 0), 0u);
    // The population was declared after the fixture and is destroyed before it, so the gate must
    // let go of the pointer first.
    gate->SetPopulation(nullptr);
}

TEST(GatePopulationCreationTest, AMagneticGateOfTheSampleNodeItselfIsRefused)
{
    StPool pool(false);
    std::vector<UInt16> xs(20, 66), ys(20, 66);
    // The refusal has to hold for a two-parameter polygon as well as for a range on one parameter.
    // Each round gets its own fixture and node.
    for (bool range : {false, true}) {
        SCOPED_TRACE(range);
        GateFixture f;
        f.Events(xs, ys, 256);
        FSampleNode root(f.sample.get(), SString("S"), nullptr);
        f.sample->AddNodeReference();
        FPolygonGate* gate = range ? f.Gate(Outline(kObRangeType, {{0, 50}, {0, 70}}))
                                   : f.Gate(Outline(kObPolygonType, {{50, 50}, {50, 70}, {70, 70}, {70, 50}}));
        gate->SetMagnetic(true);
        // The population that belongs to the sample node itself, not one created below it.
        gate->SetPopulation(root.RootPopulation());
        try {
            f.mgr->MoveMagneticGate(gate);
            // Records the failure without leaving the test, so the clean-up at the end of the loop
            // still runs.
            ADD_FAILURE() << "no internal error";
        } catch (const LException& e) {
            // The exception type alone could stem from another error, so the code is compared too.
            EXPECT_EQ(e.GetErrorCode(), kAssertionFailedException);
        }
        SInt16 h = 99, v = 99;
        gate->GetPolygon()->GetRawComputationalOffset(h, v);
        // The offset is still 0, so the refusal came without the gate having been moved.
        EXPECT_EQ(h, 0);
        // Root is destroyed at the end of each round, before the fixture and its gate, so the gate
        // must not keep a pointer to the root's population.
        gate->SetPopulation(nullptr);
        f.sample->ClearNode();
    }
}
