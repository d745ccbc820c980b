// The workspace's group commands: groups made from samples (named, asked
// for, cancelled), the current group and what the samples pane shows, a
// group leaving, removing a sample from the current group, and the order of
// the groups pane.
#include "SClass/Strings/SStringFormat.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Analysis/Groups/FGroupMgr.h"
#include "Source/Data/Sample/FSampleList.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Analysis/Workspace/Nodes/FGroupNode.h"
#include "Source/UI/Workspace/TwistWidgets/FGroupTwistWidget.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/Documents/Workspace/UWorkspaceGroupDialogs.h"
#include "Tests/Source/Workspace/WorkspaceSampleBuilders.h"
#include "Tests/Support/ServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs the group commands on a real FWorkspace holding three bare samples, A, B and C, while test
// doubles stand in for the dialogs and the usage counts. Each test makes its groups, calls one
// command and then reads the result back from the groups pane's nodes, the visibility of the
// sample rows and the group manager. Answers for a dialog must be pushed before the command that
// opens it. The fixture builds the workspace before SetUp runs, so the doubles are in place for
// the commands but not for the workspace's constructor.
class WorkspaceGroupsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallServiceDoubles();
        // Emptied so that the single use expected later in entry 22 is counted from nothing.
        TheTaskApplicationDouble().usage.clear();
        for (const char* name : {"A", "B", "C"}) samples.push_back(wssample::AddBareSample(workspace, name));
        // Cleared after the samples are added, so that a modified workspace in a test comes from
        // the group command under test.
        workspace.SetModified(false);
    }

    // The group nodes of the groups pane, in order, by name.
    std::vector<std::string> GroupRows()
    {
        std::vector<std::string> out;
        // Walks only the direct children of the list head; the head itself gives no row.
        for (FAnalysisNode* n = workspace.GetGroupWidget()->GetListHead()->Child(0); n != nullptr; n = n->Next(0)) {
            SString name;
            n->GetName(name);
            out.push_back(Str(name));
        }
        return out;
    }
    // "+" for a visible sample row, "-" for a hidden one, in sample order.
    std::string Visible()
    {
        std::string out;
        // One character per sample in the order A, B, C, so "+-+" means that only B is hidden.
        for (FSample* s : samples) out += s->GetNode()->IsVisible() ? "+" : "-";
        return out;
    }
    std::vector<std::string> Members(FGroup* g)
    {
        std::vector<std::string> out;
        // A group holds sample IDs, so each is looked up for its name. Every member must still be
        // in the workspace, because the lookup's result is used at once.
        for (SInt32 i = 0; i < g->GetCount(); ++i) out.push_back(Str(workspace.FindSampleByID(g->GetMember(i))->GetInfo().name));
        return out;
    }
    FGroup* MakeGroup(const char* name, std::vector<FSample*> members)
    {
        FSampleList list;
        for (FSample* s : members) list.Add(s);
        SString n(name);
        // With false as the last argument no name is asked for, so callers need not push dialog
        // answers. The naming test below passes true.
        return workspace.CreateGroupFromSampleList(list, n, false);
    }

    FWorkspace workspace;
    std::vector<FSample*> samples;
};

// ---- making groups ------------------------------------------------------------------------

TEST_F(WorkspaceGroupsTest, GroupFromSampleListKeepsListOrderAndIsShown)
{
    // C is given before A, so a group that sorted its members or followed the workspace's order
    // would fail the check.
    FGroup* g = MakeGroup("Pair", {samples[2], samples[0]});
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(Members(g), (std::vector<std::string>{"C", "A"}));
    // Colour and style are not passed in; these are the values a group gets when it is created.
    EXPECT_EQ(g->GetColor().blue, 50000);
    EXPECT_EQ(g->GetColor().red, 0);
    EXPECT_EQ(g->GetStyle(), 3);
    EXPECT_EQ(GroupRows(), (std::vector<std::string>{"All Samples", "Pair"}));
    SString name("Pair");
    EXPECT_EQ(workspace.GetGroupByName(name), g);
    EXPECT_TRUE(workspace.IsModified());
}

