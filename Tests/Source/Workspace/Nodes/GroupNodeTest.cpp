// Group nodes and group populations: the group a node owns, copies that
// reach it, populations without events of their own, renaming in step with
// the member samples, freeing a deleted population's gate, the naming
// dialog, and the binary and XML forms.
#include "Platform/Framework/LListener.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SXMLElement.h"
#include "SClass/ListsAndIterators/SwappableArrays.h"
#include "Source/Data/Gates/FEventNumberGate.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Gates/GateMaskManager.h"
#include "Source/Analysis/Workspace/Nodes/FGroupNode.h"
#include "Source/UI/Workspace/TwistWidgets/FGroupTwistWidget.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Tests/Source/Gates/GateKindsTestSupport.h"
#include "Tests/Source/Groups/GroupTestSupport.h"
#include "Tests/Support/TestHelpers.h"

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

Bytes BE16(UInt16 v) { return {UInt8(v >> 8), UInt8(v)}; }

// Remembers the messages it hears.
class GroupProbe : public LListener {
public:
    void ListenToMessage(MessageT message, void*) override { heard.push_back(message); }
    std::vector<MessageT> heard;
};

// Deletes a node with its tree.
struct NodeDeleter {
    void operator()(FAnalysisNode* node) const { node->Delete(); }
};

SVColumn GroupColumn(UInt8 kind)
{
    return ColumnOfType(kind);
}

class GroupNodeTest : public group_test::GroupFixture {
protected:
    void SetUp() override
    {
        GroupFixture::SetUp();
        group = NewGroup("CD4");
        w.GetGroupWidget()->InsertNodeElement(group->GetNode(), nullptr, true);
        node = group->GetNode();
    }

    // A group population with an event gate in the group's gate manager.
    FGroupPopulationNode* AddPopulation(FAnalysisNode* parent, const char* name,
                                        std::initializer_list<const char*> stains = {})
    {
        FEventNumberGate* gate = group->GetGateMgr()->MakeEventGate();
        SStringArray names;
        for (const char* s : stains) names[SStringArray::NextNewElement]->Assign(s);
        gate->SetStainNames(names);
        auto* population = new FGroupPopulationNode(SString(name), 1, gate->GetGateBit(), kPopulationNode, &w);
        parent->InsertChild(population, false);
        gate->SetPopulation(population);
        return population;
    }

    // A member sample whose tree holds a copy of each named population
    // (siblings in the order given), tied to the group.
    FSample* Member(const char* name, std::initializer_list<const char*> populations)
    {
        FSample* sample = NewSample(name, {});
        group->Add(sample->GetSampleID());
        for (const char* p : populations) {
            FPopulationNode* copy = sample->GetNode()->CreatePopulationNode(SString(p), sample->GetNode(), 0);
            sample->GetNode()->AddPopulationNode(copy, sample->GetNode());
            copy->SetSource(group, false);
        }
        return sample;
    }

    static FAnalysisNode* ChildNamed(FAnalysisNode* parent, const char* name)
    {
        for (FAnalysisNode* c = parent->Child(); c != nullptr; c = c->Next())
            if (Str(c->OwnName()) == name) return c;
        return nullptr;
    }

    FGroup* group = nullptr;
    FGroupNode* node = nullptr;
};

