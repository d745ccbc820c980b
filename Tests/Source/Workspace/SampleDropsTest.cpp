// Drops onto the samples pane and deletion of its selection: the kinds a row
// takes, drops a pane refuses, the notices and the stain question shown once
// per flag word, the gates a declined question removes again, and the
// questions and group-owned nodes of a deletion, and a drop that fails
// part-way.
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"

#include "Platform/Toolbox/MacErrors.h"
#include "Platform/Toolbox/MacException.h"
#include "SClass/PanesAndViews/SDragTask.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Analysis/Platforms/Comparison/FComparisonNode.h"
#include "Source/Analysis/Platforms/Kinetics/FKineticsNode.h"
#include "Source/Analysis/Workspace/Nodes/ControlFlags.h"
#include "Source/Data/HIViewSources/XUndoStack.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Analysis/Workspace/Nodes/FStatNode.h"
#include "Tests/Source/Groups/GroupTestSupport.h"
#include "Tests/Source/Workspace/WorkspaceTreeBuilders.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

using namespace group_test;

namespace {

using Parameters = std::vector<std::pair<const char*, const char*>>;  // name, stain

// Fixture for drops and deletions in the samples pane. The workspace w, the group and its row node
// come from GroupTreeFixture. The tests build small trees with Stained, Gated and Statistic, act
// through pane, then read what the notification double recorded. Samples stay in w for the length
// of a test, and looped tests reuse names such as "Src", so checks go by pointer or ID and not by
// sample name.
class SampleDropsTest : public GroupTreeFixture {
protected:
    // The base is set up first. The reset after it keeps anything recorded during that setup out
    // of the counts a test makes.
    void SetUp() override
    {
        GroupTreeFixture::SetUp();
        TheNotificationDouble().Reset();
        pane = w.GetSampleWidget();
    }

    // Makes a sample whose parameters are given as name and stain pairs, 16 bits wide with a range
    // of 1024. The gate manager is made here because Gated asks the sample for it; a test that
    // needs a sample without one has to build it by hand.
    FSample* Stained(const char* name, const Parameters& parameters)
    {
        FSample* s = NewSample(name, {});
        for (const auto& [parameter, stain] : parameters) {
            auto* p = new GParameter(SString(parameter), SString(stain), s);
            p->SetDataLength(16);
            p->SetDataRange(1024);
            s->AddParameter(p, true);
        }
        s->MakeGateMgr();
        return s;
    }

    // A population under parent gated on x and y; the gate names the stains
    // given (none: the sample's own).
    FPopulationNode* Gated(FSample* s, FAnalysisNode* parent, const char* name, const char* x, const char* y,
                           std::vector<const char*> stains = {})
    {
        FGate* gate = wstree::ShapeGate(s->GetGateMgr(), x, y, {{10, 10}, {10, 90}, {90, 90}, {90, 10}}, true);
        // With no stains given, SetStainNames is not called at all, which differs from passing
        // empty names: {"CD4", ""} does set a list, with a blank second entry.
        if (!stains.empty()) {
            SStringArray names;
            // Indexing with NextNewElement appends an element, so the names keep the order of the
            // axes: the first belongs to x, the second to y.
            for (const char* stain : stains) names[SStringArray::NextNewElement]->Assign(stain);
            gate->SetStainNames(names);
        }
        return wstree::AddPopulation(s->GetNode(), parent, name, gate);
    }

    // Puts a count statistic directly under parent, one indent deeper, without going through a
    // drop. It can then be found by path, as in "Lymph/Count".
    FStatNode* Statistic(FAnalysisNode* parent)
    {
        auto* node = new FStatNode(SString(kQyntelStatisticStrings[kStat_Count]), parent->GetIndent() + 1,
                                   kStat_Count, SString(), SString(), 0, &w);
        parent->InsertChild(node, false);
        return node;
    }

    // Messages are compared by their beginning.
    static constexpr size_t kShown = 30;
    // Cuts each recorded notice to kShown characters, so an expected text has to be cut at the
    // same place. "Some gates rely on parameters " is exactly 30 characters and its trailing space
    // counts; a longer literal could never match.
    static std::vector<std::string> Notices()
    {
        std::vector<std::string> out;
        for (const RecordedNotice& n : TheNotificationDouble().notices) out.push_back(n.message.substr(0, kShown));
        return out;
    }
    // The same cut for the confirmation dialogs. Questions put through
    // TheAnalysisNodeQuestionsDouble are recorded there and do not show up in this list.
    static std::vector<std::string> Questions()
    {
        std::vector<std::string> out;
        for (const MessageDialogRequest& q : TheNotificationDouble().confirmations) out.push_back(q.message.substr(0, kShown));
        return out;
    }

    // Fetched from w in SetUp; the tests use it without deleting it.
    FSampleTwistWidget* pane = nullptr;
};

}  // namespace

