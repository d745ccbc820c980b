// The group manager of a workspace: the built-in group, IDs, finding and
// listing groups, the order of the groups pane, membership upkeep, the
// membership report, and the binary and XML forms of the group list.
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SStringTable.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/Data/Gates/FEventNumberGate.h"
#include "Source/Data/Gates/FGateMgr.h"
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

class GroupMgrTest : public group_test::GroupFixture {
protected:
    void SetUp() override
    {
        GroupFixture::SetUp();
    }

    FGroupMgr* Mgr() { return w.GetGroupMgr(); }

    // A group shown in the groups pane.
    FGroup* Shown(const char* name)
    {
        FGroup* group = NewGroup(name);
        w.GetGroupWidget()->InsertNodeElement(group->GetNode(), nullptr, true);
        return group;
    }

    // The names of the groups pane's rows, top to bottom.
    std::vector<std::string> PaneOrder()
    {
        std::vector<std::string> names;
        for (FAnalysisNode* node = w.GetGroupWidget()->GetListHead()->Child(); node != nullptr; node = node->Next())
            names.push_back(Str(node->OwnName()));
        return names;
    }

    static std::vector<std::string> Names(const SStringArray& a)
    {
        std::vector<std::string> out;
        for (SInt32 i = 0; i < a.GetCount(); ++i) out.push_back(Str(*a[i]));
        return out;
    }
};

TEST_F(GroupMgrTest, ANewWorkspaceHoldsOnlyAllSamplesAndTheNextGroupIsOne)
{
    ASSERT_EQ(Mgr()->GetCount(), 1);
    FGroup* all = Mgr()->AllSamplesGroup();
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->GetID(), 0u);
    EXPECT_EQ(Str(all->GetName()), "All Samples");
    EXPECT_EQ(all->GetStyle(), 2);
    EXPECT_EQ(all->GetColor().red | all->GetColor().green | all->GetColor().blue, 0);
    EXPECT_EQ(w.GetGroupWidget()->GetListHead()->Child(), all->GetNode());
    EXPECT_EQ(Mgr()->GetNextGroupID(), 1u);

    // A new group takes the next ID and is listed but not yet shown.
    FGroup* first = NewGroup("CD4");
    EXPECT_EQ(first->GetID(), 1u);
    EXPECT_EQ(Mgr()->FindByID(1), first);
    EXPECT_EQ(first->GetNode()->Parent(), nullptr);
    EXPECT_EQ(NewGroup("CD8")->GetID(), 2u);
    EXPECT_EQ(Mgr()->NewGroupID(), 3u);
    EXPECT_EQ(Mgr()->NewGroupID(), 4u);
    EXPECT_EQ(Mgr()->FindByID(99), nullptr);
}

TEST_F(GroupMgrTest, NamesAreFoundExactlyAndBlankNamesNever)
{
    FGroup* cd4 = NewGroup("CD4");
    FGroup* blank = NewGroup(" \t");
    struct Case {
        const char* name;
        FGroup* expected;
    };
    for (const Case& c : {Case{"CD4", cd4}, Case{"cd4", nullptr}, Case{"CD4 ", nullptr}, Case{"", nullptr},
                          Case{" \t", nullptr}, Case{"All Samples", Mgr()->AllSamplesGroup()}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Mgr()->FindByName(SString(c.name)), c.expected);
    }
    EXPECT_NE(blank, nullptr);
    // A name is unique for the group that bears it, not for another.
    EXPECT_TRUE(Mgr()->IsNameUnique(SString("CD4"), cd4));
    EXPECT_FALSE(Mgr()->IsNameUnique(SString("CD4"), nullptr));
    EXPECT_TRUE(Mgr()->IsNameUnique(SString("cd4"), nullptr));
}