TEST_F(GroupNodeTest, TheNodeOwnsItsGroupAndCopiesReachIt)
{
    EXPECT_EQ(node->GetType(), kGroupNode);
    EXPECT_EQ(node->GetGroup(), group);
    EXPECT_EQ(node->GetSource(), group);
    EXPECT_EQ(node->GetGroupID(), 1u);
    EXPECT_EQ(node->ParentSample(), nullptr);
    EXPECT_EQ(node->ParentGroup(), group);
    EXPECT_EQ(node->GetGateOwner(), group);

    // A copy owns nothing and answers the group of its master; deleting it
    // leaves the group.
    std::unique_ptr<FGroupNode> copy(static_cast<FGroupNode*>(node->CopyNode()));
    copy->SetAlias(node);
    EXPECT_EQ(copy->GetGroup(), group);
    EXPECT_EQ(copy->GetGroupID(), 1u);
    copy.reset();
    EXPECT_EQ(w.GetGroupMgr()->FindByID(1), group);

    // Sample nodes may be dropped on it, populations not.
    FSampleNode sampleNode(kSampleNode);
    FPopulationNode population(SString("P"));
    EXPECT_TRUE(node->AcceptAsChild(&sampleNode));
    EXPECT_FALSE(node->AcceptAsChild(&population));

    // Column 2 counts the group's samples; columns past 2 are not used.
    group->Add(SampleIDT{0, 0, 3});
    group->Add(SampleIDT{0, 0, 4});
    SString text("unchanged");
    node->GetDisplayColumn(GroupColumn(2), text, 2);
    EXPECT_EQ(Str(text), "2");
    node->GetDisplayColumn(GroupColumn(kColumnKindName), text, 0);
    EXPECT_EQ(Str(text), "CD4");
    EXPECT_TRUE(node->UsesColumnType(2, 2));
    EXPECT_FALSE(node->UsesColumnType(kColumnKindName, 3));
    // Renaming goes through the naming dialog only.
    EXPECT_THROW(node->Rename(), LException);

    // Deleting the node deletes the group: the manager no longer lists it.
    node->Delete();
    EXPECT_EQ(w.GetGroupMgr()->FindByID(1), nullptr);
    EXPECT_EQ(w.GetGroupMgr()->GetCount(), 1);
}

TEST_F(GroupNodeTest, AGroupPopulationHasNoEventsOfItsOwn)
{
    FGroupPopulationNode* lymph = AddPopulation(node, "Lymph");
    FGroupPopulationNode* cd3 = AddPopulation(lymph, "CD3");
    EXPECT_EQ(lymph->Count(true), -1);
    EXPECT_EQ(lymph->Frequency(true), -1.0f);
    SString parameter("FL1");
    EXPECT_EQ(cd3->Median(parameter), 0.0);
    EXPECT_TRUE(cd3->ComputePopulationGates());
    cd3->Open();
    cd3->RecalculateSelf(true);
    cd3->InvalidateDataSelf();
    EXPECT_EQ(cd3->Count(false), -1);
    EXPECT_TRUE(cd3->IsPopulation());
    EXPECT_EQ(lymph->Depth(), 1);
    EXPECT_EQ(cd3->Depth(), 2);
    EXPECT_EQ(cd3->GetGate(), group->GetGateMgr()->GetGate(cd3->GetMaskBit()));
    EXPECT_NE(cd3->GetGate(), nullptr);

    // The full mask holds the node's bit and its ancestors' bits, in the
    // group's gate manager.
    const SInt32 mask = cd3->GetFullMask();
    for (SInt16 bit = 1; bit < group->GetGateMgr()->GetMaskSize() * 8; ++bit)
        EXPECT_EQ(GMM_TestBit(mask, bit) != 0, bit == lymph->GetMaskBit() || bit == cd3->GetMaskBit()) << bit;
    GMM_ReleaseMask(mask);

    // Name and annotation only.
    cd3->SetAnnotation(SString("note"));
    SString text;
    cd3->GetDisplayColumn(GroupColumn(kColumnKindAnnotation), text);
    EXPECT_EQ(Str(text), "note");
    cd3->GetDisplayColumn(GroupColumn(2), text);
    EXPECT_EQ(Str(text), "");
    EXPECT_TRUE(cd3->UsesColumnType(kColumnKindName));
    EXPECT_FALSE(cd3->UsesColumnType(2));
}