TEST_F(SampleDropsTest, RowsTakeTheKindsTheirTypeAllows)
{
    // Acceptance depends on direction as well as kind: a statistic may go onto a group, but a
    // group may not go onto a population. The first row covers a drag without any kind bit, which
    // is refused.
    struct Case {
        UInt32 dragged, target;
        bool accepted;
    } cases[] = {
        {0, kGroupNode, false},
        {kSampleNode, kStatisticNode, true},
        {kPopulationNode, kSampleNode, true},
        {kGraphNode, kPopulationNode, true},
        {kStatisticNode, kPopulationNode, true},
        {kOverlayNode, kSampleNode, true},
        {kGroupNode, kPopulationNode, false},
        {kStatisticNode, kGroupNode, true},
        {kPopulationNode, kComparisonNode, true},
        {kStatisticNode, kOverlayNode, false},
        {kPopulationNode, kGraphNode, false},
        {kPopulationNode, kStatisticNode, false},
        {kPopulationNode, kKineticsNode, false},
    };
    // The check takes kinds alone, so no nodes are built. EXPECT rather than ASSERT lets the
    // remaining pairs run after a wrong one, and the message names the pair.
    for (const Case& c : cases)
        EXPECT_EQ(pane->ItemTypeIsAcceptable(c.dragged, c.target), c.accepted) << c.dragged << " onto " << c.target;
}

TEST_F(SampleDropsTest, DropsOntoItselfItsParentOrItsTreeChangeNothingUnlessPasted)
{
    FSample* a = Stained("A", {{"FSC-A", ""}, {"SSC-A", ""}});
    FPopulationNode* lymph = Gated(a, a->GetNode(), "Lymph", "FSC-A", "SSC-A");
    FPopulationNode* cd4 = Gated(a, lymph, "CD4", "FSC-A", "SSC-A");
    FSample* b = Stained("B", {{"FSC-A", ""}, {"SSC-A", ""}});
    // This row is in another sample and unrelated to Lymph, so its being selected is the only
    // thing that sets it apart from an ordinary target.
    FPopulationNode* selected = Gated(b, b->GetNode(), "Sel", "FSC-A", "SSC-A");
    selected->SetSelected(true);

    // The four targets are the dragged node itself, its present parent, its own subset and the
    // selected row. Each drop starts from a fresh flag word, so nothing noted during one drop can
    // influence the next.
    for (FAnalysisNode* target : {static_cast<FAnalysisNode*>(lymph), static_cast<FAnalysisNode*>(a->GetNode()),
                                  static_cast<FAnalysisNode*>(cd4), static_cast<FAnalysisNode*>(selected)}) {
        UInt32 flags = kDefaultDropControlFlags;
        pane->DropNodeOntoNode(lymph, target, flags, nullptr);
    }
    // Children lists direct children only. A drop wrongly made on the parent would show here as a
    // second entry beside "Lymph".
    EXPECT_EQ(Children(a->GetNode()), std::vector<std::string>{"Lymph"});
    EXPECT_EQ(Children(lymph), std::vector<std::string>{"CD4"});
    EXPECT_EQ(cd4->Child(), nullptr);
    EXPECT_EQ(selected->Child(), nullptr);

    // Pasted, the drop onto its own subset and onto a selected row is made.
    for (FAnalysisNode* target : {static_cast<FAnalysisNode*>(cd4), static_cast<FAnalysisNode*>(selected)}) {
        // The clipboard bit is the only difference from the refused drops above.
        UInt32 flags = kDefaultDropControlFlags | kDropFromClipboard;
        pane->DropNodeOntoNode(lymph, target, flags, nullptr);
        FAnalysisNode* copy = ChildNamed(target, "Lymph");
        ASSERT_NE(copy, nullptr) << Str(target->OwnName());
        // Pasting Lymph onto its own subset CD4 must copy the tree as it stood: the new Lymph
        // holds CD4 and the copying ends there, although the target lies inside the tree being
        // copied.
        EXPECT_EQ(Children(copy), std::vector<std::string>{"CD4"});
    }
    EXPECT_TRUE(w.IsModified());
}

