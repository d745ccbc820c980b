// Population nodes over a sample with known events: full masks, counts and
// frequencies computed through the gates, copies that count on their master,
// invalidation, the not-gate, and the saved forms.
#include "Platform/Framework/LListener.h"
#include "SClass/Strings/SStringArray.h"
#include "Source/Data/Gates/FBooleanGate.h"
#include "Source/Data/Gates/FEventNumberGate.h"
#include "Source/Data/Gates/FGateOwner.h"
#include "Source/Data/Gates/FPolygonGate.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Gates/GateMaskManager.h"
#include "Source/Data/Gates/GatePopulationAccess.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Tests/Source/Gates/GateKindsTestSupport.h"
#include "Tests/Source/Sample/SampleGateSupport.h"
#include "Tests/Source/Workspace/Nodes/StatNodeTestSample.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using gatekinds::BE32;
using gatekinds::Bytes;
using gatekinds::Cat;
using gatekinds::Contents;
using gatekinds::HandleOf;
using gatekinds::MemoryStream;

constexpr SInt32 kEvents = 100;

// A sample whose events are in memory without a file behind them.
class PopulationNodeSample : public FSample {
public:
    explicit PopulationNodeSample(FWorkspace* workspace) : FSample(workspace) {}
    bool DataLoaded() const override { return true; }
    SInt16 Reload(bool) override { return 0; }
};

// Remembers the messages it hears.
class PopulationProbe : public LListener {
public:
    void ListenToMessage(MessageT message, void*) override { heard.push_back(message); }
    std::vector<MessageT> heard;
};

std::set<SInt16> BitsOf(SInt32 mask, FGateMgr* gates)
{
    std::set<SInt16> bits;
    for (SInt16 b = 0; b < gates->GetMaskSize() * 8; ++b)
        if (GMM_TestBit(mask, b)) bits.insert(b);
    return bits;
}

// S (100 events): A = events 0..59 (B = 20..99 below it), C = 50..69.
class PopulationNodeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallServiceDoubles();
        sample = new PopulationNodeSample(&workspace);
        gates = sampletest::LoadEventsAndGates(*sample, kEvents);
        root = new FSampleNode(sample, SString("S"), &workspace);
        a = Add(root, "A", 0, 59);
        b = Add(a, "B", 20, 99);
        c = Add(root, "C", 50, 69);
    }
    void TearDown() override { root->Delete(); }

    FPopulationNode* Add(FAnalysisNode* parent, const char* name, SInt32 first, SInt32 last)
    {
        return stattree::AddEventPopulation(root, gates, parent, name, first, last);
    }
    std::set<SInt16> FullBits(FPopulationNode* node)
    {
        StGetFullMask mask(node);
        return BitsOf(mask, gates);
    }

    FWorkspace workspace;
    PopulationNodeSample* sample = nullptr;
    FGateMgr* gates = nullptr;
    FSampleNode* root = nullptr;
    FPopulationNode* a = nullptr;
    FPopulationNode* b = nullptr;
    FPopulationNode* c = nullptr;
};

TEST_F(PopulationNodeTest, FullMasksHoldTheOwnAndAncestorBitsAndCountsComeFromTheGates)
{
    EXPECT_TRUE(FullBits(root).empty());  // all events
    EXPECT_EQ(FullBits(a), (std::set<SInt16>{a->GetMaskBit()}));
    EXPECT_EQ(FullBits(b), (std::set<SInt16>{a->GetMaskBit(), b->GetMaskBit()}));

    // Nothing counts before the gates are computed, asked to or not.
    for (bool compute : {false, true}) {
        EXPECT_EQ(b->Count(compute), kCountNotCounted);
        EXPECT_FLOAT_EQ(b->Frequency(compute), -1.0f);
    }
    EXPECT_FALSE(gates->TestMemberValid(b->GetMaskBit()));

    // Computing B counts every population on its path, not its uncle.
    ASSERT_TRUE(b->ComputePopulationGates());
    struct Case {
        FPopulationNode* node;
        SInt32 count;
        float frequency;
    };
    for (const Case& k : {Case{root, 100, 1.0f}, Case{a, 60, 0.6f}, Case{b, 40, 0.4f}, Case{c, -1, -1.0f}}) {
        EXPECT_EQ(k.node->Count(false), k.count);
        EXPECT_FLOAT_EQ(k.node->Frequency(false), k.frequency);
    }
    ASSERT_TRUE(c->ComputePopulationGates());
    EXPECT_EQ(c->Count(false), 20);

    // The gates reach the populations through the nodes themselves.
    IGatePopulationAccess& access = GatePopulationAccess::Get();
    EXPECT_EQ(access.FindByPath(root, SString("A/B"), false), b);
    EXPECT_EQ(access.ParentPopulation(b), a);
    EXPECT_EQ(access.Count(b, false), 40);
    EXPECT_EQ(access.ParentSample(b), sample);
    EXPECT_EQ(access.FindByPath(nullptr, SString("A"), false), nullptr);
}