TEST_F(GroupNodeTest, DeletingAGroupPopulationFreesItsGateAndUntiesTheSamplesCopies)
{
    FGroupPopulationNode* lymph = AddPopulation(node, "Lymph");
    FSample* sample = Member("A", {"Lymph"});
    FAnalysisNode* copy = ChildNamed(sample->GetNode(), "Lymph");
    ASSERT_NE(copy, nullptr);
    const SInt16 bit = lymph->GetMaskBit();
    ASSERT_NE(group->GetGateMgr()->GetGate(bit), nullptr);

    lymph->Delete();
    EXPECT_EQ(group->GetGateMgr()->GetGate(bit), nullptr);
    EXPECT_EQ(node->Child(), nullptr);
    // The sample keeps its copy, no longer bound to the group.
    EXPECT_EQ(ChildNamed(sample->GetNode(), "Lymph"), copy);
    EXPECT_EQ(copy->GetSource(), nullptr);
}

TEST_F(GroupNodeTest, RenamingRenamesTheCopiesInEveryMemberSample)
{
    FGroupPopulationNode* lymph = AddPopulation(node, "Lymph");
    FSample* a = Member("A", {"Lymph", "CD8"});
    FSample* b = Member("B", {"Lymph", "x-y"});
    GroupProbe probe;
    FAnalysisNode* copyA = ChildNamed(a->GetNode(), "Lymph");
    copyA->AddListener(&probe);
    GroupNodeDialogsDouble& dialogs = TheGroupNodeDialogsDouble();

    // Names of the copies' siblings are refused (any case); the node's own
    // name is not in the list.
    dialogs.typed.Push("cd8", "X-Y", "Gran");
    EXPECT_TRUE(lymph->Rename());
    EXPECT_EQ(dialogs.prompts, (std::vector<std::string>{"Rename group & sample nodes"}));
    EXPECT_EQ(dialogs.taken, (std::vector<std::string>{"CD8", "x-y"}));
    EXPECT_EQ(Str(lymph->OwnName()), "Gran");
    EXPECT_EQ(ChildNamed(a->GetNode(), "Gran"), copyA);
    EXPECT_NE(ChildNamed(b->GetNode(), "Gran"), nullptr);
    EXPECT_EQ(ChildNamed(b->GetNode(), "Lymph"), nullptr);
    EXPECT_TRUE(w.IsModified());
    // The copy announced the rename and rewrote its references ('NmCh').
    EXPECT_EQ(probe.heard, (std::vector<MessageT>{kGroupNodeRenamedMessage, 'NmCh'}));
    copyA->RemoveListener(&probe);

    // Slashes become hyphens; a name taken that way is refused with 187.
    struct Case {
        const char* what;
        std::vector<std::optional<std::string>> typed;   // nullopt: the person cancels
        size_t notices;
    };
    for (const Case& c : {Case{"x/y meets x-y", {"x/y"}, 1}, Case{"cancelled", {std::nullopt}, 0}}) {
        SCOPED_TRACE(c.what);
        dialogs.typed.Clear();
        dialogs.typed.PushAll(c.typed);
        TheNotificationDouble().Reset();
        EXPECT_FALSE(lymph->Rename());
        EXPECT_EQ(TheNotificationDouble().notices.size(), c.notices);
        EXPECT_EQ(Str(lymph->OwnName()), "Gran");
        EXPECT_NE(ChildNamed(a->GetNode(), "Gran"), nullptr);
    }
    EXPECT_NE(TheNotificationDouble().notices.size(), 1u);
}

// ---- the naming dialog ----------------------------------------------------------------------