TEST_F(SampleDropsTest, GatesOnMissingParametersAreReportedOncePerOperation)
{
    // The two cases differ in the name of the missing parameter: a plain name and a bracketed,
    // compensated one lead to different notices.
    struct Case {
        const char* what;
        const char* y;  // the source gate's second parameter, which the targets lack
        std::vector<std::string> notices;
    } cases[] = {
        {"measured", "FL3-A", {"Some gates rely on parameters "}},
        {"compensated", "<FL3-A>", {"Some gates were not copied: de"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TheNotificationDouble().Reset();
        FSample* source = Stained("Src", {{"FSC-A", ""}, {"SSC-A", ""}, {c.y, ""}});
        FPopulationNode* gated = Gated(source, source->GetNode(), "Gated", "FSC-A", c.y);
        FSample* t1 = Stained("T1", {{"FSC-A", ""}, {"SSC-A", ""}});
        FSample* t2 = Stained("T2", {{"FSC-A", ""}, {"SSC-A", ""}});
        // Both drops share one flag word, which is what makes them one operation. The drop onto T1
        // gives the notice and sets kDropMissingParmNoticeShown; the drop onto T2 finds the bit
        // set and stays silent, so two lacking samples give one notice.
        UInt32 flags = kDefaultDropControlFlags;
        for (FSample* t : {t1, t2}) pane->DropNodeOntoNode(gated, t->GetNode(), flags, nullptr);
        EXPECT_EQ(Notices(), c.notices);
        // Both kinds of notice are marked by this same bit.
        EXPECT_TRUE(TestBits(flags, kDropMissingParmNoticeShown));
        // The one notice names the first destination that lacks the parameter.
        if (std::string(c.what) == "measured" && !TheNotificationDouble().notices.empty()) {
            EXPECT_EQ(TheNotificationDouble().notices[0].message,
                      "Some gates rely on parameters that do not exist in the destination sample \"T1\".");
        }
        // A fresh operation tells again.
        UInt32 again = kDefaultDropControlFlags;
        // The new flag word lacks the bit, so T1 is reported again: one notice from the loop and
        // one from here make 2.
        pane->DropNodeOntoNode(gated, t1->GetNode(), again, nullptr);
        EXPECT_EQ(TheNotificationDouble().notices.size(), 2u);
    }
}

// A group that keeps its gates in step gives each edit of a gate to every
// member: a member without the gate's parameters is told of once per edit,
// by name.
TEST_F(SampleDropsTest, EachEditOfAGroupGateTellsOnceByNameOfTheMemberThatLacksItsParameter)
{
    TaskManager manager;
    group->GetAttributes()->synchronized = 1;
    const Parameters full = {{"FSC-A", ""}, {"SSC-A", ""}, {"FL3-A", ""}};
    FSample* origin = Stained("Origin", full);
    FSample* member = Stained("Full", full);
    // The members join before the drop, so that the drop on the group finds them. Short1 and
    // Short2 are made without FL3-A, the gate's second parameter, and so cannot take the gate.
    for (FSample* s : {origin, member}) group->Add(s->GetSampleID());
    Member("Short1");
    Member("Short2");
    // The gate on FL3-A dropped on the group: the group and every member
    // that has FL3-A take it.
    FPopulationNode* lymph = Gated(origin, origin->GetNode(), "Lymph", "FSC-A", "FL3-A");
    UInt32 flags = kDefaultDropControlFlags;
    // This drop goes through the group widget onto the group's own row, not through the samples
    // pane.
    w.GetGroupWidget()->DropNodeOntoNode(lymph, node, flags);
    auto* edited = dynamic_cast<FPopulationNode*>(ChildNamed(member->GetNode(), "Lymph"));
    ASSERT_NE(edited, nullptr);
    // The edit below starts from a gate the group owns, so a copy without that source would make
    // the rest meaningless.
    ASSERT_EQ(edited->GetSource(), group);
    // The drop itself may have reported the short members; clearing here makes the counts below
    // those of the edits alone.
    TheNotificationDouble().Reset();

    // The variable edit is both the pass and the expected running total. Two members lack the
    // parameter, so a notice for each of them would already give 2 after the first pass.
    for (size_t edit = 1; edit <= 2; ++edit) {
        SCOPED_TRACE(edit);
        // One edit in three steps: the gate is released from the group, reported as changed, and
        // handed back with SetSourceAndSynch, which passes the new content on to the members. The
        // order matters, as the change has to be in place when the group takes the gate back.
        edited->SetSource(nullptr, true);
        edited->NodeContentChanged();
        edited->SetSourceAndSynch(group);
        // Work queued by the edit is run before the notices are counted.
        manager.DoTasks(false);
        ASSERT_EQ(TheNotificationDouble().notices.size(), edit);
        EXPECT_EQ(TheNotificationDouble().notices.back().message,
                  "Some gates rely on parameters that do not exist in the destination sample \"Short1\".");
    }
}

TEST_F(SampleDropsTest, ADeclinedStainQuestionRemovesOnlyTheNewlyCopiedMismatchedGates)
{
    // One differing stain is enough for the question: FL1-A is CD4 in the source and CD3 in the
    // destinations, while FL2-A is CD8 in both.
    const Parameters sourceStains = {{"FL1-A", "CD4"}, {"FL2-A", "CD8"}};
    const Parameters otherStains = {{"FL1-A", "CD3"}, {"FL2-A", "CD8"}};
    for (bool apply : {false, true}) {
        SCOPED_TRACE(apply ? "Apply" : "Cancel");
        TheNotificationDouble().Reset();
        TheAnalysisNodeQuestionsDouble().Reset();
        FSample* source = Stained("Src", sourceStains);
        FPopulationNode* t = Gated(source, source->GetNode(), "T", "FL1-A", "FL2-A", {"CD4", "CD8"});
        // U lies below T, so the sample that already has a T still has something new to receive.
        Gated(source, t, "U", "FL1-A", "FL2-A", {"CD4", "CD8"});
        // B has its own "T" already; C has nothing.
        FSample* b = Stained("B", otherStains);
        // The pointer is kept so that the checks can tell B's own gate from a copy with the same
        // name.
        FPopulationNode* ownT = Gated(b, b->GetNode(), "T", "FL1-A", "FL2-A", {"CD3", "CD8"});
        FSample* c = Stained("C", otherStains);

        // The answers are queued ahead of the drops. A single confirmation answer serves two
        // destinations because only one question is expected.
        TheNotificationDouble().confirmAnswers.Push(apply ? UInt32('Conf') : UInt32('Canc'));
        // Answers the question about the T that B already has. With this answer B's gate stays and
        // the dragged children are merged below it.
        TheAnalysisNodeQuestionsDouble().dupActions.Push(OSType('Reta'));
        // The word is zero, without the default bits, because with the defaults the stain question
        // would not be asked. It is shared by both drops, so the answer given for B also holds for
        // C.
        UInt32 flags = 0;  // a sample dragged in from another workspace
        for (FSample* s : {b, c}) pane->DropNodeOntoNode(t, s->GetNode(), flags, nullptr);

        EXPECT_EQ(Questions(), std::vector<std::string>{"Some gates you are dragging ar"});
        EXPECT_EQ(ChildNamed(b->GetNode(), "T"), ownT);
        if (apply) {
            // B gains U below the T it already had; T itself is not copied a second time.
            EXPECT_EQ(Children(ownT), std::vector<std::string>{"U"});
            FAnalysisNode* copied = ChildNamed(c->GetNode(), "T");
            ASSERT_NE(copied, nullptr);
            EXPECT_EQ(Children(copied), std::vector<std::string>{"U"});
            // The copies name the destination's stains.
            SStringArray stains;
            static_cast<FPopulationNode*>(copied)->GetGate()->GetStainNames(stains);
            ASSERT_EQ(stains.GetCount(), 2);
            EXPECT_EQ(Str(*stains[0]), "CD3");
        } else {
            // Declining removes the copied U from B but leaves B's own T, whose stains were never
            // in question. In C the whole copied tree goes, since T was new there.
            EXPECT_EQ(ownT->Child(), nullptr);
            EXPECT_EQ(c->GetNode()->Child(), nullptr);
        }
    }
}

TEST_F(SampleDropsTest, UnnamedStainsAndTheDefaultFlagsCopyWithoutAsking)
{
    FSample* source = Stained("Src", {{"FL1-A", "CD4"}, {"FL2-A", ""}});
    // The second stain name is blank. That blank lets the drop through without a question, even
    // though the first name, CD4, differs from the CD3 of both destinations.
    FPopulationNode* t = Gated(source, source->GetNode(), "T", "FL1-A", "FL2-A", {"CD4", ""});
    FSample* b = Stained("B", {{"FL1-A", "CD3"}, {"FL2-A", ""}});
    FSample* c = Stained("C", {{"FL1-A", "CD3"}, {"FL2-A", "CD8"}});
    UInt32 unnamed = 0;
    pane->DropNodeOntoNode(t, b->GetNode(), unnamed, nullptr);
    // No dialog was shown, yet the flag word records the stain question as settled in favour of
    // copying, so later drops with the same word would not ask either.
    EXPECT_TRUE(TestBits(unnamed, kDropApplyStainGates | kDropStainQuestionAsked));
    // C names both stains, so here it is the default flags that keep the question away.
    UInt32 defaults = kDefaultDropControlFlags;
    pane->DropNodeOntoNode(t, c->GetNode(), defaults, nullptr);
    EXPECT_TRUE(TheNotificationDouble().confirmations.empty());
    EXPECT_NE(ChildNamed(b->GetNode(), "T"), nullptr);
    EXPECT_NE(ChildNamed(c->GetNode(), "T"), nullptr);
}

TEST_F(SampleDropsTest, DeletingAnalysesAsksByWhatIsSelectedAndCancelKeepsEverything)
{
    struct Case {
        const char* what;
        std::vector<const char*> selected;  // paths below sample A
        const char* question;
    } cases[] = {
        {"population without children", {"Lymph/CD4"}, "Are you sure you want to delete these subsets?"},
        {"population with children", {"Lymph"}, "Deleting nodes also deletes all analyses"},
        {"statistic", {"Lymph/Count"}, "Are you sure you want to delete these analyses?"},
        {"population and a statistic", {"Lymph/CD4", "Lymph/Count"}, "Are you sure you want to delete these subsets?"},
        {"population and its own subset", {"Lymph", "Lymph/CD4"}, "Deleting nodes also deletes all analyses"},
    };
    // One sample serves all the passes, so its tree is cleared and rebuilt each time; otherwise a
    // node deleted in one pass would be missing from the next.
    FSample* a = Stained("A", {{"FSC-A", ""}, {"SSC-A", ""}});
    for (const Case& c : cases) {
        for (bool confirmed : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (confirmed ? " deleted" : " kept"));
            TheNotificationDouble().Reset();
            while (a->GetNode()->Child() != nullptr) a->GetNode()->Child()->Delete();
            FPopulationNode* lymph = Gated(a, a->GetNode(), "Lymph", "FSC-A", "SSC-A");
            Gated(a, lymph, "CD4", "FSC-A", "SSC-A");
            // Lymph now has two children, CD4 and Count. That makes it the population with
            // children, while CD4 is the one without.
            Statistic(lymph);
            // Clears any selection first, so that the deletion sees just the paths of this case.
            a->GetNode()->SelectNone();
            for (const char* path : c.selected) {
                FAnalysisNode* node = a->GetNode()->FindByPath(SString(path), true);
                ASSERT_NE(node, nullptr) << path;
                node->SetSelected(true);
            }

            TheNotificationDouble().confirmAnswers.Push(confirmed ? UInt32('Conf') : UInt32('Canc'));
            // The argument true asks for confirmation before anything is deleted.
            pane->DeleteSelection(true);
            ASSERT_EQ(TheNotificationDouble().confirmations.size(), 1u);
            // Compared over the whole length of the expected text instead of kShown: the questions
            // about subsets and about analyses are identical for their first 30 characters and
            // would not be told apart.
            EXPECT_EQ(TheNotificationDouble().confirmations[0].message.substr(0, std::strlen(c.question)), c.question);
            EXPECT_EQ(a->GetNode()->FindByPath(SString(c.selected.front()), true) != nullptr, !confirmed);
            // Lymph must be gone exactly when it was selected and the deletion was confirmed. For
            // "Lymph/CD4" confirmed, the two sides are true and false, so the check passes with
            // Lymph still there; for "Lymph" confirmed they are false and true.
            EXPECT_NE(a->GetNode()->FindByPath(SString("Lymph"), true) != nullptr,
                      confirmed && std::string(c.selected.front()) == "Lymph");
        }
    }
}

TEST_F(SampleDropsTest, GroupOwnedNodesStopTheDeletionWithOneNotice)
{
    // The deletion runs through the selection in order and stops at the first node the group owns.
    // With P1 owned, P0 is already gone, P1 stays, and P2 stays too although the group does not
    // own it.
    struct Case {
        const char* what;
        std::vector<bool> owned;        // of the selected populations P0, P1, P2
        std::vector<bool> left;         // which remain
        const char* notice;
    } cases[] = {
        {"one owned", {true}, {true}, "This node could not be deleted"},
        {"second of three owned", {false, true, false}, {false, true, true}, "Some nodes could not be delete"},
        {"none owned", {false, false}, {false, false}, nullptr},
    };
    FSample* a = Stained("A", {{"FSC-A", ""}, {"SSC-A", ""}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TheNotificationDouble().Reset();
        while (a->GetNode()->Child() != nullptr) a->GetNode()->Child()->Delete();
        a->GetNode()->SelectNone();
        std::vector<std::string> names;
        for (size_t i = 0; i < c.owned.size(); ++i) {
            names.push_back("P" + std::to_string(i));
            FPopulationNode* p = Gated(a, a->GetNode(), names.back().c_str(), "FSC-A", "SSC-A");
            // Setting the source to the group is what makes the node count as owned by it; the
            // rest of the population is built like the others.
            if (c.owned[i]) p->SetSource(group, false);
            p->SetSelected(true);
        }
        // The argument false skips the confirmation, which is why the check at the end of the pass
        // expects none.
        pane->DeleteSelection(false);
        // The bool() around the expected value turns the proxy that vector<bool> returns into a
        // plain bool for the comparison.
        for (size_t i = 0; i < names.size(); ++i)
            EXPECT_EQ(ChildNamed(a->GetNode(), names[i].c_str()) != nullptr, bool(c.left[i])) << names[i];
        if (c.notice == nullptr) {
            EXPECT_TRUE(TheNotificationDouble().notices.empty());
        } else {
            ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
            EXPECT_EQ(TheNotificationDouble().notices[0].message.substr(0, kShown), c.notice);
        }
        EXPECT_TRUE(TheNotificationDouble().confirmations.empty());
    }
}

TEST_F(SampleDropsTest, ADeletionIsOneUndoStepTakenOnlyWhenSomethingGoes)
{
    // General undo is switched on for this workspace first, since the test counts undo steps.
    w.WorkspacePreferences()->SetPreferenceSource(QY_EnableGeneralUndo)->QY_EnableGeneralUndo = true;
    // A confirmed deletion alone does not make a step. When the first selected node belongs to the
    // group the deletion stops before removing anything, so the count stays at 0 as it does after
    // a cancel.
    struct Case {
        const char* what;
        bool firstOwned;  // of two selected populations
        UInt32 answer;    // to the confirmation
        SInt32 steps;     // undo steps taken
    } cases[] = {
        {"both deleted", false, 'Conf', 1},
        {"the first belongs to the group", true, 'Conf', 0},
        {"cancelled", false, 'Canc', 0},
    };
    FSample* a = Stained("A", {{"FSC-A", ""}, {"SSC-A", ""}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TheNotificationDouble().Reset();
        while (a->GetNode()->Child() != nullptr) a->GetNode()->Child()->Delete();
        a->GetNode()->SelectNone();
        // The stack is not emptied between cases, so steps are counted as a difference. The
        // reading is taken after the old tree is cleared, so that clearing cannot count towards
        // the deletion.
        const SInt32 before = w.GetUndoStack().GetCount();
        FPopulationNode* first = Gated(a, a->GetNode(), "P0", "FSC-A", "SSC-A");
        FPopulationNode* second = Gated(a, a->GetNode(), "P1", "FSC-A", "SSC-A");
        if (c.firstOwned) first->SetSource(group, false);
        first->SetSelected(true);
        second->SetSelected(true);
        TheNotificationDouble().confirmAnswers.Push(c.answer);
        pane->DeleteSelection(true);
        EXPECT_EQ(w.GetUndoStack().GetCount() - before, c.steps);
        SString name;
        if (c.steps > 0) {
            EXPECT_TRUE(w.Undoable(name));
            EXPECT_EQ(Str(name), "Undo Deletion");
        }
    }
}

TEST_F(SampleDropsTest, DeletingSamplesTakesThemOutOfTheCurrentGroupOrAsksOnceForTheWorkspace)
{
    FSample* a = Stained("A", {});
    FSample* b = Stained("B", {});
    FSample* c = Stained("C", {});
    for (FSample* s : {a, b, c}) group->Add(s->GetSampleID());

    // In group G: confirmation 16; the samples leave G only.
    w.SetGroup(group->GetID(), true);
    a->GetNode()->SetSelected(true);
    TheNotificationDouble().confirmAnswers.Push(UInt32('Conf'));
    pane->DeleteSelection(true);
    EXPECT_EQ(Questions(), std::vector<std::string>{"Are you sure you want to remov"});
    EXPECT_FALSE(group->ContainsSample(a->GetSampleID()));
    // The sample has left the group but can still be found in the workspace by its ID.
    EXPECT_NE(w.GetSampleByID(a->GetSampleID()), nullptr);
    EXPECT_EQ(w.GetCurrentGroup(), group);

    // A sample and a population together: confirmation 17 for both.
    TheNotificationDouble().Reset();
    FSample* d = Stained("D", {{"FSC-A", ""}, {"SSC-A", ""}});
    group->Add(d->GetSampleID());
    // A population in a different sample from the selected one, so the selection mixes two kinds
    // and needs a question that covers both.
    FPopulationNode* own = Gated(d, d->GetNode(), "Own", "FSC-A", "SSC-A");
    w.SetGroup(group->GetID(), true);
    b->GetNode()->SetSelected(true);
    own->SetSelected(true);
    TheNotificationDouble().confirmAnswers.Push(UInt32('Canc'));
    pane->DeleteSelection(true);
    EXPECT_EQ(Questions(), std::vector<std::string>{"This operation will remove sam"});
    EXPECT_TRUE(group->ContainsSample(b->GetSampleID()));
    EXPECT_EQ(ChildNamed(d->GetNode(), "Own"), own);
    // After the cancel both rows are still selected. Own has to be cleared, or it would take part
    // in the next deletion, which is about samples only.
    b->GetNode()->ClearSelected();
    own->ClearSelected();

    // In All Samples: the removal asks confirmation 1 once for both; Cancel
    // keeps them.
    TheNotificationDouble().Reset();
    w.AllSamples();
    for (FSample* s : {b, c}) s->GetNode()->SetSelected(true);
    // The removal from the workspace asks through the other double, so its answer is queued there.
    // One refusal is queued for two samples.
    TheAnalysisNodeQuestionsDouble().confirms.Push(false);
    pane->DeleteSelection(true);
    // The pane's own confirmation must not appear on top of the removal's question.
    EXPECT_TRUE(TheNotificationDouble().confirmations.empty());
    EXPECT_EQ(TheAnalysisNodeQuestionsDouble().confirmed.size(), 1u);
    EXPECT_NE(w.GetSampleByID(b->GetSampleID()), nullptr);
    EXPECT_NE(w.GetSampleByID(c->GetSampleID()), nullptr);
}

TEST_F(SampleDropsTest, ADropOntoAGroupsSubsetReachesTheSameSubsetOfEveryMember)
{
    FGroupPopulationNode* lymph = AddPopulation(node, "Lymph");
    std::vector<FSample*> members;
    for (const char* name : {"M1", "M2"}) {
        FSample* s = Stained(name, {{"FSC-A", ""}, {"SSC-A", ""}});
        group->Add(s->GetSampleID());
        // The subset Lymph was put on the group's row beforehand; this call gives the new member
        // its own copy, so the drop has a matching subset to find in each member.
        group->AddAnalysesToSample(s);
        members.push_back(s);
    }
    FSample* source = Stained("Src", {{"FSC-A", ""}, {"SSC-A", ""}});
    FPopulationNode* x = Gated(source, source->GetNode(), "X", "FSC-A", "SSC-A");

    UInt32 flags = kDefaultDropControlFlags;
    // A single drop on the group's row, made through the samples pane; the members are not dropped
    // on one by one.
    pane->DropNodeOntoNode(x, lymph, flags, nullptr);
    EXPECT_EQ(Children(lymph), std::vector<std::string>{"X"});
    for (FSample* s : members) {
        SCOPED_TRACE(Str(s->GetInfo().name));
        // X must land inside each member's Lymph and not beside it, so the top level still shows
        // one name.
        EXPECT_EQ(Children(s->GetNode()), std::vector<std::string>{"Lymph"});
        FAnalysisNode* copy = ChildNamed(ChildNamed(s->GetNode(), "Lymph"), "X");
        ASSERT_NE(copy, nullptr);
        // The copies belong to the group, not to the member, as the group's other gates do.
        EXPECT_EQ(copy->GetSource(), group);
    }
}

TEST_F(SampleDropsTest, AKineticsAnalysisTellsOnceWhenTheDestinationHasNoTime)
{
    FSample* source = Stained("Src", {{"FSC-A", ""}, {"SSC-A", ""}, {"Time", ""}});
    FPopulationNode* cells = Gated(source, source->GetNode(), "Cells", "FSC-A", "SSC-A");
    // A plain node of the kinetics kind is enough here: it names no y parameter, so the missing
    // time is the only thing that can be reported.
    cells->InsertChild(new FAnalysisNode(nullptr, cells->GetIndent() + 1, kKineticsNode, SString("Kinetics"), &w), false);
    FSample* timed = Stained("Timed", {{"FSC-A", ""}, {"SSC-A", ""}, {"Time", ""}});
    FSample* untimed1 = Stained("U1", {{"FSC-A", ""}, {"SSC-A", ""}});
    FSample* untimed2 = Stained("U2", {{"FSC-A", ""}, {"SSC-A", ""}});

    // One flag word runs through all three drops. The sample with Time adds no notice, U1 gives
    // the notice, and U2 is silent because it has been given.
    UInt32 flags = kDefaultDropControlFlags;
    pane->DropNodeOntoNode(cells, timed->GetNode(), flags, nullptr);
    EXPECT_TRUE(TheNotificationDouble().notices.empty());
    for (FSample* s : {untimed1, untimed2}) pane->DropNodeOntoNode(cells, s->GetNode(), flags, nullptr);
    EXPECT_EQ(Notices(), std::vector<std::string>{"The destination sample does no"});
    EXPECT_TRUE(TestBits(flags, kDropKineticsNoticeShown | kDropMissingParmNoticeShown));
}

// A kinetics series needs its y parameter as well as time: a destination
// that lacks it gets the missing-parameter notice (the compensated one for a
// bracketed name), once per operation; one that has it gets none.
TEST_F(SampleDropsTest, AKineticsAnalysisTellsOnceWhenTheDestinationLacksItsYParameter)
{
    struct Case {
        const char* y;
        std::vector<std::string> notices;
    } cases[] = {
        {"FL1-A", {"Some gates rely on parameters "}},
        {"<FL1-A>", {"Some gates were not copied: de"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        TheNotificationDouble().Reset();
        FSample* source = Stained("Src", {{"FSC-A", ""}, {"SSC-A", ""}, {"Time", ""}, {c.y, ""}});
        FPopulationNode* cells = Gated(source, source->GetNode(), "Cells", "FSC-A", "SSC-A");
        // A real kinetics node is needed this time, because it has to hold a y parameter.
        auto* kinetics = new FKineticsNode(cells);
        cells->InsertChild(kinetics, false);
        kinetics->SetYParameter(source->FindParmByName(SString(c.y), false));
        SString y;
        kinetics->GetYParameter(y);
        // Makes sure the name was stored as given, brackets included. Without that, the notices
        // below could be right or wrong for another reason.
        ASSERT_EQ(Str(y), c.y);
        // This sample has both Time and the y parameter, so dropping on it first shows that a
        // destination with everything gives no notice and leaves the shared flags unmarked for the
        // next two.
        FSample* complete = Stained("Complete", {{"FSC-A", ""}, {"SSC-A", ""}, {"Time", ""}, {c.y, ""}});
        FSample* lacking1 = Stained("L1", {{"FSC-A", ""}, {"SSC-A", ""}, {"Time", ""}});
        FSample* lacking2 = Stained("L2", {{"FSC-A", ""}, {"SSC-A", ""}, {"Time", ""}});

        UInt32 flags = kDefaultDropControlFlags;
        pane->DropNodeOntoNode(cells, complete->GetNode(), flags, nullptr);
        EXPECT_TRUE(TheNotificationDouble().notices.empty());
        for (FSample* s : {lacking1, lacking2}) pane->DropNodeOntoNode(cells, s->GetNode(), flags, nullptr);
        EXPECT_EQ(Notices(), c.notices);
        EXPECT_FALSE(TestBits(flags, kDropKineticsNoticeShown)) << "time is there";
        // The drop still goes on; the tree copy leaves out what it cannot copy.
        EXPECT_NE(ChildNamed(lacking1->GetNode(), "Cells"), nullptr);
    }
}

// A sample read from a workspace without gates has no gate manager yet; a
// gate dropped or pasted onto it must not stop at an internal check.
TEST_F(SampleDropsTest, ASampleWithoutGatesYetTakesADroppedGate)
{
    FSample* a = Stained("A", {{"FSC-A", ""}, {"SSC-A", ""}});
    FPopulationNode* lymph = Gated(a, a->GetNode(), "Lymph", "FSC-A", "SSC-A");
    // Built by hand because Stained would create the gate manager whose absence is the point of
    // the test.
    FSample* b = NewSample("B", {});
    for (const char* parameter : {"FSC-A", "SSC-A"}) {
        auto* p = new GParameter(SString(parameter), SString(""), b);
        p->SetDataLength(16);
        p->SetDataRange(1024);
        b->AddParameter(p, true);
    }
    // If the sample already had a manager here, the drop would prove nothing.
    ASSERT_EQ(b->GetGateMgr(), nullptr);

    UInt32 flags = kDefaultDropControlFlags | kDropFromClipboard;
    pane->DropNodeOntoNode(lymph, b->GetNode(), flags, nullptr);
    auto* copy = dynamic_cast<FPopulationNode*>(ChildNamed(b->GetNode(), "Lymph"));
    ASSERT_NE(copy, nullptr);
    // A node of the right name is not enough: the copy must also carry a gate, which needs a
    // manager to have been made on the way.
    EXPECT_NE(copy->GetGate(), nullptr);
}

// A population dropped on a comparison becomes its control; nothing is
// copied under the comparison.
TEST_F(SampleDropsTest, APopulationDroppedOnAComparisonBecomesItsControl)
{
    FSample* s = Stained("S", {{"FSC-A", ""}, {"SSC-A", ""}});
    FPopulationNode* test = Gated(s, s->GetNode(), "Test", "FSC-A", "SSC-A");
    FPopulationNode* control = Gated(s, s->GetNode(), "Control", "FSC-A", "SSC-A");
    // The comparison sits under Test, and Control is its sibling in the same sample, so the drop
    // has to link two existing populations.
    auto* comparison = new FComparisonNode(test);
    test->InsertChild(comparison, false);

    // This drop goes through HandleDrop, which takes its node and workspace from a drag record,
    // instead of through DropNodeOntoNode. Its flag word is an unsigned long for the same reason:
    // it is passed by reference.
    DragInfoRec record;
    InitDragInfoRec(record);
    SetDragWorkspace(record, &w);
    SetDragNode(record, control);
    unsigned long flags = kDefaultDropControlFlags;
    pane->HandleDrop(record, comparison, flags);
    EXPECT_EQ(Str(comparison->GetControlName()), "Control");
    EXPECT_EQ(comparison->GetControlPopulation(), control);
    EXPECT_TRUE(Children(comparison).empty());
    // Test still has the comparison as its one child, so Control was not copied beside it either.
    EXPECT_EQ(Children(test), std::vector<std::string>{Str(comparison->OwnName())});
}

namespace {

// A samples pane whose drop of a node named "Broken" fails as the test says.
class FailingDropPane : public FSampleTwistWidget {
public:
    explicit FailingDropPane(FWorkspace* workspace) : FSampleTwistWidget(workspace) {}
    // Throws before the base class is reached, so the failing item leaves nothing behind in the
    // target; any other node is dropped in the normal way.
    void HandleDrop(DragInfoRec& item, FAnalysisNode* target, unsigned long& flags) override
    {
        TwistListNode* node = GetDragNode(item);
        if (node != nullptr && Str(node->OwnName()) == "Broken") throw LException(code, reason);
        FSampleTwistWidget::HandleDrop(item, target, flags);
    }
    ExceptionCode code = 0;
    // When null, the exception carries no text and the notice has to find its wording from the
    // code.
    const char* reason = nullptr;
};

}  // namespace

// An item whose drop fails stops the rest of that drop, and the person is
// told which item it was and why; a cancel or a failed check (whose own
// dialog has spoken) adds nothing.
TEST_F(SampleDropsTest, AFailedDropIsReportedNamingTheItemAndWhy)
{
    // A given reason is quoted as it stands. Without one, the memory error gets a phrase of its
    // own and an unknown code is shown as its number, as in "error -36". The last two cases expect
    // no notice, but the drop stops there as well.
    struct Case {
        const char* what;
        ExceptionCode code;
        const char* reason;
        std::vector<std::string> notices;
    } cases[] = {
        {"memory", memFullErr, nullptr,
         {"\"Broken\" could not be dropped: there is not enough memory. The item dropped after it was left out."}},
        {"reason given", 10001, "the gate's parameters are unreadable",
         {"\"Broken\" could not be dropped: the gate's parameters are unreadable. The item dropped after it was left "
          "out."}},
        {"bare code", -36, nullptr, {"\"Broken\" could not be dropped: error -36. The item dropped after it was left out."}},
        {"cancel", userCanceledErr, nullptr, {}},
        {"failed check", kAssertionFailedException, nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TheNotificationDouble().Reset();
        FSample* source = Stained("Src", {{"FSC-A", ""}, {"SSC-A", ""}});
        FPopulationNode* first = Gated(source, source->GetNode(), "First", "FSC-A", "SSC-A");
        // Broken is placed between two good items, so the result shows both what is kept from
        // before the failure and what is skipped after it. One item follows it, hence the singular
        // "The item dropped after it".
        FPopulationNode* broken = Gated(source, source->GetNode(), "Broken", "FSC-A", "SSC-A");
        FPopulationNode* after = Gated(source, source->GetNode(), "After", "FSC-A", "SSC-A");
        FSample* target = Stained("Dest", {{"FSC-A", ""}, {"SSC-A", ""}});

        // A separate pane over the same workspace stands in for the fixture's pane, so its drops
        // pass through the override.
        FailingDropPane failing(&w);
        failing.code = c.code;
        failing.reason = c.reason;
        // Each record names its node, source workspace, receiving pane and target row, and is then
        // queued. Nothing is dropped until CheckForDrops works through the queue in this order.
        for (FPopulationNode* node : {first, broken, after}) {
            DragInfoRec record;
            InitDragInfoRec(record);
            record.fKind = 'Flv3';
            SetDragNode(record, node);
            SetDragWorkspace(record, &w);
            TwistWidget::SetDropReceiver(record, &failing);
            TwistWidget::SetDropTarget(record, target->GetNode());
            failing.QueueDrop(record);
        }
        // The exception has to be caught inside this call; if it escaped, the test would fail
        // here.
        failing.CheckForDrops();

        // Whole messages are compared, since the item's name is at the start but the reason and
        // the remark about what was left out come after the 30-character cut.
        std::vector<std::string> notices;
        for (const RecordedNotice& n : TheNotificationDouble().notices) notices.push_back(n.message);
        EXPECT_EQ(notices, c.notices);
        // The queue is emptied even after a failure, so After cannot turn up at the next check.
        EXPECT_EQ(failing.GetDropList(), nullptr);
        // What was dropped before the failure stays: First is kept and not rolled back.
        EXPECT_EQ(Children(target->GetNode()), std::vector<std::string>{"First"}) << "the rest of the drop is left out";
    }
}