TEST_F(PopulationNodeTest, WithThePopulationSlotEmptiedTheNodesStillCountThemselves)
{
    // A stand-in put back over an empty slot leaves the headless default,
    // which knows no node: the nodes must not defer to it.
    ScopedService<GatePopulationAccess> emptied(nullptr);
    EXPECT_EQ(GatePopulationAccess::Get().Count(b, true), -1);
    ASSERT_TRUE(b->ComputePopulationGates());
    EXPECT_EQ(b->Count(false), 40);
    EXPECT_EQ(a->Count(false), 60);
    EXPECT_EQ(FullBits(b), (std::set<SInt16>{a->GetMaskBit(), b->GetMaskBit()}));
}

TEST_F(PopulationNodeTest, ACopyAnswersAndCountsOnItsMaster)
{
    std::unique_ptr<FPopulationNode> copy(static_cast<FPopulationNode*>(a->CopyNode()));
    copy->SetAlias(a);
    EXPECT_EQ(copy->GetMaskBit(), a->GetMaskBit());
    EXPECT_EQ(copy->Count(false), kCountNotCounted);
    ASSERT_TRUE(copy->ComputePopulationGates());
    EXPECT_EQ(a->Count(false), 60);
    EXPECT_EQ(copy->Count(false), 60);
    EXPECT_EQ(FullBits(copy.get()), (std::set<SInt16>{a->GetMaskBit()}));
    copy.reset();
    // The copy took no gate with it.
    EXPECT_NE(gates->GetGate(a->GetMaskBit()), nullptr);
}

TEST_F(PopulationNodeTest, InvalidationForgetsACountAndTellsListenersOnlyWhenThereWasOne)
{
    PopulationProbe probe;
    b->AddListener(&probe);
    b->InvalidateData(false);  // not counted yet: nothing to re-plot
    EXPECT_TRUE(probe.heard.empty());

    ASSERT_TRUE(b->ComputePopulationGates());
    ASSERT_TRUE(b->ComputeNotGate());
    const SInt16 notBit = b->GetNotMaskBit();
    ASSERT_GT(notBit, 0);
    b->InvalidateData(false);
    EXPECT_EQ(probe.heard, (std::vector<MessageT>{kNodeDataInvalidatedMessage}));
    EXPECT_EQ(b->Count(false), kCountNotCounted);
    EXPECT_FALSE(gates->TestMemberValid(b->GetMaskBit()));
    EXPECT_EQ(b->GetNotMaskBit(), -1);
    EXPECT_EQ(a->Count(false), 60);  // the parent keeps its count

    // Recomputing brings the same count back.
    ASSERT_TRUE(b->ComputePopulationGates());
    EXPECT_EQ(b->Count(false), 40);
    b->RemoveListener(&probe);
}

TEST_F(PopulationNodeTest, TheNotGateHoldsTheEventsOutsideThePopulation)
{
    ASSERT_TRUE(b->ComputeNotGate());
    const SInt32 notMask = b->GetNotMask();
    EXPECT_EQ(gates->Count(notMask), kEvents - 40);
    for (SInt32 e : {0, 19, 20, 59, 60, 99})
        EXPECT_EQ(gates->Test(e, notMask), e < 20 || e > 59) << e;
    GMM_ReleaseMask(notMask);
}

TEST_F(PopulationNodeTest, TheMasterPopulationDeletesItsGate)
{
    const SInt16 bit = c->GetMaskBit();
    ASSERT_NE(gates->GetGate(bit), nullptr);
    c->Delete();
    EXPECT_EQ(gates->GetGate(bit), nullptr);
    EXPECT_EQ(gates->ReserveGateBit(), bit);  // the bit is free again
}

TEST_F(PopulationNodeTest, FrequencyOfASampleWithoutEventsIsZero)
{
    ASSERT_TRUE(a->ComputePopulationGates());
    sample->SetNRows(0);
    EXPECT_EQ(a->Count(false), 60);
    EXPECT_FLOAT_EQ(a->Frequency(false), 0.0f);
    // Without a sample nothing is counted.
    FPopulationNode loose(SString("Loose"));
    EXPECT_EQ(loose.Count(true), kCountNotCounted);
    EXPECT_FLOAT_EQ(loose.Frequency(true), -1.0f);
}