TEST_F(WorkspaceGroupsTest, NamingTheGroupAsksAndACancelRemovesIt)
{
    struct Case {
        const char* what;
        std::vector<GroupNodeDialogsDouble::Step> steps;
        bool made;
        // Read only when a group is made; the cancelled case leaves the loop before it is
        // compared.
        const char* name;
    };
    const Case cases[] = {
        {"cancelled", {{std::nullopt, std::nullopt, std::nullopt, kGroupNameCancel}}, false, ""},
        {"named", {{std::string("Named"), std::nullopt, std::nullopt, kGroupNameOkay}}, true, "Named"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Reset comes before the push, so that each case has only its own answer and its count of
        // opened dialogs starts at zero.
        TheGroupNodeDialogsDouble().Reset();
        TheGroupNodeDialogsDouble().steps.PushAll(c.steps);
        // Taken anew for each case, so the checks measure the change this case makes: none after a
        // cancel, one more group after a name.
        const SInt32 before = workspace.GetGroupMgr()->GetCount();
        const std::vector<std::string> rowsBefore = GroupRows();
        FSampleList list;
        list.Add(samples[1]);
        SString name("Proposed");
        FGroup* g = workspace.CreateGroupFromSampleList(list, name, true);
        EXPECT_EQ(TheGroupNodeDialogsDouble().opened, 1);
        if (!c.made) {
            EXPECT_EQ(g, nullptr);
            EXPECT_EQ(workspace.GetGroupMgr()->GetCount(), before);
            EXPECT_EQ(GroupRows(), rowsBefore);
            continue;
        }
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(Str(g->GetName()), c.name);
        EXPECT_EQ(Members(g), (std::vector<std::string>{"B"}));
        EXPECT_EQ(workspace.GetGroupMgr()->GetCount(), before + 1);
    }
}

TEST_F(WorkspaceGroupsTest, GroupFromSelectedRowsIsNamedWithTodaysDigits)
{
    // Nothing selected: no group, no question.
    workspace.MakeGroupFromSamples();
    EXPECT_EQ(TheGroupNodeDialogsDouble().opened, 0);
    // The one group already there is All Samples.
    EXPECT_EQ(workspace.GetGroupMgr()->GetCount(), 1);

    // The zero does not mean false: this call selects the row, as the members A and C checked at
    // the end show.
    samples[0]->GetNode()->SetSelected(SInt32(0));
    samples[2]->GetNode()->SetSelected(SInt32(0));
    // The person keeps the proposed name.
    TheGroupNodeDialogsDouble().steps.Push(GroupNodeDialogsDouble::Step{std::nullopt, std::nullopt, std::nullopt, kGroupNameOkay});
    workspace.MakeGroupFromSamples();
    SString today;
    GetNumericDateStr(today);
    // Checked first, because an empty date would make both sides of the name comparisons " Group"
    // and let them pass.
    ASSERT_EQ(today.Length(), 8);
    EXPECT_EQ(TheGroupNodeDialogsDouble().setupName, Str(today) + " Group");
    ASSERT_EQ(workspace.GetGroupMgr()->GetCount(), 2);
    // Groups are counted from zero, so 1 is the new group after All Samples.
    FGroup* g = workspace.GetGroupMgr()->GetGroup(1);
    EXPECT_EQ(Str(g->GetName()), Str(today) + " Group");
    EXPECT_EQ(Members(g), (std::vector<std::string>{"A", "C"}));
}

TEST_F(WorkspaceGroupsTest, NewGroupByNameCountsItsUseAndShowsItsNode)
{
    SString name("Named");
    FGroup* g = workspace.CreateNewGroup(name);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(TheTaskApplicationDouble().usage[22], 1.0f);
    EXPECT_EQ(GroupRows(), (std::vector<std::string>{"All Samples", "Named"}));
    EXPECT_EQ(g->GetCount(), 0);

    // The create-group command runs its dialog.
    workspace.CreateGroup();
    EXPECT_EQ(TheWorkspaceGroupDialogsDouble().createDialogs, 1);
}

// ---- the current group --------------------------------------------------------------------

TEST_F(WorkspaceGroupsTest, SettingTheGroupShowsItsSamplesAndSelectsItsNode)
{
    FGroup* pair = MakeGroup("Pair", {samples[0], samples[2]});
    FGroup* all = workspace.GetAllSamplesGroup();

    workspace.SetGroup(pair->GetID(), true);
    EXPECT_EQ(Visible(), "+-+");
    EXPECT_TRUE(pair->GetNode()->IsSelected());
    EXPECT_FALSE(all->GetNode()->IsSelected());
    EXPECT_EQ(workspace.GetCurrentGroup(), pair);
    EXPECT_EQ(workspace.GetGroupWidget()->GetCurrentGroup(), pair);

    // A hidden sample's selection goes.
    samples[1]->GetNode()->SetSelected(SInt32(0));
    // The group is already current, yet setting it again must still clear the selection of the
    // hidden B.
    workspace.SetGroup(pair->GetID(), true);
    EXPECT_FALSE(samples[1]->GetNode()->IsSelected());

    workspace.AllSamples();
    EXPECT_EQ(Visible(), "+++");
    EXPECT_TRUE(all->GetNode()->IsSelected());
    EXPECT_FALSE(pair->GetNode()->IsSelected());
    EXPECT_EQ(workspace.GetCurrentGroup(), all);

    // An unknown group: nothing selected in the groups pane, every sample
    // shown.
    workspace.SetGroup(pair->GetID(), true);
    workspace.SetGroup(999, true);
    EXPECT_EQ(Visible(), "+++");
    EXPECT_FALSE(pair->GetNode()->IsSelected());
    EXPECT_FALSE(all->GetNode()->IsSelected());
}

TEST_F(WorkspaceGroupsTest, NotExclusiveAddsTheGroupsSamplesToThoseShown)
{
    FGroup* first = MakeGroup("First", {samples[0]});
    FGroup* second = MakeGroup("Second", {samples[1]});
    workspace.SetGroup(first->GetID(), true);
    EXPECT_EQ(Visible(), "+--");
    // False keeps A visible and adds B, giving "++-"; an exclusive switch would give "-+-".
    workspace.SetGroup(second->GetID(), false);
    EXPECT_EQ(Visible(), "++-");
}

TEST_F(WorkspaceGroupsTest, SelectOneGroupOnlyMarksAllSamples)
{
    FGroup* pair = MakeGroup("Pair", {samples[0]});
    workspace.SetGroup(pair->GetID(), true);
    workspace.SelectOneGroup();
    EXPECT_TRUE(workspace.GetAllSamplesGroup()->GetNode()->IsSelected());
    // The samples pane is left as it was.
    EXPECT_EQ(Visible(), "+--");
}

TEST_F(WorkspaceGroupsTest, ADyingGroupLeavesTheManagerAndStopsBeingCurrent)
{
    FGroup* pair = MakeGroup("Pair", {samples[0]});
    workspace.SetGroup(pair->GetID(), true);
    FGroupNode* node = pair->GetNode();
    workspace.GroupDying(pair);
    // The group's ID is read after GroupDying, which therefore must not delete the group.
    EXPECT_EQ(workspace.GetGroupMgr()->FindByID(pair->GetID()), nullptr);
    EXPECT_EQ(workspace.GetCurrentGroup(), workspace.GetAllSamplesGroup());
    // The test disposes of the node itself, unlinking it before deleting it.
    node->TakeOut();
    node->Delete();
}

TEST_F(WorkspaceGroupsTest, RemovingASampleFromTheCurrentGroupShowsTheGroupAgain)
{
    FGroup* pair = MakeGroup("Pair", {samples[0], samples[2]});
    // Not exclusive, so all three rows stay visible and the later change of view can come only
    // from the removal.
    workspace.SetGroup(pair->GetID(), false);
    EXPECT_EQ(Visible(), "+++");
    UInt32 flags = 0;
    workspace.RemoveSampleFromActiveGroups(samples[2]->GetSampleID(), flags);
    EXPECT_EQ(Members(pair), (std::vector<std::string>{"A"}));
    // B is hidden as well as the removed C, so the group is shown exclusively again; hiding just
    // the removed sample would give "++-".
    EXPECT_EQ(Visible(), "+--");
    // The sample stays in the workspace.
    EXPECT_EQ(workspace.GetSampleMgr()->SampleCount(), 3);

    // With the flag that keeps the pane, the view is left alone.
    workspace.AllSamples();
    workspace.SetGroup(pair->GetID(), false);
    flags = kGroupDeleteNoReshow;
    workspace.RemoveSampleFromActiveGroups(samples[0]->GetSampleID(), flags);
    EXPECT_EQ(pair->GetCount(), 0);
    EXPECT_EQ(Visible(), "+++");
}

// ---- the order of the groups pane -----------------------------------------------------------

TEST_F(WorkspaceGroupsTest, GroupSortDialogSetsTheOrder)
{
    struct Case {
        MessageT hit;
        MessageT button;
        // The order expected after the dialog closes. The cases build on each other: the cancelled
        // one picks style but keeps the sample count order set by the case before it.
        SInt32 order;
        bool modified;
    };
    const Case cases[] = {
        {kGroupSortOkay, kGroupSortByNumberButton, kGroupSortBySampleCount, true},
        {kGroupSortCancel, kGroupSortByStyleButton, kGroupSortBySampleCount, false},
        {kGroupSortOkay, kGroupSortByStyleButton, kGroupSortByTextStyle, true},
        {kGroupSortOkay, kGroupSortByNameButton, kGroupSortByName, true},
    };
    SInt32 previous = workspace.GetGroupMgr()->GetSortOrder();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        workspace.SetModified(false);
        TheWorkspaceGroupDialogsDouble().sortAnswers.Push(WorkspaceGroupDialogsDouble::SortAnswer{c.hit, c.button});
        workspace.SortGroups();
        // The dialog must open with the order in force before this case, which the loop carries
        // along in previous.
        EXPECT_EQ(TheWorkspaceGroupDialogsDouble().sortDialogs.back(), previous);
        EXPECT_EQ(workspace.GetGroupMgr()->GetSortOrder(), c.order);
        EXPECT_EQ(workspace.IsModified(), c.modified);
        previous = c.order;
    }
}

TEST_F(WorkspaceGroupsTest, GroupsSortedBySampleCountReorderThePane)
{
    MakeGroup("Big", {samples[0], samples[1], samples[2]});
    MakeGroup("Alone", {samples[0]});
    // Big was made first but stands last, so the pane starts out in name order, not in order of
    // creation.
    EXPECT_EQ(GroupRows(), (std::vector<std::string>{"All Samples", "Alone", "Big"}));
    TheWorkspaceGroupDialogsDouble().sortAnswers.Push(
        WorkspaceGroupDialogsDouble::SortAnswer{kGroupSortOkay, kGroupSortByNumberButton});
    workspace.SortGroups();
    // The larger group comes first, three samples before one, and All Samples keeps the top row.
    EXPECT_EQ(GroupRows(), (std::vector<std::string>{"All Samples", "Big", "Alone"}));
}

}  // namespace