TEST_F(GroupMgrTest, NameListsAndPopupMenus)
{
    FGroup* tube10 = NewGroup("Tube 10");
    NewGroup("Tube 2");
    FGroup* zeta = NewGroup("zeta");

    SStringArray names;
    Mgr()->GetGroupList(names, false);
    EXPECT_EQ(Names(names), (std::vector<std::string>{"All Samples", "Tube 10", "Tube 2", "zeta"}));
    Mgr()->GetGroupList(names, true);
    EXPECT_EQ(Names(names), (std::vector<std::string>{"Tube 10", "Tube 2", "zeta"}));

    // Natural, caseless order; the first item sorts among the names; only
    // the first count excluded groups are left out.
    auto* menu = reinterpret_cast<SPopupMenu*>(0x10);
    const SString first("Any");
    FGroup* excluded[] = {tube10, zeta};
    const SInt32 count = 1;
    Mgr()->FillPopup(menu, &first, excluded, &count);
    EXPECT_EQ(ThePopupMenuDouble().items[menu],
              (std::vector<std::string>{"All Samples", "Any", "Tube 2", "zeta"}));
    const SInt32 none = 0;
    Mgr()->FillPopup(menu, nullptr, excluded, &none);
    EXPECT_EQ(ThePopupMenuDouble().items[menu],
              (std::vector<std::string>{"All Samples", "Tube 2", "Tube 10", "zeta"}));
}