// ---- saved forms ----

// The outline record of a population named "Lymph" (newest form), then the
// count and an empty gate record.
// The graph node's part of a node that keeps its one default
// specification: the count, then the specification in full.
Bytes DefaultGraphPart()
{
    SStringArray dictionary;
    MemoryStream s;
    s.SetGSCompression(&dictionary);
    GraphSpec spec;
    spec.SetGraphSpec(SString(), SString(), kGraphTypeUndefined, kGraphFlagHighResolution, 20);
    s << SInt32(1);
    spec.CompressToStream(s);
    return Contents(s);
}

Bytes LymphRecord(SInt32 count)
{
    return Cat({BE32(3), BE32(0), {5, 'L', 'y', 'm', 'p', 'h'}, {0}, BE32(0), DefaultGraphPart(),
                BE32(UInt32(count)), BE32(0)});
}

TEST(PopulationNodeRecordTest, TheRecordCarriesTheCountAndReadsBackWithItsOldColourFields)
{
    FPopulationNode lymph(SString("Lymph"));
    SStringArray written;
    MemoryStream out;
    out.SetGSCompression(&written);
    lymph.WriteSelf(out);
    EXPECT_EQ(Contents(out), LymphRecord(-1));

    struct Case {
        SInt32 version;
        Bytes bytes;
    };
    const Bytes outline = {0, 0, 0, 3, 0, 0, 0, 0, 5, 'L', 'y', 'm', 'p', 'h', 0};
    const Case cases[] = {
        {-1, LymphRecord(42)},
        {120, LymphRecord(42)},
        // Version 119: two words after the annotation, no graph
        // specification, and the colour and a word before the count.
        {119, Cat({outline, BE32(0), BE32(0), BE32(0), BE32(0), Bytes(10, 0xEE), BE32(42), BE32(0)})},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.version);
        SStringArray readSpecs, againSpecs;
        MemoryStream in(HandleOf(k.bytes));
        in.SetVersion(k.version);
        in.SetGSCompression(&readSpecs);
        FPopulationNode read(in, kPopulationNodeType, nullptr, nullptr, FAnalysisReadContext());
        EXPECT_EQ(in.GetMarker(), in.GetLength());
        EXPECT_EQ(read.Count(false), kCountNotCounted);  // no sample: nothing answered
        EXPECT_EQ(read.GetMaskBit(), 0);
        SString name;
        read.GetName(name);
        EXPECT_EQ(Str(name), "Lymph");
        MemoryStream again;
        again.SetGSCompression(&againSpecs);
        read.WriteSelf(again);
        EXPECT_EQ(Contents(again), LymphRecord(42));
    }
}

TEST_F(PopulationNodeTest, AGateReadWithTheRecordJoinsTheSampleBeingRead)
{
    ASSERT_TRUE(b->ComputePopulationGates());
    SStringArray specs;
    MemoryStream out;
    out.SetGSCompression(&specs);
    b->WriteSelf(out);
    const Bytes record = Contents(out);
    MemoryStream gateOnly;
    gates->GetGate(b->GetMaskBit())->WriteSelf(gateOnly);
    // Outline, graph part, count 40, then the gate's own record.
    const Bytes head = Cat({BE32(3), BE32(0), {1, 'B'}, {0}, BE32(0), DefaultGraphPart(), BE32(40)});
    ASSERT_EQ(record, Cat({head, Contents(gateOnly)}));

    for (FSample* current : {static_cast<FSample*>(sample), static_cast<FSample*>(nullptr)}) {
        SCOPED_TRACE(current != nullptr);
        FAnalysisReadContext context;
        context.sample = current;
        SStringArray readSpecs;
        MemoryStream in(HandleOf(record));
        in.SetVersion(125);
        in.SetGSCompression(&readSpecs);
        auto* read = new FPopulationNode(in, kPopulationNodeType, &workspace, nullptr, context);
        EXPECT_EQ(in.GetMarker(), in.GetLength());
        if (current == nullptr) {
            // No manager to adopt it: the gate is dropped.
            EXPECT_EQ(read->GetReadGate(), nullptr);
            EXPECT_EQ(read->GetMaskBit(), 0);
            delete read;
            continue;
        }
        FGate* gate = read->GetReadGate();
        ASSERT_NE(gate, nullptr);
        EXPECT_NE(read->GetMaskBit(), b->GetMaskBit());
        EXPECT_EQ(gates->GetGate(read->GetMaskBit()), gate);
        EXPECT_EQ(gate->GetPopulation(), read);
        root->AddPopulationNode(read, a);  // as "B-1" next to B
        // The saved count stands only while the events are not loaded;
        // they are, so it is counted again from them.
        EXPECT_TRUE(read->CountIsStored());
        EXPECT_EQ(read->Count(true), 40);
        EXPECT_FALSE(read->CountIsStored());
        read->Delete();
    }
}