TEST_F(GroupNodeTest, TheNamingDialogChecksTheNameAndWarnsOfPlainBlackOnce)
{
    NewGroup("Other");
    GroupNodeDialogsDouble& dialogs = TheGroupNodeDialogsDouble();
    using Step = GroupNodeDialogsDouble::Step;
    const RGBColor black{2999, 0, 2999};
    dialogs.steps.Push(
        Step{"Other", {}, {}, 0},            // another group's name: hint
        Step{{}, {}, {}, kGroupNameOkay},    // the default button is disabled
        Step{"a/b", black, SInt16(1), 0},    // plain and black: notice 13
        Step{{}, {}, {}, kGroupNameHelp},
        Step{"CD4", RGBColor{3000, 0, 0}, {}, 0},   // its own name is allowed
        Step{"a/b", black, {}, kGroupNameOkay});
    EXPECT_TRUE(node->RenameOrCreate(true));
    EXPECT_TRUE(dialogs.setupCreating);
    EXPECT_EQ(dialogs.setupName, "CD4");
    EXPECT_EQ(dialogs.hints, (std::vector<bool>{false, true, true, false, false, false}));
    EXPECT_EQ(dialogs.helpPages, (std::vector<SInt16>{10}));
    EXPECT_EQ(Str(group->GetName()), "a-b");
    EXPECT_EQ(group->GetColor().blue, 2999);
    EXPECT_EQ(group->GetStyle(), 1);
    ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
    EXPECT_NE(TheNotificationDouble().notices[0].message.find("plain+black"), std::string::npos);
}

TEST_F(GroupNodeTest, TheNamingDialogRefusesAllSamplesAndCancelChangesNothing)
{
    GroupNodeDialogsDouble& dialogs = TheGroupNodeDialogsDouble();
    FGroupNode* all = w.GetGroupMgr()->AllSamplesGroup()->GetNode();
    EXPECT_FALSE(all->RenameOrCreate(false));
    EXPECT_EQ(dialogs.opened, 0);
    ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
    EXPECT_NE(TheNotificationDouble().notices[0].message.find("All Samples"), std::string::npos);

    // A group without a name proposes "New Group"; cancelling keeps all.
    FGroup* unnamed = NewGroup("");
    dialogs.steps.Push(GroupNodeDialogsDouble::Step{"Renamed", RGBColor{9, 9, 9}, SInt16(4), kGroupNameCancel});
    EXPECT_FALSE(unnamed->GetNode()->RenameOrCreate(false));
    EXPECT_FALSE(dialogs.setupCreating);
    EXPECT_EQ(dialogs.setupName, "New Group");
    EXPECT_EQ(Str(unnamed->GetName()), "");
    EXPECT_EQ(unnamed->GetStyle(), 1);
}

// ---- saved forms ----------------------------------------------------------------------------

class GroupNodeFormsTest : public GroupNodeTest {
protected:
    void SetUp() override
    {
        GroupNodeTest::SetUp();
        group->SetColor(RGBColor{0xFFFF, 0x0102, 0});
        group->SetStyle(3);
        lymph = AddPopulation(node, "Lymph", {"CD3", "CD45"});
    }

    // The population part alone, written with the graph specifications
    // the records before it wrote.
    Bytes PopulationRecord(FPopulationNode* population)
    {
        MemoryStream s;
        s.SetVersion(kCurrentVersion);
        s.SetGSCompression(&expectedSpecs);
        population->FPopulationNode::WriteSelf(s);
        return Contents(s);
    }

    SStringArray expectedSpecs;

    // The group node's binary record.
    Bytes Written()
    {
        MemoryStream out;
        out.SetVersion(kCurrentVersion);
        SStringArray specs;
        out.SetGSCompression(&specs);
        node->WriteSelf(out);
        return Contents(out);
    }

    // The node read back from its record into another workspace.
    static std::unique_ptr<FGroupNode, NodeDeleter> ReadRecord(const Bytes& bytes, FWorkspace& into)
    {
        MemoryStream in(HandleOf(bytes));
        in.SetVersion(kCurrentVersion);
        SStringArray specs;
        in.SetGSCompression(&specs);
        std::unique_ptr<FGroupNode, NodeDeleter> read(new FGroupNode(in, &into));
        EXPECT_EQ(in.GetMarker(), SInt32(bytes.size()));
        return read;
    }

