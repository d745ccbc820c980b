// The groups pane: the current group and the samples it shows, clicks that
// never select across two groups, its context menu and commands, deleting
// groups and group analyses, and drops onto group nodes.
#include "Platform/Framework/UEventPump.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "Platform/PowerPlant/URegistrar.h"
#include "SClass/PanesAndViews/SDragTask.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Analysis/Platforms/Comparison/FComparisonNode.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Analysis/Workspace/Nodes/ControlFlags.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/Analysis/Workspace/Nodes/TwistListRootNode.h"
#include "Source/Documents/Workspace/UWorkspaceGroupDialogs.h"
#include "Tests/Source/Groups/GroupTestSupport.h"
#include "Tests/Support/ScopedService.h"

using namespace group_test;

namespace {

class GroupPaneTest : public GroupTreeFixture {
protected:
    void SetUp() override
    {
        GroupTreeFixture::SetUp();
        // The deletion question is a framework dialog.
        URegistrar::RegisterFrameworkClasses();
        TheNotificationDouble().Reset();
        TheMenuTrackerDouble().Reset();
        StDialogHandler::ClearPreparedAnswers();
        lymph = AddPopulation(node, "Lymph");
        singlets = AddPopulation(node, "Singlets");
        a = Member("A");
        b = GatedSample("B", {});
        c = Member("C");
        other = NewGroup("H");
        pane()->InsertNodeElement(other->GetNode(), nullptr, true);
        x = AddPopulationTo(other, "X");
        for (FGroupNode* n : {node, other->GetNode()}) n->ShowSublist(true);
    }
    void TearDown() override { StDialogHandler::ClearPreparedAnswers(); }

    FGroupTwistWidget* pane() { return w.GetGroupWidget(); }

    FGroupPopulationNode* AddPopulationTo(FGroup* g, const char* name)
    {
        FEventNumberGate* gate = g->GetGateMgr()->MakeEventGate();
        gate->SetGateBounds(0, 9);
        auto* population = new FGroupPopulationNode(SString(name), 1, gate->GetGateBit(), kPopulationNode, &w);
        g->GetNode()->InsertChild(population, false);
        gate->SetPopulation(population);
        return population;
    }

    void Click(TwistListNode* n, EventModifiers modifiers = 0)
    {
        SMouseDownEvent event{};
        event.macEvent.modifiers = modifiers;
        const SInt32 row = pane()->RowOfNode(n);
        ASSERT_GE(row, 0);
        pane()->SelectOrDragCell(row, event);
    }

    // The selected rows by name, in outline order.
    std::vector<std::string> Selected()
    {
        TSArray<FAnalysisNode*> nodes;
        pane()->GetSelectedNodes(nodes);
        std::vector<std::string> out;
        for (SInt32 i = 0; i < nodes.GetCount(); ++i) out.push_back(Str(nodes[i]->OwnName()));
        return out;
    }
    // "+" for a sample shown in the samples pane, "-" for a hidden one.
    std::string Visible()
    {
        std::string out;
        for (FSample* s : {a, b, c}) out += s->GetNode()->IsVisible() ? "+" : "-";
        return out;
    }

    FGroupPopulationNode* lymph = nullptr;
    FGroupPopulationNode* singlets = nullptr;
    FGroupPopulationNode* x = nullptr;
    FSample* a = nullptr;
    FSample* b = nullptr;
    FSample* c = nullptr;
    FGroup* other = nullptr;
};

}  // namespace

// ---- the current group ------------------------------------------------------------------------

TEST_F(GroupPaneTest, ChoosingAGroupShowsItsSamplesAndNothingChosenMeansAllSamples)
{
    FGroup* all = w.GetAllSamplesGroup();
    EXPECT_EQ(pane()->GetCurrentGroup(), all);

    Click(node);
    EXPECT_EQ(w.GetCurrentGroup(), group);
    EXPECT_EQ(Visible(), "+-+");
    EXPECT_TRUE(pane()->IsGroupSelected());

    // A population of the group keeps its group current.
    Click(lymph);
    EXPECT_EQ(pane()->GetCurrentGroup(), group);
    EXPECT_FALSE(pane()->IsGroupSelected());
    EXPECT_EQ(Visible(), "+-+");

    Click(other->GetNode());
    EXPECT_EQ(Visible(), "---");
    Click(all->GetNode());
    EXPECT_EQ(w.GetCurrentGroup(), all);
    EXPECT_EQ(Visible(), "+++");

    // With nothing selected the pane selects All Samples itself.
    pane()->GetListHead()->SelectNone();
    w.SetModified(false);
    EXPECT_EQ(pane()->CurrentSelectedNode(), all->GetNode());
    EXPECT_TRUE(all->GetNode()->IsSelected());
    EXPECT_TRUE(w.IsModified());
}