TEST_F(GroupMgrTest, ThePaneFollowsTheSortOrderWithAllSamplesFirst)
{
    FGroup* tube10 = Shown("Tube 10");
    FGroup* tube2 = Shown("Tube 2");
    FGroup* bold = Shown("Bold");
    FGroup* red = Shown("Red");
    bold->SetStyle(2);
    red->SetColor(RGBColor{65535, 0, 0});
    for (SInt32 i = 1; i <= 5; ++i) tube10->Add(SampleIDT{0, 0, UInt32(i)});
    for (SInt32 i = 1; i <= 3; ++i) tube2->Add(SampleIDT{0, 0, UInt32(i)});
    for (SInt32 i = 1; i <= 3; ++i) red->Add(SampleIDT{0, 0, UInt32(i)});

    struct Case {
        SInt32 order;
        std::vector<std::string> rows;
    };
    const std::vector<Case> cases = {
        {kGroupSortByName, {"All Samples", "Bold", "Red", "Tube 2", "Tube 10"}},
        // Bold before plain; among plain ones red before black.
        {kGroupSortByTextStyle, {"All Samples", "Bold", "Red", "Tube 2", "Tube 10"}},
        // More samples first; equal counts by natural name order.
        {kGroupSortBySampleCount, {"All Samples", "Tube 10", "Red", "Tube 2", "Bold"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        Mgr()->SetSortOrder(c.order);
        EXPECT_EQ(Mgr()->GetSortOrder(), c.order);
        EXPECT_EQ(PaneOrder(), c.rows);
    }
    // A red plain group sorts before a black plain one by style order.
    Mgr()->SetSortOrder(kGroupSortByTextStyle);
    EXPECT_LT(FGroupMgr::CompareNodes(red->GetNode(), tube2->GetNode()), 0);
    EXPECT_GT(FGroupMgr::CompareNodes(tube2->GetNode(), red->GetNode()), 0);
    EXPECT_LT(FGroupMgr::CompareNodes(Mgr()->AllSamplesGroup()->GetNode(), bold->GetNode()), 0);
    EXPECT_GT(FGroupMgr::CompareNodes(bold->GetNode(), Mgr()->AllSamplesGroup()->GetNode()), 0);
    // A node of another kind is a failed check.
    EXPECT_THROW(FGroupMgr::CompareNodes(bold->GetNode(), w.GetSampleWidget()->GetListHead()), LException);
}

TEST_F(GroupMgrTest, DuplicatingTheCurrentGroupCopiesItUnderANewIDAndName)
{
    FGroup* cd4 = Shown("CD4");
    cd4->SetStyle(3);
    cd4->SetColor(RGBColor{0, 65535, 0});
    w.SetCurrentGroup(cd4);
    Mgr()->DuplicateCurrentGroup();
    FGroup* copy = Mgr()->FindByName(SString("CD4 copy"));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetID(), 2u);
    EXPECT_EQ(copy->GetStyle(), 3);
    EXPECT_EQ(copy->GetColor().green, 65535);
    EXPECT_EQ(PaneOrder(), (std::vector<std::string>{"All Samples", "CD4", "CD4 copy"}));
}

TEST_F(GroupMgrTest, MembershipsFollowNewSamplesAndRemovals)
{
    FGroup* g = NewGroup("G");
    FSample* a = NewSample("A", {});
    Mgr()->AddSampleToGroup(a->GetSampleID(), g->GetID());
    Mgr()->AddSampleToGroup(a->GetSampleID(), 77);   // no such group: nothing
    EXPECT_TRUE(g->ContainsSample(a->GetSampleID()));
    EXPECT_TRUE(Mgr()->AllSamplesGroup()->ContainsSample(a->GetSampleID()));

    // The person declines deleting the sample: no group loses it.
    UInt32 flags = 0;
    TheAnalysisNodeQuestionsDouble().confirms.Push(false);
    Mgr()->RemoveSampleFromAllGroups(a->GetSampleID(), flags);
    EXPECT_NE(flags & kGroupDeleteCancelled, 0u);
    EXPECT_TRUE(g->ContainsSample(a->GetSampleID()));
    EXPECT_TRUE(Mgr()->AllSamplesGroup()->ContainsSample(a->GetSampleID()));

    // Confirmed: every group lets it go, and the question came once.
    flags = 0;
    TheAnalysisNodeQuestionsDouble().Reset();
    TheAnalysisNodeQuestionsDouble().confirms.Push(true);
    Mgr()->RemoveSampleFromAllGroups(a->GetSampleID(), flags);
    EXPECT_EQ(TheAnalysisNodeQuestionsDouble().confirmed.size(), 1u);
    EXPECT_FALSE(g->ContainsSample(a->GetSampleID()));
    EXPECT_FALSE(Mgr()->AllSamplesGroup()->ContainsSample(a->GetSampleID()));
}

using GroupMgrAnalysisTest = group_test::GroupTreeFixture;

TEST_F(GroupMgrAnalysisTest, GroupAnalysesReachMembersUnlessSkippedOrWhileReading)
{
    FGroupMgr* mgr = w.GetGroupMgr();
    AddPopulation(node, "Lymph");

    // Filed while the workspace is read: membership only.
    FSample* a = GatedSample("A", {});
    w.SetReading(true);
    mgr->AddSampleToGroup(a->GetSampleID(), group->GetID());
    w.SetReading(false);
    EXPECT_TRUE(group->ContainsSample(a->GetSampleID()));
    EXPECT_EQ(ChildNamed(a->GetNode(), "Lymph"), nullptr);
    // The group to skip is skipped; otherwise its analysis is applied.
    mgr->ReAddAllGroupAnalyses(a, group);
    EXPECT_EQ(ChildNamed(a->GetNode(), "Lymph"), nullptr);
    mgr->ReAddAllGroupAnalyses(a, nullptr);
    EXPECT_NE(ChildNamed(a->GetNode(), "Lymph"), nullptr);

    FSample* b = GatedSample("B", {});
    mgr->AddSampleToGroup(b->GetSampleID(), group->GetID());
    EXPECT_NE(ChildNamed(b->GetNode(), "Lymph"), nullptr);
}

TEST_F(GroupMgrTest, KeywordChangesRefileTheSample)
{
    FGroup* ones = NewGroup("Tube 1");
    GroupAttributes rules;
    FGroup::InitAttributes(rules);
    rules.live = 1;
    SetCriteria(rules, {Criterion(kConnectorAnd, kCriterionEquals, "TUBE", "1")});
    ones->CopyAttributes(&rules);
    FSample* a = NewSample("A", {{"TUBE", "1"}});
    FSample* b = NewSample("B", {{"TUBE", "2"}});
    Mgr()->NewSampleInWorkspace(a);
    Mgr()->NewSampleInWorkspace(b);
    EXPECT_TRUE(ones->ContainsSample(a->GetSampleID()));
    EXPECT_FALSE(ones->ContainsSample(b->GetSampleID()));

    // The workspace passes keyword changes to the manager.
    a->GetFCSHeader()->SetKeywordValue(SString("TUBE"), SString("2"));
    b->GetFCSHeader()->SetKeywordValue(SString("TUBE"), SString("1"));
    w.SampleAttributesModified(a);
    w.SampleAttributesModified(b);
    EXPECT_FALSE(ones->ContainsSample(a->GetSampleID()));
    EXPECT_TRUE(ones->ContainsSample(b->GetSampleID()));
}

TEST_F(GroupMgrTest, AReportListsTheSamplesGroupsWithAllSamplesRightUnderTheHeader)
{
    FSample* a = NewSample("A", {});
    FSample* b = NewSample("B", {});
    FGroup* g = NewGroup("G");
    NewGroup("Empty");
    g->Add(b->GetSampleID());
    // All Samples listed after the groups: its row still comes first.
    FGroup* all = Mgr()->AllSamplesGroup();
    Mgr()->TakeOut(all);
    Mgr()->Add(all);
    ASSERT_EQ(Mgr()->GetGroup(2), all);
    SStringTable table;
    // b is the second of All Samples and the first of G.
    Mgr()->ReportSampleMembership(table, b);
    ASSERT_EQ(table.GetNRows(), 3);
    auto cell = [&table](SInt32 r, SInt32 c) { return Str(*table.GetCell(r, c)); };
    EXPECT_EQ(cell(0, 0), "Group name");
    EXPECT_EQ(cell(0, 1), "Sample#");
    EXPECT_EQ(cell(1, 0), "All Samples");
    EXPECT_EQ(cell(1, 1), "2");
    EXPECT_EQ(cell(2, 0), "G");
    EXPECT_EQ(cell(2, 1), "1");
    // A sample in no group but All Samples gets two rows.
    Mgr()->ReportSampleMembership(table, a);
    EXPECT_EQ(table.GetNRows(), 2);
}

// ---- saved forms ----------------------------------------------------------------------------

// Two groups beside All Samples: CD4 (two members, one population with a
// gate) and Empty.
class GroupMgrFormsTest : public GroupMgrTest {
protected:
    void SetUp() override
    {
        GroupMgrTest::SetUp();
        cd4 = Shown("CD4");
        cd4->SetColor(RGBColor{0x1234, 0, 0xFFFF});
        cd4->SetStyle(3);
        cd4->Add(SampleIDT{0, 5, 7});
        cd4->Add(SampleIDT{1, 0, 9});
        FEventNumberGate* gate = cd4->GetGateMgr()->MakeEventGate();
        auto* lymph = new FGroupPopulationNode(SString("Lymph"), 1, gate->GetGateBit(), kPopulationNode, &w);
        cd4->GetNode()->InsertChild(lymph, false);
        lymph->SetSource(cd4, false);
        gate->SetPopulation(lymph);
        Shown("Empty");
        Mgr()->SetSortOrder(kGroupSortByTextStyle);
    }

    Bytes Written(bool asTemplate)
    {
        MemoryStream out;
        out.SetVersion(kCurrentVersion);
        SStringArray specs;
        out.SetGSCompression(&specs);
        Mgr()->Write(out, asTemplate);
        return Contents(out);
    }

    // A stream to read bytes from, with its own graph specification table.
    struct Reader {
        explicit Reader(const Bytes& bytes, SInt32 version = kCurrentVersion) : in(HandleOf(bytes))
        {
            in.SetVersion(version);
            in.SetGSCompression(&specs);
        }
        SStringArray specs;
        MemoryStream in;
    };

    FGroup* cd4 = nullptr;
};

TEST_F(GroupMgrFormsTest, TheBinaryFormIsPinnedAndTemplatesKeepNoMembers)
{
    // The records in writing order share one graph specification table.
    SStringArray specs;
    auto record = [&specs](FGroup* group) {
        MemoryStream s;
        s.SetVersion(kCurrentVersion);
        s.SetGSCompression(&specs);
        group->GetNode()->WriteSelf(s);
        return Contents(s);
    };
    auto owner = [](FGroup* group) {
        MemoryStream s;
        s.SetVersion(kCurrentVersion);
        group->WriteSelf(s);
        return Contents(s);
    };
    FGroup* all = Mgr()->AllSamplesGroup();
    FGroup* empty = Mgr()->FindByName(SString("Empty"));
    const Bytes head = Cat({BE32(3), BE32(3), BE32(1)});
    const Bytes members = Cat({BE32(2), BE32(0), BE32(5), BE32(7), BE32(1), BE32(0), BE32(9)});
    const Bytes allRecord = record(all), cd4Record = record(cd4), emptyRecord = record(empty);
    EXPECT_EQ(Written(false), Cat({head, allRecord, BE32(0), owner(all), cd4Record, members, owner(cd4),
                                   emptyRecord, BE32(0), owner(empty)}));
    EXPECT_EQ(Written(true), Cat({head, allRecord, BE32(0), owner(all), cd4Record, BE32(0), owner(cd4),
                                  emptyRecord, BE32(0), owner(empty)}));
}

TEST_F(GroupMgrFormsTest, TheBinaryFormReadsBackIntoAnotherWorkspace)
{
    const Bytes bytes = Written(false);
    FWorkspace other;
    // The binary reader starts without All Samples.
    other.GetGroupMgr()->TakeOut(other.GetGroupMgr()->AllSamplesGroup());
    other.GetGroupWidget()->GetListHead()->Child()->Delete();
    Reader reader(bytes);
    EXPECT_EQ(other.GetGroupMgr()->Read(reader.in, other.GetGroupWidget()), 3u);
    EXPECT_EQ(reader.in.GetMarker(), SInt32(bytes.size()));
    FGroupMgr* read = other.GetGroupMgr();
    EXPECT_EQ(read->GetSortOrder(), kGroupSortByTextStyle);
    ASSERT_EQ(read->GetCount(), 3);
    FGroup* copy = read->FindByName(SString("CD4"));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetID(), cd4->GetID());
    EXPECT_EQ(copy->GetStyle(), 3);
    EXPECT_EQ(copy->GetColor().red, 0x1234);
    EXPECT_EQ(copy->GetCount(), 2);
    EXPECT_EQ(copy->GetMember(1).reservedID, 1u);
    ASSERT_NE(copy->GetNode()->Child(), nullptr);
    EXPECT_EQ(Str(copy->GetNode()->Child()->OwnName()), "Lymph");
    EXPECT_NE(dynamic_cast<FGroupPopulationNode*>(copy->GetNode()->Child()), nullptr);
    // Shown in the pane in style order: All Samples, the italic CD4, Empty.
    std::vector<std::string> rows;
    for (FAnalysisNode* n = other.GetGroupWidget()->GetListHead()->Child(); n != nullptr; n = n->Next())
        rows.push_back(Str(n->OwnName()));
    EXPECT_EQ(rows, (std::vector<std::string>{"All Samples", "CD4", "Empty"}));
}