    // The node read back from its element into another workspace that holds
    // a group of the same ID.
    std::unique_ptr<FAnalysisNode, NodeDeleter> ReadElement(FWorkspace& into)
    {
        // As a saved document is: written to text, parsed again.
        std::unique_ptr<SXMLElement> written(node->StreamToXML(nullptr));
        SString text;
        written->StreamTo(text);
        auto element = std::make_unique<SXMLElement>();
        EXPECT_TRUE(element->StreamFrom(text));
        into.GetGroupMgr()->Add(new FGroup(1, &into));
        FAnalysisReadContext context;
        std::unique_ptr<FAnalysisNode, NodeDeleter> read(FAnalysisNode::StreamFromXML(element.get(), &into, context));
        EXPECT_EQ(context.group, nullptr);
        return read;
    }

    FGroupPopulationNode* lymph = nullptr;
};

TEST_F(GroupNodeFormsTest, TheBinaryRecordIsPinnedAndReadsBackWithItsGroupAndTree)
{
    MemoryStream criteria;
    criteria.SetVersion(kCurrentVersion);
    group->WriteCriteria(criteria);
    const Bytes bytes = Written();
    // Population record, no stain names, ID, criteria, colour, style, then
    // one child: its population record, its two stain names, no children.
    const Bytes stains = Cat({BE32(2), BE32(3), Bytes{'C', 'D', '3'}, BE32(4), Bytes{'C', 'D', '4', '5'}});
    const Bytes own = PopulationRecord(node);
    EXPECT_EQ(bytes, Cat({own, BE32(0), BE32(1), Contents(criteria), BE16(0xFFFF), BE16(0x0102), BE16(0), BE16(3),
                          BE32(1), PopulationRecord(lymph), stains, BE32(0)}));

    FWorkspace other;
    std::unique_ptr<FGroupNode, NodeDeleter> read = ReadRecord(bytes, other);
    FGroup* readGroup = read->GetGroup();
    ASSERT_NE(readGroup, nullptr);
    EXPECT_EQ(readGroup->GetNode(), read.get());
    EXPECT_EQ(readGroup->GetID(), 1u);
    EXPECT_EQ(readGroup->GetStyle(), 3);
    EXPECT_EQ(readGroup->GetColor().green, 0x0102);
    auto* child = dynamic_cast<FGroupPopulationNode*>(read->Child());
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(Str(child->OwnName()), "Lymph");
    EXPECT_EQ(child->GetSource(), readGroup);
    EXPECT_EQ(read->GetSource(), readGroup);
    EXPECT_EQ(readGroup->GetCount(), 0);
}

TEST_F(GroupNodeFormsTest, AGroupPopulationsGateIsReadIntoTheGroupsGateManager)
{
    // The gate a group population's record or element brings joins the
    // gate manager of the group being read, with the gate's stain names.
    for (const bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "XML");
        FWorkspace other;
        const Bytes bytes = binary ? Written() : Bytes();
        std::unique_ptr<FAnalysisNode, NodeDeleter> read(binary ? ReadRecord(bytes, other).release()
                                                                : ReadElement(other).release());
        auto* readNode = dynamic_cast<FGroupNode*>(read.get());
        ASSERT_NE(readNode, nullptr);
        auto* child = dynamic_cast<FGroupPopulationNode*>(readNode->Child());
        ASSERT_NE(child, nullptr);
        FGate* gate = child->GetGate();
        ASSERT_NE(gate, nullptr);
        EXPECT_EQ(readNode->GetGroup()->GetGateMgr()->GetGate(child->GetMaskBit()), gate);
        SStringArray names;
        gate->GetStainNames(names);
        ASSERT_EQ(names.GetCount(), 2);
        EXPECT_EQ(Str(*names[0]), "CD3");
        EXPECT_EQ(Str(*names[1]), "CD45");
    }
}