TEST_F(PopulationNodeTest, TheElementCarriesTheCountAndTheGate)
{
    std::unique_ptr<SXMLElement> uncounted(c->StreamToXML(nullptr));
    SString text;
    uncounted->StreamTo(text);
    const std::string plain = Str(text);
    EXPECT_EQ(plain.find("count="), std::string::npos) << plain;
    EXPECT_NE(plain.find("<EventNumberGate"), std::string::npos) << plain;

    ASSERT_TRUE(c->ComputePopulationGates());
    std::unique_ptr<SXMLElement> element(c->StreamToXML(nullptr));
    text.Clear();
    element->StreamTo(text);
    const std::string counted = Str(text);
    // A childless population says it has no twist-down (a population has
    // one by default); the graph part comes before the gate.
    EXPECT_EQ(counted.rfind("<Population hasTwistDown=\"0\" nodeName=\"C\" count=\"20\">\r <GraphInformation", 0), 0u)
        << counted;
    EXPECT_NE(counted.find(" </GraphInformation>\r <EventNumberGate"), std::string::npos) << counted;

    // Read back from the text, as a document is.
    SXMLElement parsed;
    ASSERT_TRUE(parsed.StreamFrom(text));
    FAnalysisReadContext context;
    context.sample = sample;
    std::unique_ptr<FAnalysisNode> read(FAnalysisNode::StreamFromXML(&parsed, &workspace, context));
    auto* population = dynamic_cast<FPopulationNode*>(read.get());
    ASSERT_NE(population, nullptr);
    ASSERT_NE(population->GetReadGate(), nullptr);
    EXPECT_EQ(gates->GetGate(population->GetMaskBit()), population->GetReadGate());
    // Detached from any sample the node answers no count and frees no gate.
    EXPECT_EQ(population->Count(false), kCountNotCounted);
    gates->DeleteGate(population->GetMaskBit());
}

}  // namespace

namespace {

TEST_F(PopulationNodeTest, StatisticValuesOfThePopulationsOwnKinds)
{
    FPopulationNode* empty = Add(root, "Z", 60, 10);  // no event
    FPopulationNode* under = Add(empty, "Y", 0, 99);
    SString out("stale");
    // Uncounted: no answer unless computing is allowed.
    EXPECT_FALSE(b->GetStatValue(kStat_Count, SString(), out, 0, false, false));
    EXPECT_TRUE(out.IsEmpty());

    struct Case {
        FPopulationNode* node;
        EStatType kind;
        const char* parameter;
        const char* text;
    };
    const Case cases[] = {
        {b, kStat_Count, "", "40"},
        {b, kStat_FreqOfTotal, "", "40"},
        {b, kStat_FreqOfParent, "", "66.7"},
        {b, kStat_FreqOfGrandparent, "", "40"},
        {b, kStat_FreqOf, "a:", "66.7"},      // by ancestor name, the colon ignored
        {b, kStat_FreqOf, "Nobody", ""},      // no such ancestor
        {a, kStat_FreqOfParent, "", "60"},    // the sample stands for all events
        {a, kStat_FreqOfGrandparent, "", ""}, // nothing above the sample
        {under, kStat_FreqOfParent, "", "\xA5"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.parameter) + " " + std::to_string(int(k.kind)));
        out.Assign("stale");
        EXPECT_TRUE(k.node->GetStatValue(k.kind, SString(k.parameter), out, 0, false, true));
        EXPECT_EQ(Str(out), k.text);
    }
    // By name.
    EXPECT_TRUE(b->GetStatValue(SString("Freq. of Parent"), SString(), out, false, false));
    EXPECT_EQ(Str(out), "66.7");
    // A locked node answers nothing.
    StNodeLocker lock(b);
    EXPECT_FALSE(b->GetStatValue(kStat_Count, SString(), out, 0, false, true));
    EXPECT_TRUE(out.IsEmpty());
}

}  // namespace