TEST_F(GroupMgrFormsTest, TheNextIDAndTheSortOrderByVersion)
{
    // The stored next ID below the IDs read is raised above them.
    const Bytes current = Written(false);
    const Bytes records(current.begin() + 12, current.end());
    {
        FWorkspace other;
        other.GetGroupMgr()->TakeOut(other.GetGroupMgr()->AllSamplesGroup());
        other.GetGroupWidget()->GetListHead()->Child()->Delete();
        Reader reader(Cat({BE32(3), BE32(1), BE32(1), records}));
        EXPECT_EQ(other.GetGroupMgr()->Read(reader.in, other.GetGroupWidget()), 3u);
    }
    // Lists without groups show the head's forms: version 88 has no next
    // ID (the manager's own stays), 104 no sort order.
    struct Case {
        SInt32 version;
        Bytes head;
        UInt32 next;
        SInt32 order;
    };
    const std::vector<Case> cases = {
        {88, BE32(0), 1, 0},
        {104, Cat({BE32(0), BE32(5)}), 5, 0},
        {kCurrentVersion, Cat({BE32(0), BE32(5), BE32(2)}), 5, 2},
        {kCurrentVersion, Cat({BE32(0), BE32(5), BE32(7)}), 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        FWorkspace other;
        Reader reader(c.head, c.version);
        EXPECT_EQ(other.GetGroupMgr()->Read(reader.in, other.GetGroupWidget()), c.next);
        EXPECT_EQ(reader.in.GetMarker(), SInt32(c.head.size()));
        EXPECT_EQ(other.GetGroupMgr()->GetNextGroupID(), c.next);
        EXPECT_EQ(other.GetGroupMgr()->GetSortOrder(), c.order);
    }
}

TEST_F(GroupMgrFormsTest, TheXMLFormIsPinnedAndRebuildsGroupsAndNodes)
{
    std::unique_ptr<SXMLElement> written(Mgr()->StreamToXML());
    SString text;
    written->StreamTo(text);
    const std::string xml = Str(text);
    // The list's own attributes and one "GroupNode" per group in list
    // order: the group's "Group" element first, then the node's attributes
    // (with "groupID") and its children.
    const char* const pinned[] = {
        "<Groups nextGroupID=\"3\" sortOrder=\"ByTextStyle\">\r <GroupNode groupID=\"0\" hasTwistDown=\"0\" "
        "nodeName=\"All Samples\" owningGroup=\"All Samples\">\r  <Group groupID=\"0\" TextStyle=\"Bold\" "
        "foreground=\"Black\">\r",
        "</GroupNode>\r <GroupNode groupID=\"1\" nodeName=\"CD4\" owningGroup=\"CD4\">\r  <Group groupID=\"1\" "
        "TextStyle=\"Italic\" "
        "foreground=\"4660,0,65535\" live=\"0\" synchronized=\"0\" stainMisMatch=\"1\">\r",
        "   <SampleRefs>\r    <SampleRef sampleID=\"7\" batchID=\"5\" />\r    <SampleRef sampleID=\"9\" "
        "reservedID=\"1\" />\r   </SampleRefs>\r",
        "  <Population hasTwistDown=\"0\" nodeName=\"Lymph\" owningGroup=\"CD4\">\r",
        "</GroupNode>\r <GroupNode groupID=\"2\" hasTwistDown=\"0\" nodeName=\"Empty\" owningGroup=\"Empty\">\r",
    };
    EXPECT_EQ(xml.rfind(pinned[0], 0), 0u) << xml;
    size_t at = 0;
    for (const char* part : pinned) {
        at = xml.find(part, at);
        EXPECT_NE(at, std::string::npos) << part;
    }
    const std::string end = "</GroupNode>\r</Groups>\r";
    EXPECT_EQ(xml.substr(xml.size() - end.size()), end);

    // Read from the document's text, as a saved file is.
    auto element = std::make_unique<SXMLElement>();
    SString source(xml.c_str());
    ASSERT_TRUE(element->StreamFrom(source));
    FWorkspace other;
    FGroupMgr* read = other.GetGroupMgr();
    ASSERT_TRUE(read->StreamFromXML(element.get()));
    FAnalysisReadContext context;
    EXPECT_EQ(other.GetGroupWidget()->StreamFromXML(element.get(), context), 3);
    // Each group is the context of its own tree only.
    EXPECT_EQ(context.group, nullptr);
    ASSERT_EQ(read->GetCount(), 3);
    EXPECT_EQ(read->GetNextGroupID(), 3u);
    EXPECT_EQ(read->GetSortOrder(), kGroupSortByTextStyle);
    FGroup* copy = read->FindByID(cd4->GetID());
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->GetNode(), nullptr);
    EXPECT_EQ(copy->GetNode()->GetGroup(), copy);
    EXPECT_EQ(Str(copy->GetName()), "CD4");
    EXPECT_EQ(copy->GetCount(), 2);
    ASSERT_NE(copy->GetNode()->Child(), nullptr);
    EXPECT_NE(dynamic_cast<FGroupPopulationNode*>(copy->GetNode()->Child()), nullptr);
    EXPECT_EQ(copy->GetNode()->Child()->GetSource(), copy);

    EXPECT_FALSE(read->StreamFromXML(nullptr));
}