TEST_F(GroupNodeFormsTest, OlderGroupPartsByVersion)
{
    // The group part after the population part: ID from version 90, a short
    // string instead of criteria up to version 20.
    MemoryStream criteria;
    criteria.SetVersion(89);
    group->WriteCriteria(criteria);
    const Bytes look = Cat({BE16(1), BE16(2), BE16(3), BE16(4), BE32(0)});
    struct Case {
        SInt32 version;
        Bytes bytes;
        UInt32 id;
    };
    const std::vector<Case> cases = {
        {90, Cat({BE32(42), Contents(criteria), look}), 42},
        {89, Cat({Contents(criteria), look}), 5},
        {20, Cat({Bytes{3, 'o', 'l', 'd'}, look}), 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        FWorkspace other;
        while (other.GetGroupMgr()->GetNextGroupID() < 5) other.GetGroupMgr()->NewGroupID();
        FGroupNode read(kGroupNode);
        read.SetWorkspace(&other);
        MemoryStream in(HandleOf(c.bytes));
        in.SetVersion(c.version);
        read.ReadSelf(in, true);
        EXPECT_EQ(in.GetMarker(), SInt32(c.bytes.size()));
        ASSERT_NE(read.GetGroup(), nullptr);
        EXPECT_EQ(read.GetGroupID(), c.id);
        EXPECT_EQ(read.GetGroup()->GetColor().blue, 3);
        EXPECT_EQ(read.GetGroup()->GetStyle(), 4);
    }
}

TEST_F(GroupNodeFormsTest, StainNamesAreAnArrayAfterVersion48AndTwoShortStringsBefore)
{
    struct Case {
        SInt32 version;
        Bytes bytes;
    };
    for (const Case& c : {Case{49, Cat({BE32(1), BE32(2), Bytes{'A', 'B'}})}, Case{48, Bytes{2, 'A', 'B', 1, 'C'}}}) {
        SCOPED_TRACE(c.version);
        FGroupPopulationNode read(kPopulationNode);
        MemoryStream in(HandleOf(c.bytes));
        in.SetVersion(c.version);
        read.ReadSelf(in, static_cast<FGroupPopulationNode*>(nullptr));
        EXPECT_EQ(in.GetMarker(), SInt32(c.bytes.size()));
    }
    // A damaged count is an error, not a list.
    FGroupPopulationNode read(kPopulationNode);
    MemoryStream in(HandleOf(BE32(9)));
    in.SetVersion(kCurrentVersion);
    EXPECT_THROW(read.ReadSelf(in, static_cast<FGroupPopulationNode*>(nullptr)), LException);
}

TEST_F(GroupNodeFormsTest, TheXMLElementCarriesTheGroupIDAndTheStainNames)
{
    std::unique_ptr<SXMLElement> element(node->StreamToXML(nullptr));
    SString text;
    element->StreamTo(text);
    const std::string xml = Str(text);
    EXPECT_EQ(xml.substr(0, xml.find('\r')), "<GroupNode groupID=\"1\" nodeName=\"CD4\" owningGroup=\"CD4\">");
    SXMLElement* population = element->GetElementAt(element->GetElementCount() - 1);
    ASSERT_EQ(Str(population->GetName()), "Population");
    std::vector<std::string> stains;
    for (SInt32 i = 0; i < population->GetElementCount(); ++i) {
        SXMLElement* child = population->GetElementAt(i);
        if (Str(child->GetName()) != "StainCriterion") continue;
        SString text;
        child->StreamTo(text);
        stains.push_back(Str(text));
    }
    EXPECT_EQ(stains, (std::vector<std::string>{"<StainCriterion stainId=\"CD3\" />\r",
                                                "<StainCriterion stainId=\"CD45\" />\r"}));

    // Read in a workspace that holds the group: the node takes it and its
    // population is a group population of the group's tree.
    FWorkspace other;
    std::unique_ptr<FAnalysisNode, NodeDeleter> read = ReadElement(other);
    auto* readNode = dynamic_cast<FGroupNode*>(read.get());
    ASSERT_NE(readNode, nullptr);
    FGroup* readGroup = other.GetGroupMgr()->FindByID(1);
    EXPECT_EQ(readNode->GetGroup(), readGroup);
    EXPECT_EQ(readGroup->GetNode(), readNode);
    auto* child = dynamic_cast<FGroupPopulationNode*>(readNode->Child());
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(Str(child->OwnName()), "Lymph");
    EXPECT_EQ(child->ParentGroup(), readGroup);
}

}  // namespace
