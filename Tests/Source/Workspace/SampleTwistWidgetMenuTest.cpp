// The samples pane's context menu and the selection and scrolling helpers
// that the workspace's commands and other windows use.
#include "Platform/PowerPlant/LMenu.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Data/Sample/FSampleList.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Analysis/Workspace/Nodes/FGraphNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/Analysis/Workspace/Nodes/SNodeList.h"
#include "Source/Analysis/Workspace/Nodes/TwistListRootNode.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"
#include "Source/Documents/Workspace/UWorkspaceCommandService.h"
#include "Tests/Source/Workspace/WorkspaceSampleBuilders.h"
#include "Tests/Support/ServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// A statistic row: an analysis node of the statistic kind.
class MenuStatRow : public FAnalysisNode {
public:
    MenuStatRow(const char* name, FWorkspace* workspace)
        : FAnalysisNode(nullptr, 1, kStatisticNode, SString(name), workspace)
    {
    }
};

// The pane with its hold delay in reach.
class DelayProbePane : public FSampleTwistWidget {
public:
    using FSampleTwistWidget::FSampleTwistWidget;
    using TwistWidget::ContextMenuDelay;
};

class SampleTwistWidgetMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallServiceDoubles();
        // Seven bare samples, s0 to s6, in row order. The expected selections and the index in Row
        // rely on these numbers.
        for (int i = 0; i < 7; ++i) samples.push_back(NewSample(("s" + std::to_string(i)).c_str()));
    }
    void TearDown() override
    {
        // The clipboard list is a global that a test may have filled, and it was made with a
        // pointer to this workspace. It is deleted here because TearDown runs before the fixture's
        // members are destroyed; deleting null is harmless.
        delete gScrapNodeList;
        gScrapNodeList = nullptr;
    }

    FSample* NewSample(const char* name)
    {
        // The samples differ in name but share one file name.
        return wssample::AddBareSample(workspace, name, {}, wssample::kBareSampleFileName);
    }
    static FAnalysisNode* Add(FAnalysisNode* parent, FAnalysisNode* node)
    {
        // Opening the parent's sublist makes the new node a shown row; under a closed parent it
        // would not be one. The node is returned so that calls can be nested into a deeper tree.
        parent->InsertChild(node, false);
        parent->ShowSublist(true);
        return node;
    }
    FSampleTwistWidget* Pane() { return workspace.GetSampleWidget(); }
    FAnalysisNode* Row(int i) { return samples[static_cast<size_t>(i)]->GetNode(); }
    void Select(std::vector<TwistListNode*> nodes)
    {
        // The old selection is dropped first, so the given nodes are the whole selection
        // afterwards. SetSelected selects a node even with the argument 0. The row numbers are set
        // last, when all nodes are marked.
        Pane()->GetListHead()->SelectNone();
        for (TwistListNode* n : nodes) n->SetSelected(0);
        Pane()->SetSelectedRowNumbers();
    }
    // The selected rows by name, in row order.
    std::string Selected()
    {
        std::string out;
        // Walks the selected nodes from the head of the list and joins their names, as in
        // "s0,s3,s6". An empty selection gives an empty string.
        for (TwistListNode* n = Pane()->GetListHead()->FirstSelected(); n != nullptr; n = n->NextSelected(true)) {
            SString name;
            n->GetName(name);
            out += (out.empty() ? "" : ",") + Str(name);
        }
        return out;
    }
    // The menu's texts; the multi-graph set items, which come from the
    // preferences, are left out.
    std::vector<std::string> MenuTexts()
    {
        std::vector<FSampleTwistWidget::ContextMenuItem> items;
        Pane()->GetContextMenuItems(items);
        std::vector<std::string> out;
        // Searching backwards from position 0 can match only at the very start, so this is a test
        // for the prefix.
        for (const auto& item : items)
            if (Str(item.text).rfind("Open Graphs: ", 0) != 0) out.push_back(Str(item.text));
        return out;
    }

    // Declared before the workspace, the manager exists when the workspace is made and is
    // destroyed after it.
    TaskManager manager;
    FWorkspace workspace;
    std::vector<FSample*> samples;
};