TEST_F(GroupMgrFormsTest, ASavedGroupListReadsBackToTheSameBytesAndText)
{
    // Binary: read into a workspace without All Samples, written again.
    const Bytes bytes = Written(false);
    FWorkspace fromBytes;
    fromBytes.GetGroupMgr()->TakeOut(fromBytes.GetGroupMgr()->AllSamplesGroup());
    fromBytes.GetGroupWidget()->GetListHead()->Child()->Delete();
    Reader reader(bytes);
    fromBytes.GetGroupMgr()->Read(reader.in, fromBytes.GetGroupWidget());
    MemoryStream again;
    again.SetVersion(kCurrentVersion);
    SStringArray againSpecs;
    again.SetGSCompression(&againSpecs);
    fromBytes.GetGroupMgr()->Write(again, false);
    EXPECT_EQ(Contents(again), bytes);

    // XML: the document's text read into a new workspace, written again.
    std::unique_ptr<SXMLElement> written(Mgr()->StreamToXML());
    SString text;
    written->StreamTo(text);
    auto element = std::make_unique<SXMLElement>();
    SString source(text);
    ASSERT_TRUE(element->StreamFrom(source));
    FWorkspace fromText;
    ASSERT_TRUE(fromText.GetGroupMgr()->StreamFromXML(element.get()));
    FAnalysisReadContext context;
    fromText.GetGroupWidget()->StreamFromXML(element.get(), context);
    std::unique_ptr<SXMLElement> rewritten(fromText.GetGroupMgr()->StreamToXML());
    SString textAgain;
    rewritten->StreamTo(textAgain);
    EXPECT_EQ(Str(textAgain), Str(text));
}