namespace {

TEST_F(PopulationNodeTest, ABooleanGateListensToItsOperandsAndWarnsOnceAboutAMissingOne)
{
    FBooleanGate* gate = gates->MakeBooleanGate();
    SStringArray paths;
    paths.InsertItemAt(0, SString("A/B"));
    paths.InsertItemAt(1, SString("Missing"));
    gate->SetPaths(paths);
    gate->SetSpecification(SString("G0 | G1"));
    FPopulationNode* both = root->CreatePopulationNode(SString("Both"), c, gate->GetGateBit());
    root->AddPopulationNode(both, c);
    gate->SetPopulation(both);
    TheNotificationDouble().Reset();

    both->AssignNodeListeners(false);
    EXPECT_TRUE(b->HasListener(both));
    EXPECT_TRUE(TheNotificationDouble().notices.empty());
    for (int i = 0; i < 2; ++i) both->AssignNodeListeners(true);
    ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
    EXPECT_NE(TheNotificationDouble().notices[0].message.find("\"S/C/Both\""), std::string::npos)
        << TheNotificationDouble().notices[0].message;

    // B's invalidation reaches the Boolean population.
    ASSERT_TRUE(b->ComputePopulationGates());
    ASSERT_TRUE(both->ComputePopulationGates());
    ASSERT_GE(both->Count(false), 0);
    b->InvalidateData(false);
    EXPECT_EQ(both->Count(false), kCountNotCounted);
    EXPECT_FALSE(gates->TestMemberValid(both->GetMaskBit()));
}

}  // namespace

namespace {

TEST_F(PopulationNodeTest, TheRowTypeNamesTheGateKind)
{
    FBooleanGate* gate = gates->MakeBooleanGate();
    FPopulationNode* boolean = root->CreatePopulationNode(SString("Bool"), root, gate->GetGateBit());
    root->AddPopulationNode(boolean, root);
    FPopulationNode plain(SString("Plain"));
    struct Case {
        FPopulationNode* node;
        UInt32 type;
    };
    // An event-number gate has no code of its own; no gate keeps the node type.
    for (const Case& k : {Case{a, 3}, Case{boolean, 76}, Case{&plain, 3}}) {
        SString name;
        UInt32 indent = 0, type = 0, adornment = 0;
        bool twist = false, open = false;
        SInt32 badge = 0;
        k.node->GetInfo(name, indent, type, twist, open, adornment, badge);
        EXPECT_EQ(type, k.type) << Str(name);
    }
}

}  // namespace

TEST_F(PopulationNodeTest, ChildPopulationsComeBackFromTheStream)
{
    FPopulationNode* read = stattree::ThroughStream(a, sample, &workspace);
    FAnalysisNode* child = read->Child();
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->GetType(), kPopulationNodeType);
    SString name;
    static_cast<FPopulationNode*>(child)->GetName(name);
    EXPECT_EQ(Str(name), "B");
    EXPECT_EQ(child->Next(), nullptr);
    root->AddPopulationNode(read, root);
    read->Delete();
}

TEST_F(PopulationNodeTest, GatesReachTheRealNodesByDefault)
{
    IPolygonGateTreeAccess& polygons = PolygonGateTreeAccess::Get();
    EXPECT_EQ(polygons.GetGate(a), gates->GetGate(a->GetMaskBit()));
    SString name;
    polygons.GetName(b, name);
    EXPECT_EQ(Str(name), "B");
    EXPECT_EQ(polygons.GetGate(nullptr), nullptr);

    ICloneTreeAccess& clones = CloneTreeAccess::Get();
    SString path;
    clones.PopulationPath(b, path);
    EXPECT_EQ(Str(path), "A/B");
    EXPECT_EQ(clones.HasPopulation(root, SString("A/B")), b);
    TSArray<FAnalysisNode*> all;
    clones.AllNodes(root, all);
    EXPECT_EQ(all.GetCount(), 3);
}

TEST_F(PopulationNodeTest, AMovedOutlineReachesTheGraphNodeItDefines)
{
    // The graph node whose gate moved tells its parent's listeners, once.
    PopulationProbe aListener, rootListener;
    a->AddListener(&aListener);
    root->AddListener(&rootListener);
    PolygonGateTreeAccess::Get().DefiningGateChanged(b);
    PolygonGateTreeAccess::Get().DefiningGateChanged(a);
    PolygonGateTreeAccess::Get().DefiningGateChanged(nullptr);
    EXPECT_EQ(aListener.heard, std::vector<MessageT>{kDefiningGateChangedMessage});
    EXPECT_EQ(rootListener.heard, std::vector<MessageT>{kDefiningGateChangedMessage});
}