// The menu of a single sample or a single gate ends with this block. A statistic alone and a
// selection of two gates do not get it.
const std::vector<std::string> kSampleMenuPlatformBlock = {
    "-", "Add Multigraph Overlay", "Add Cell Cycle Analysis", "Add Proliferation Analysis", "Add Comparison Analysis",
    "Cluster Analysis", "Add Kinetics Analysis", "Bivariate Difference Gating", "-", "Add Boolean Gate"};

std::vector<std::string> JoinMenuTexts(std::vector<std::string> a, const std::vector<std::string>& b)
{
    // The first list is taken by value, so appending to it leaves the caller's list as it was.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(SampleTwistWidgetMenuTest, TheContextMenuFollowsTheSelection)
{
    // The tree is s0 > Lymph > CD4 > Count beside s1 > Lymph. The first Lymph has children and the
    // second has none, which decides whether "Copy With Children" is offered.
    FAnalysisNode* lymph = Add(Row(0), new FPopulationNode(SString("Lymph")));
    FAnalysisNode* cd4 = Add(lymph, new FPopulationNode(SString("CD4")));
    FAnalysisNode* stat = Add(cd4, new MenuStatRow("Count", &workspace));
    FAnalysisNode* otherLymph = Add(Row(1), new FPopulationNode(SString("Lymph")));
    Pane()->AdjustImageSize();

    // A sample gets no plain "Copy", "Rename" or "Recalculate". A gate right under its sample gets
    // no copy with ancestors. Two gates lose "Rename" and "Clone Gate", which the single gates
    // have. "Paste" appears only while nodes are on the clipboard.
    struct Case {
        const char* what;
        std::vector<TwistListNode*> selection;
        bool clipboard;
        std::vector<std::string> menu;
    } cases[] = {
        {"a sample with analyses",
         {Row(0)},
         false,
         JoinMenuTexts({"Open Graphic", "-", "Copy With Children", "Copy With Ancestors", "Copy Ancestors and Children",
               "Delete", "-", "Export", "Get Sample Information"},
              kSampleMenuPlatformBlock)},
        {"a sample, nodes on the clipboard",
         {Row(0)},
         true,
         JoinMenuTexts({"Open Graphic", "-", "Copy With Children", "Copy With Ancestors", "Copy Ancestors and Children",
               "Paste", "Delete", "-", "Export", "Get Sample Information"},
              kSampleMenuPlatformBlock)},
        {"a gate right under its sample",
         {lymph},
         false,
         JoinMenuTexts({"Open Graphic", "Open Defining Gate", "-", "Copy", "Copy With Children", "Delete", "-", "Rename",
               "Recalculate", "Export", "Clone Gate", "Select Equivalent Analyses"},
              kSampleMenuPlatformBlock)},
        {"a gate under a gate, without children",
         {otherLymph},
         false,
         JoinMenuTexts({"Open Graphic", "Open Defining Gate", "-", "Copy", "Delete", "-", "Rename", "Recalculate", "Export",
               "Clone Gate", "Select Equivalent Analyses"},
              kSampleMenuPlatformBlock)},
        {"a statistic alone",
         {stat},
         false,
         {"Copy", "Delete", "-", "Rename", "Recalculate", "Select Equivalent Analyses"}},
        {"two gates, nodes on the clipboard",
         {lymph, otherLymph},
         true,
         {"Open Graphic", "Open Defining Gate", "-", "Copy", "Paste", "Delete", "-", "Recalculate", "Export",
          "Select Equivalent Analyses"}},
    };
    for (const Case& c : cases) {
        // The clipboard is rebuilt for every case, so a case without one does not inherit the list
        // of the case before it.
        delete gScrapNodeList;
        gScrapNodeList = nullptr;
        if (c.clipboard) {
            gScrapNodeList = new SNodeList(false, false, &workspace);
            gScrapNodeList->AddNode(otherLymph);
        }
        Select(c.selection);
        EXPECT_EQ(MenuTexts(), c.menu) << c.what;
    }
    // "CD4" has a gate as parent: every copy item.
    Select({cd4});
    // Only the presence of the item is checked here, not the whole menu. Unlike Lymph, whose
    // parent is a sample, this gate has ancestors that can be copied.
    const std::vector<std::string> menu = MenuTexts();
    EXPECT_NE(std::find(menu.begin(), menu.end(), "Copy Ancestors and Children"), menu.end());
}

TEST_F(SampleTwistWidgetMenuTest, TheMultiGraphSetsFollowOpenGraphicWithTheirCommands)
{
    Select({Row(0)});
    std::vector<FSampleTwistWidget::ContextMenuItem> items;
    Pane()->GetContextMenuItems(items);
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(Str(items[0].text), "Open Graphic");
    // The commands count up from 'Opn0': item 1 has 'Opn0' + 0 and item 2 has 'Opn0' + 1. The loop
    // stops at the first other text, so with no sets in the preferences it checks nothing.
    for (size_t i = 1; i < items.size() && Str(items[i].text).rfind("Open Graphs: ", 0) == 0; ++i)
        EXPECT_EQ(items[i].command, CommandT('Opn0' + CommandT(i - 1))) << Str(items[i].text);
}

TEST_F(SampleTwistWidgetMenuTest, AChosenItemIsObeyedByTheWorkspaceAndAnUnavailableOneCannotBeChosen)
{
    // The recorder takes the place of the workspace's command service and notes what it is told to
    // obey. Just two commands count as available, so the other items of the menu must be
    // impossible to choose.
    WorkspaceCommandDouble recorder;
    recorder.available = {2029, 'Dele'};
    recorder.onDuty = workspace.GetSampleWidget();
    ScopedService<WorkspaceCommandService> workspaceCommandSwap(&recorder);
    FAnalysisNode* stat = Add(Row(0), new MenuStatRow("Count", &workspace));
    Pane()->AdjustImageSize();
    Select({stat});
    // {"Copy", "Delete", "-", "Rename", "Recalculate", ...}
    struct Case {
        // Items count from 1. Item 5, "Recalculate", sends 2029, and item 2, "Delete", sends
        // 'Dele'. Item 1, "Copy", is not available, item 3 is a separator and 0 means that nothing
        // was chosen; none of these may send a command.
        SInt16 item;
        std::vector<CommandT> obeyed;
    } cases[] = {{5, {2029}}, {2, {'Dele'}}, {1, {}}, {3, {}}, {0, {}}};
    for (const Case& c : cases) {
        recorder.calls.clear();
        TheMenuTrackerDouble().Reset();
        // The answer is queued before the click, because the menu is tracked and answered inside
        // that call.
        TheMenuTrackerDouble().answers.Push(SInt16(c.item));
        Pane()->DoCommandClick(SMouseDownEvent{});
        EXPECT_EQ(recorder.Obeyed(), c.obeyed) << "item " << c.item;
    }
}

TEST_F(SampleTwistWidgetMenuTest, EveryNthSampleCountsTheVisibleSamplesFromTheStart)
{
    // This gate adds a shown row between s2 and s3. The results stay the same with it, since
    // samples are counted and not rows.
    FAnalysisNode* inS2 = Add(Row(2), new FPopulationNode(SString("Lymph")));
    // With s1 and s2 hidden, the visible samples are s0, s3, s4, s5 and s6, and every third one
    // gives s0 and s5. Starting from a hidden s0 in steps of two, the count begins at s1 and gives
    // s1, s3 and s5. In the third case only the first selected node matters; s5 is ignored.
    struct Case {
        const char* what;
        long n;
        std::vector<TwistListNode*> selection;
        std::vector<int> hidden;
        std::string selected;
    } cases[] = {
        {"nothing selected", 3, {}, {}, "s0,s3,s6"},
        {"every one", 1, {}, {}, "s0,s1,s2,s3,s4,s5,s6"},
        {"from the sample of the first selected node", 2, {inS2, Row(5)}, {}, "s2,s4,s6"},
        {"hidden samples are not counted", 3, {}, {1, 2}, "s0,s5"},
        {"a hidden start is not selected", 2, {Row(0)}, {0}, "s1,s3,s5"},
        {"below 1: the selection stays", 0, {Row(4)}, {}, "s4"},
        {"negative", -2, {Row(4)}, {}, "s4"},
    };
    for (const Case& c : cases) {
        // Rows hidden by the previous case are shown again first. The hiding comes after the
        // selection, so that a selected sample can be a hidden one.
        for (int i = 0; i < 7; ++i) Row(i)->SetVisible(true);
        Select(c.selection);
        for (int i : c.hidden) Row(i)->SetVisible(false);
        Pane()->SelectEveryNth(c.n);
        EXPECT_EQ(Selected(), c.selected) << c.what;
    }
}

TEST_F(SampleTwistWidgetMenuTest, TheAdjacentEquivalentSkipsSamplesWithoutOneAndWrapsOnlyWhenAsked)
{
    // Lymph in s0, s1, s3 and s6 (s6 hidden); s2 has another gate.
    std::vector<FAnalysisNode*> lymph(7, nullptr);
    for (int i : {0, 1, 3, 6}) lymph[static_cast<size_t>(i)] = Add(Row(i), new FPopulationNode(SString("Lymph")));
    FAnalysisNode* only = Add(Row(2), new FPopulationNode(SString("Mono")));
    // With s6 hidden, s3 becomes the last sample with a Lymph gate. Going forward from it must
    // wrap to s0, and going back from s0 must wrap to s3.
    Row(6)->SetVisible(false);
    // Sample rows act as each other's equivalents: from s5 the next one is the hidden s6, so the
    // answer is null, or s0 with wrap. The gate found in no other sample gives null even with
    // wrap, never itself.
    struct Case {
        const char* what;
        TwistListNode* from;
        bool forward, wrap;
        TwistListNode* want;
    } cases[] = {
        {"next sample", lymph[0], true, false, lymph[1]},
        {"a sample without it is stepped over", lymph[1], true, false, lymph[3]},
        {"past the last without wrap", lymph[3], true, false, nullptr},
        {"past the last with wrap", lymph[3], true, true, lymph[0]},
        {"before the first without wrap", lymph[0], false, false, nullptr},
        {"before the first with wrap", lymph[0], false, true, lymph[3]},
        {"back from s3", lymph[3], false, false, lymph[1]},
        {"a hidden last sample row is stepped over", Row(5), true, false, nullptr},
        {"a sample row wraps to the first", Row(5), true, true, Row(0)},
        {"a sample row backwards", Row(3), false, false, Row(2)},
        {"a node in no other sample", only, true, true, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Pane()->FindAdjacentEquivNode(c.from, c.forward, c.wrap), c.want) << c.what;
}

TEST_F(SampleTwistWidgetMenuTest, ScrollingToANodeSelectsItAloneAndShowsItsWholeRow)
{
    // Forty samples are far more than the frame can show, so that there is something to scroll.
    for (int i = 7; i < 40; ++i) samples.push_back(NewSample(("s" + std::to_string(i)).c_str()));
    FAnalysisNode* deep = Add(Row(30), new FPopulationNode(SString("Lymph")));
    // Closed again after Add opened it: while the current group lacks this sample, the gate is not
    // a shown row either.
    Row(30)->ShowSublist(false);
    Pane()->AdjustImageSize();
    const SInt16 h = Pane()->GetRowHeight();
    // Ten and a half rows high. The half row makes it visible whether the top or the bottom of a
    // row was lined up with the frame.
    Pane()->ResizeFrameTo(300, static_cast<SInt16>(10 * h + h / 2), false);
    Pane()->ScrollImageTo(0, 0, false);
    Select({Row(2)});

    // A sample outside the current group: nothing changes.
    FSampleList list;
    list.Add(samples[0]);
    list.Add(samples[1]);
    SString name("Pair");
    FGroup* pair = workspace.CreateGroupFromSampleList(list, name, false);
    ASSERT_NE(pair, nullptr);
    // The group holds s0 and s1 only, so the gate in s30 is out of reach. Both the selection and
    // the scroll position must stay as they are.
    workspace.SetGroup(pair->GetID(), true);
    Select({Row(1)});
    Pane()->ScrollToNode(deep);
    EXPECT_EQ(Selected(), "s1");
    SPoint32 at;
    Pane()->GetScrollPosition(at);
    EXPECT_EQ(at.v, 0);

    // Within the group: below the frame, the row's bottom meets the frame's.
    workspace.AllSamples();
    Pane()->ScrollImageTo(0, 0, false);
    // The row is shown again, and the image size is brought up to date before the scroll, because
    // the target lies near the end of the image.
    Row(30)->ShowSublist(true);
    Pane()->AdjustImageSize();
    Pane()->ScrollToNode(deep);
    EXPECT_EQ(Selected(), "Lymph");
    const SInt32 row = Pane()->RowOfNode(deep);
    // Rows count from 0: s0 to s30 take rows 0 to 30, and the gate follows as 31. The arithmetic
    // below rests on this, hence the ASSERT.
    ASSERT_EQ(row, 31);
    Pane()->GetScrollPosition(at);
    // With rows 20 high the frame is 210 high and the bottom of row 31 is at 640, so the image is
    // scrolled to 430. That is the smallest movement that shows the whole row.
    EXPECT_EQ(at.v, (row + 1) * h - (10 * h + h / 2));
    // Already shown: no scrolling.
    const SInt32 before = at.v;
    // The frame now reaches from about row 21.5 to the end of row 31, so row 28 is fully visible
    // and nothing has to move.
    Pane()->ScrollToNode(Row(28));
    Pane()->GetScrollPosition(at);
    EXPECT_EQ(at.v, before);
    // Above: up to the row's top.
    Pane()->ScrollToNode(Row(3));
    Pane()->GetScrollPosition(at);
    // Row 3 lies above the frame, so this time its top meets the top of the frame.
    EXPECT_EQ(at.v, 3 * h);
    EXPECT_EQ(Selected(), "s3");
}

TEST_F(SampleTwistWidgetMenuTest, SelectionStatusTellsSeveralRowsAndSeveralSamples)
{
    FAnalysisNode* a = Add(Row(0), new FPopulationNode(SString("A")));
    FAnalysisNode* b = Add(Row(0), new FPopulationNode(SString("B")));
    FAnalysisNode* c = Add(Row(1), new FPopulationNode(SString("A")));
    // The two answers are independent: a sample with one of its own gates is several rows but one
    // sample. The gates a and c share a name yet belong to different samples, which makes both
    // answers true.
    struct Case {
        std::vector<TwistListNode*> selection;
        bool several, severalSamples;
    } cases[] = {{{}, false, false}, {{a}, false, false}, {{a, b}, true, false}, {{Row(0), b}, true, false},
                 {{a, c}, true, true}};
    for (const Case& k : cases) {
        Select(k.selection);
        // Both start as true, so the cases that expect false also prove that the call writes its
        // results even for an empty selection.
        bool several = true, severalSamples = true;
        Pane()->SelectionStatus(several, severalSamples);
        EXPECT_EQ(several, k.several) << Selected();
        EXPECT_EQ(severalSamples, k.severalSamples) << Selected();
    }
}

TEST_F(SampleTwistWidgetMenuTest, SelectingEquivalentsReachesTheCurrentGroupsSamples)
{
    std::vector<FAnalysisNode*> lymph;
    // Samples s1, s3, s5 and s6 have no such gate and must be passed over without an error. The
    // selection starts from the middle one, so the command has to reach both ways.
    for (int i : {0, 2, 4}) lymph.push_back(Add(Row(i), new FPopulationNode(SString("Lymph"))));
    Select({lymph[1]});
    Pane()->SelectEquivalentNodes();
    EXPECT_EQ(Selected(), "Lymph,Lymph,Lymph");
    // Sample rows: the group's samples, once.
    Select({Row(1), Row(3)});
    // Two selected sample rows lead to the same seven samples. Each must appear once, not once for
    // every row the command started from.
    Pane()->SelectEquivalentNodes();
    EXPECT_EQ(Selected(), "s0,s1,s2,s3,s4,s5,s6");
}

TEST_F(SampleTwistWidgetMenuTest, RecalculationQueuesATaskForEachSelectedNode)
{
    FAnalysisNode* a = Add(Row(0), new FPopulationNode(SString("A")));
    FAnalysisNode* b = Add(Row(1), new FPopulationNode(SString("B")));
    Select({a, b});
    // Only the increase is compared, because setting up the samples and gates may have queued
    // tasks already.
    const SInt32 before = manager.TaskCount();
    Pane()->Recalculate(false);
    EXPECT_EQ(manager.TaskCount(), before + 2);
}

TEST_F(SampleTwistWidgetMenuTest, TheSampleListHoldsTheRowsSamplesInOrder)
{
    // The caller owns the list that is returned, so the test holds it in a unique_ptr.
    std::unique_ptr<FSampleList> list(Pane()->BuildSampleList());
    ASSERT_EQ(list->GetCount(), 7u);
    // The list counts from 1 and the vector from 0, so Get(1) is compared with samples[0].
    for (SInt32 i = 0; i < 7; ++i) EXPECT_EQ(list->Get(i + 1), samples[static_cast<size_t>(i)]) << i;
}

TEST_F(SampleTwistWidgetMenuTest, HoldingStillOpensTheMenuAfterThePreferredDelayOrOneTickWithControl)
{
    // A pane of its own type is made for this test, because the workspace's pane does not give
    // access to the delay.
    DelayProbePane pane(&workspace);
    PreferencesRecord* record = workspace.WorkspacePreferences()->SetPreferenceSource(QY_ClickDelayToMenu);
    // The preference is changed in place for each case, so the old value is kept and put back at
    // the end. The checks in the loop are EXPECTs and cannot leave before that.
    const auto saved = record->QY_ClickDelayToMenu;
    // Control alone shortens the wait to one tick, whatever the preference says. With shift held
    // as well, or with the command key, the preferred delay applies, as with no key at all.
    struct Case {
        SInt32 preference;
        EventModifiers held;
        UInt32 ticks;
    } cases[] = {{20, 0, 20}, {45, 0, 45}, {45, controlKey, 1}, {45, controlKey | shiftKey, 45}, {45, cmdKey, 45}};
    for (const Case& c : cases) {
        workspace.WorkspacePreferences()->SetPreferenceSource(QY_ClickDelayToMenu)->QY_ClickDelayToMenu = c.preference;
        EXPECT_EQ(pane.ContextMenuDelay(c.held), c.ticks) << c.preference << " held " << c.held;
    }
    workspace.WorkspacePreferences()->SetPreferenceSource(QY_ClickDelayToMenu)->QY_ClickDelayToMenu = saved;
}

TEST_F(SampleTwistWidgetMenuTest, AfterTenSelectedNodesWithoutAGroupEquivalentOneIsPresumed)
{
    // The current group has no analyses: no node has an equivalent there.
    std::vector<TwistListNode*> nodes;
    // Eleven statistics spread over seven samples, so s0 to s3 get two each. Their names differ,
    // from Count0 to Count10.
    for (int i = 0; i < 11; ++i)
        nodes.push_back(Add(Row(i % 7), new MenuStatRow(("Count" + std::to_string(i)).c_str(), &workspace)));
    // The limit lies between 10 and 11. Up to ten nodes are really looked up and the answer is
    // false; with an eleventh the answer is true although no equivalent exists.
    struct Case {
        size_t selected;
        bool answer;
    } cases[] = {{0, false}, {1, false}, {10, false}, {11, true}};
    for (const Case& c : cases) {
        // Takes the first nodes of the list, so each case contains the selection of the one before
        // it.
        Select(std::vector<TwistListNode*>(nodes.begin(), nodes.begin() + static_cast<long>(c.selected)));
        EXPECT_EQ(Pane()->IsAnySelectedNodeInCurrentGroup(), c.answer) << c.selected << " selected";
    }
}

TEST_F(SampleTwistWidgetMenuTest, UnifyingAsksFirstAndACancelChangesNothing)
{
    FAnalysisNode* lymph = Add(Row(0), new FPopulationNode(SString("Lymph")));
    Select({lymph});
    TheTaskApplicationDouble().usage.clear();
    TheNotificationDouble().Reset();
    // The answer to the confirmation is queued beforehand, since the question is asked during the
    // call.
    TheNotificationDouble().confirmAnswers.Push(UInt32('Canc'));
    Pane()->UnifyAnalyses();
    ASSERT_EQ(TheNotificationDouble().confirmations.size(), 1u);
    EXPECT_NE(TheNotificationDouble().confirmations[0].message.find("replace the selected gates"), std::string::npos);
    // Looks for the entry with count, because reading it with square brackets would create it. A
    // cancelled command must not be counted as used.
    EXPECT_EQ(TheTaskApplicationDouble().usage.count(51), 0u);
    // The same gate object, not an equal copy, must still be the sample's first child.
    EXPECT_EQ(Row(0)->Child(0), lymph);
}

}  // namespace