TEST_F(GroupMgrFormsTest, IDsReadFromXMLStayUniqueAndAStrayGroupNodeIsSkipped)
{
    const char* document =
        "<Groups nextGroupID=\"2\">\r"
        " <GroupNode nodeName=\"First\"><Group /></GroupNode>\r"
        " <GroupNode groupID=\"0\" nodeName=\"All Samples\"><Group groupID=\"0\" /></GroupNode>\r"
        " <GroupNode groupID=\"6\" nodeName=\"Six\"><Group groupID=\"6\" /></GroupNode>\r"
        " <GroupNode groupID=\"9\" nodeName=\"Stray\"><Population nodeName=\"P\" /></GroupNode>\r"
        " <GroupNode groupID=\"8\" nodeName=\"Stray too\" />\r"
        "</Groups>\r";
    auto element = std::make_unique<SXMLElement>();
    SString text(document);
    ASSERT_TRUE(element->StreamFrom(text));
    FWorkspace other;
    FGroupMgr* read = other.GetGroupMgr();
    ASSERT_TRUE(read->StreamFromXML(element.get()));
    EXPECT_EQ(read->GetNextGroupID(), 7u);
    EXPECT_EQ(read->GetSortOrder(), kGroupSortByName);
    TheNotificationDouble().Reset();
    FAnalysisReadContext context;
    EXPECT_EQ(other.GetGroupWidget()->StreamFromXML(element.get(), context), 3);
    // The nodes naming no group are left out and reported once.
    EXPECT_EQ(TheNotificationDouble().notices.size(), 1u);
    EXPECT_EQ(Str(read->FindByID(6)->GetName()), "Six");
    EXPECT_EQ(Str(read->AllSamplesGroup()->GetName()), "All Samples");
    // A group without an ID gets one no other group has, and its node finds
    // it.
    FGroup* first = read->FindByName(SString("First"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetID(), 2u);
    EXPECT_EQ(first->GetNode()->GetGroup(), first);
    EXPECT_EQ(context.group, nullptr);
}

}  // namespace