TEST_F(GroupPaneTest, ClicksNeverSelectAcrossTwoGroups)
{
    struct Case {
        const char* what;
        std::vector<TwistListNode*> before;
        TwistListNode* clicked;
        EventModifiers modifiers;
        std::vector<std::string> after;
    };
    const Case cases[] = {
        {"plain click in another group", {lymph}, x, 0, {"X"}},
        {"command-click in another group", {lymph}, x, cmdKey, {"X"}},
        {"shift-click in another group", {lymph}, x, shiftKey, {"X"}},
        {"command-click in the same group adds", {lymph}, singlets, cmdKey, {"Lymph", "Singlets"}},
        {"shift-click in the same group extends", {lymph}, singlets, shiftKey, {"Lymph", "Singlets"}},
        {"command-click on the group node selects it alone", {lymph, singlets}, node, cmdKey, {"G"}},
        {"a click after the group node selects the node alone", {node}, lymph, cmdKey, {"Lymph"}},
        {"deselecting the last node leaves its group selected", {lymph}, lymph, cmdKey, {"G"}},
        {"shift-click on a selected node changes nothing", {lymph, singlets}, lymph, shiftKey, {"Lymph", "Singlets"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        pane()->GetListHead()->SelectNone();
        for (TwistListNode* n : k.before) n->SetSelected(pane()->RowOfNode(n));
        Click(k.clicked, k.modifiers);
        EXPECT_EQ(Selected(), k.after);
    }
}

TEST_F(GroupPaneTest, AMarqueeOverTwoGroupsKeepsTheRowsOfTheFirstOnesGroup)
{
    auto* pump = dynamic_cast<HeadlessEventPump*>(&EventPumpService::Get());
    if (pump == nullptr) GTEST_SKIP() << "no headless event pump installed";
    // From the middle of Lymph's row down to X's, the button already up.
    const SInt16 h = 5;
    auto middleOf = [&](TwistListNode* n) {
        return static_cast<SInt16>(pane()->RowOfNode(n) * pane()->GetRowHeight() + pane()->GetRowHeight() / 2);
    };
    SMouseDownEvent event{};
    event.whereLocal = Point{middleOf(lymph), h};
    Point end{middleOf(x), h};
    pane()->LocalToPortPoint(end);
    pane()->PortToGlobalPoint(end);
    const Point oldMouse = pump->mouse;
    const bool oldButton = pump->button;
    pump->mouse = end;
    pump->button = false;
    pane()->MarqueSelection(pane()->RowOfNode(lymph), event);
    pump->mouse = oldMouse;
    pump->button = oldButton;
    EXPECT_EQ(Selected(), (std::vector<std::string>{"Lymph", "Singlets"}));
    EXPECT_EQ(w.GetCurrentGroup(), group);
}

// ---- deleting -----------------------------------------------------------------------------------

TEST_F(GroupPaneTest, AllSamplesCannotBeDeletedAndAGroupGoesOnlyWhenConfirmed)
{
    FGroup* all = w.GetAllSamplesGroup();
    Click(all->GetNode());
    pane()->DeleteSelection(true);
    ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
    EXPECT_EQ(TheNotificationDouble().notices[0].message, "You can't delete the All Samples group.");
    EXPECT_EQ(w.GetGroupMgr()->FindByID(kAllSamplesGroupID), all);

    const UInt32 id = group->GetID();
    Click(node);
    TheNotificationDouble().confirmAnswers.Push('Canc');
    pane()->DeleteSelection(true);
    EXPECT_EQ(w.GetGroupMgr()->FindByID(id), group);
    EXPECT_EQ(Visible(), "+-+");

    TheNotificationDouble().confirmAnswers.Push('Conf');
    pane()->DeleteSelection(true);
    ASSERT_EQ(TheNotificationDouble().confirmations.size(), 2u);
    EXPECT_EQ(w.GetGroupMgr()->FindByID(id), nullptr);
    EXPECT_EQ(w.GetCurrentGroup(), all);
    EXPECT_EQ(Visible(), "+++");
    // The samples themselves stay, with their copies now their own.
    EXPECT_EQ(w.GetSampleMgr()->SampleCount(), 3);
    FAnalysisNode* copy = ChildNamed(a->GetNode(), "Lymph");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetSource(), nullptr);
}

TEST_F(GroupPaneTest, DeletingAGroupAnalysisTreatsTheSamplesCopiesAsAnswered)
{
    struct Case {
        MessageT answer;
        bool groupKeeps;
        std::vector<bool> samplesKeep;  // A, C
    };
    const Case cases[] = {
        {'Canc', true, {true, true}},
        {'Dele', false, {false, false}},
        {'Allo', false, {true, true}},
        {'Sv1S', false, {true, false}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(reinterpret_cast<const char*>(&k.answer), 4));
        if (ChildNamed(node, "Singlets") == nullptr) singlets = AddPopulation(node, "Singlets");
        for (FSample* s : {a, c})
            if (ChildNamed(s->GetNode(), "Singlets") == nullptr) group->AddAnalysesToSample(s);
        pane()->GetListHead()->SelectNone();
        Click(singlets);
        StDialogHandler::PrepareAnswer(k.answer);
        pane()->DeleteSelection(true);
        EXPECT_EQ(ChildNamed(node, "Singlets") != nullptr, k.groupKeeps);
        EXPECT_EQ(ChildNamed(a->GetNode(), "Singlets") != nullptr, k.samplesKeep[0]);
        EXPECT_EQ(ChildNamed(c->GetNode(), "Singlets") != nullptr, k.samplesKeep[1]);
        if (!k.groupKeeps) {
            // What a sample kept is its own now; the group's node is selected.
            for (FSample* s : {a, c}) {
                if (FAnalysisNode* kept = ChildNamed(s->GetNode(), "Singlets")) {
                    EXPECT_EQ(kept->GetSource(), nullptr);
                }
            }
            EXPECT_EQ(Selected(), std::vector<std::string>{"G"});
        }
        // The other analysis is untouched.
        EXPECT_NE(ChildNamed(a->GetNode(), "Lymph"), nullptr);
    }
}

// ---- the context menu and the commands ------------------------------------------------------------

TEST_F(GroupPaneTest, TheContextMenuDuplicatesTheGroupAndRefusesToEditAllSamples)
{
    Click(node);
    const SInt32 before = w.GetGroupMgr()->GetCount();
    TheMenuTrackerDouble().answers.Push(SInt16(3));  // "Duplicate group without samples"
    pane()->DoCommandClick(SMouseDownEvent{});
    EXPECT_EQ(w.GetGroupMgr()->GetCount(), before + 1);

    // Editing All Samples: a notice, no dialog.
    Click(w.GetAllSamplesGroup()->GetNode());
    ASSERT_TRUE(ObeyGroupPaneCommand(&w, 2019, pane(), nullptr));
    ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
    EXPECT_EQ(TheNotificationDouble().notices[0].message, "You cannot edit the attributes of the \"All Samples\" group.");

    // Select All selects the current group's samples in the samples pane.
    Click(node);
    ASSERT_TRUE(ObeyGroupPaneCommand(&w, 16, w.GetSampleWidget(), nullptr));
    EXPECT_TRUE(a->GetNode()->IsSelected());
    EXPECT_FALSE(b->GetNode()->IsSelected());
    EXPECT_TRUE(c->GetNode()->IsSelected());
    // Commands of the pane on duty only are left to the samples pane.
    EXPECT_FALSE(ObeyGroupPaneCommand(&w, 'Dele', w.GetSampleWidget(), nullptr));
    EXPECT_FALSE(GroupPaneCommandAvailable(&w, 'Dele', w.GetSampleWidget()));
    EXPECT_TRUE(GroupPaneCommandAvailable(&w, 'Dele', pane()));
}

TEST_F(GroupPaneTest, OpeningAGroupRowEditsItsDefinitionAndOtherRowsOpenAsUsual)
{
    struct EditedGroups : IWorkspaceGroupDialogs {
        void RunCreateGroupDialog(FWorkspace*) override {}
        void RunEditGroupDialog(FWorkspace*, FGroup* g) override { edited.push_back(g); }
        MessageT RunGroupSortDialog(SInt32, MessageT&) override { return kGroupSortCancel; }
        std::vector<FGroup*> edited;
    } dialogs;
    ScopedService<WorkspaceGroupDialogs> workspaceGroupDialogsSwap(&dialogs);
    Click(node);
    pane()->OpenSelectedElements(false, false);
    Click(lymph);
    pane()->OpenSelectedElements(false, false);
    EXPECT_EQ(dialogs.edited, std::vector<FGroup*>{group});
}

TEST_F(GroupPaneTest, SelectEquivalentNodesSelectsTheCopiesInTheGroupsSamples)
{
    Click(lymph);
    pane()->SelectEquivalentNodes();
    for (FSample* s : {a, c}) {
        FAnalysisNode* copy = ChildNamed(s->GetNode(), "Lymph");
        ASSERT_NE(copy, nullptr);
        EXPECT_TRUE(copy->IsSelected());
        EXPECT_FALSE(ChildNamed(s->GetNode(), "Singlets")->IsSelected());
    }
}

// ---- drops ----------------------------------------------------------------------------------------

TEST_F(GroupPaneTest, OnlyTheKindsAGroupTakesAreAcceptable)
{
    struct Case {
        UInt32 dragged, target;
        bool ok;
    };
    const Case cases[] = {
        {0, kGroupNode, false},
        {kSampleNode, kGroupNode, true},
        {kSampleNode, kPopulationNode, false},
        {kPopulationNode, kGroupNode, true},
        {kStatisticNode, kPopulationNode, true},
        {kOverlayNode, kGroupNode, true},
        {kGraphNode, kOverlayNode, false},
        {kPopulationNode, kOverlayNode, true},
        {kPopulationNode, kStatisticNode, false},
        {kPopulationNode, kSampleNode, false},
    };
    for (const Case& k : cases)
        EXPECT_EQ(pane()->ItemTypeIsAcceptable(k.dragged, k.target), k.ok) << k.dragged << " onto " << k.target;
}

TEST_F(GroupPaneTest, ASampleDroppedOnAGroupJoinsItButAllSamplesTakesNothing)
{
    auto dropSample = [&](FSample* s, FAnalysisNode* target) {
        DragInfoRec record;
        InitDragInfoRec(record);
        SetDragWorkspace(record, &w);
        SetDragNode(record, s->GetNode());
        unsigned long flags = kDefaultDropControlFlags;
        pane()->HandleDrop(record, target, flags);
    };
    const SInt32 allBefore = w.GetAllSamplesGroup()->GetCount();
    dropSample(b, w.GetAllSamplesGroup()->GetNode());
    EXPECT_EQ(w.GetAllSamplesGroup()->GetCount(), allBefore);

    dropSample(b, other->GetNode());
    EXPECT_TRUE(other->ContainsSample(b));
    EXPECT_FALSE(group->ContainsSample(b));

    // A record from a workspace that has closed since is refused quietly.
    auto* closed = new FWorkspace;
    DragInfoRec stale;
    InitDragInfoRec(stale);
    SetDragWorkspace(stale, closed);
    SetDragNode(stale, b->GetNode());
    delete closed;
    unsigned long flags = kDefaultDropControlFlags;
    pane()->HandleDrop(stale, node, flags);
    EXPECT_FALSE(group->ContainsSample(b));
    EXPECT_TRUE(TheFailedCheckDouble().reports.empty());

}

TEST_F(GroupPaneTest, AnAnalysisDroppedOnAGroupReachesEveryMemberOnce)
{
    // Dropped from the other group's tree onto this group's node.
    DragInfoRec record;
    InitDragInfoRec(record);
    SetDragWorkspace(record, &w);
    SetDragNode(record, x);
    unsigned long flags = kDefaultDropControlFlags;
    pane()->HandleDrop(record, node, flags);
    ASSERT_NE(ChildNamed(node, "X"), nullptr);
    for (FSample* s : {a, c}) {
        FAnalysisNode* copy = ChildNamed(s->GetNode(), "X");
        ASSERT_NE(copy, nullptr) << Str(s->GetInfo().name);
        EXPECT_EQ(copy->GetSource(), group);
    }
    EXPECT_EQ(ChildNamed(b->GetNode(), "X"), nullptr);
    EXPECT_TRUE(TestBits(static_cast<UInt32>(flags), kDropGroupApplication));
    // The same-name question counts as asked: no question reached the person.
    EXPECT_EQ(TheAnalysisNodeQuestionsDouble().dupAsked, 0);
}

// A population dropped on a group's comparison becomes its control, and every
// member's copy of the comparison names the same control.
TEST_F(GroupPaneTest, APopulationDroppedOnAGroupComparisonBecomesTheControlOfEveryMember)
{
    auto* comparison = new FComparisonNode(lymph);
    lymph->InsertChild(comparison, false);
    // A comparison over a parameter a member lacks leaves that member.
    comparison->GetGraphSpec(1)->SetXAxisName(SString("FSC-A"));
    comparison->SetSource(group, false);
    DragInfoRec record;
    InitDragInfoRec(record);
    SetDragWorkspace(record, &w);
    SetDragNode(record, singlets);
    unsigned long flags = kDefaultDropControlFlags;
    pane()->HandleDrop(record, comparison, flags);
    EXPECT_EQ(Str(comparison->GetControlName()), "Singlets");
    const std::string name = Str(comparison->OwnName());
    for (FSample* s : {a, c}) {
        SCOPED_TRACE(Str(s->GetInfo().name));
        auto* copy = dynamic_cast<FComparisonNode*>(ChildNamed(ChildNamed(s->GetNode(), "Lymph"), name.c_str()));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(Str(copy->GetControlName()), "Singlets");
        EXPECT_EQ(copy->GetSource(), group);
    }
    EXPECT_EQ(ChildNamed(b->GetNode(), "Lymph"), nullptr);
    EXPECT_TRUE(TheFailedCheckDouble().reports.empty());
}
