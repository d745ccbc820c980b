// Renaming populations, the duplicate-action answers, copies into other
// samples, copied content landing on a namesake, drops, changed
// parameters, gate label templates and database fields.
#include "Platform/Framework/LException.h"
#include "Platform/Framework/LListener.h"
#include "SClass/Strings/SStringArray.h"
#include "Source/Data/Gates/FEventNumberGate.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/ControlFlags.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Tests/Source/Gates/GateComputeTestSupport.h"
#include "Tests/Source/Sample/SampleGateSupport.h"
#include "Tests/Support/AnalysisServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Reports its data as loaded without opening a file: Tree puts the events in memory itself, so
// calls that ask DataLoaded before computing get a yes.
class RenameSample : public gatecompute::GivenSample {
public:
    bool DataLoaded() const override { return true; }
};

// Keeps the paths of every rename it hears.
class RenameProbe : public LListener {
public:
    // The message is checked before the cast, because param is read as an SStringArray and only a
    // rename message is known to carry one. Entry 0 is the old path, entry 1 the new one.
    void ListenToMessage(MessageT message, void* param) override
    {
        if (message != FPopulationNode::kNodeRenamedMessage) return;
        auto* paths = static_cast<SStringArray*>(param);
        renames.push_back(Str(*(*paths)[0]) + " -> " + Str(*(*paths)[1]));
    }
    std::vector<std::string> renames;
};

// A sample of 100 events on X and Y with its tree.
struct Tree {
    // Raw pointers throughout: Tree releases nothing but root, through Delete() in its destructor,
    // and never deletes sample or gates itself.
    RenameSample* sample = new RenameSample;
    FGateMgr* gates = nullptr;
    FSampleNode* root = nullptr;

    // The channels go in before the 100 events are loaded, and the root node comes last because it
    // takes the finished sample. X rises from 0 to 495 while Y falls from 1000 to 505, so the two
    // parameters hold different data.
    Tree(FWorkspace& workspace, const char* name)
    {
        std::vector<UInt16> x(100), y(100);
        for (UInt16 i = 0; i < 100; ++i) {
            x[i] = UInt16(i * 5);
            y[i] = UInt16(1000 - i * 5);
        }
        gatekinds::AddChannels(*sample, "X", x, 1024);
        gatekinds::AddChannels(*sample, "Y", y, 1024);
        gates = sampletest::LoadEventsAndGates(*sample, 100);
        root = new FSampleNode(sample, SString(name), &workspace);
    }
    ~Tree() { root->Delete(); }

    // Links node and gate in both directions: the node gets the gate's bit when it is created, and
    // the gate learns its population once the node is in the tree.
    FPopulationNode* Add(FAnalysisNode* parent, const char* name, FGate* gate)
    {
        FPopulationNode* node = root->CreatePopulationNode(SString(name), parent, gate->GetGateBit());
        root->AddPopulationNode(node, parent);
        gate->SetPopulation(node);
        return node;
    }
    // Both bounds count as inside and events are numbered from 0, so 0 to 59 holds 60 events.
    FPopulationNode* Events(FAnalysisNode* parent, const char* name, SInt32 first, SInt32 last)
    {
        FEventNumberGate* gate = gates->MakeEventGate();
        gate->SetGateBounds(first, last);
        return Add(parent, name, gate);
    }
    // The axis names are set on the graph spec and on the outline alike, so that both name the
    // same two parameters.
    FPopulationNode* Polygon(FAnalysisNode* parent, const char* name, const std::vector<Point>& raw,
                             const char* yName = "Y")
    {
        GraphSpec spec;
        spec.SetXAxisName(SString("X"));
        spec.SetYAxisName(SString(yName));
        ObPolygon* outline = gatecompute::Outline(kObPolygonType, raw);
        outline->SetXAxisName(SString("X"));
        outline->SetYAxisName(SString(yName));
        outline->SetName(SString(name));
        return Add(parent, name, gates->MakeGate(&spec, outline, nullptr));
    }
};

// Two different outlines: gates made from the same one are equivalent, gates made from one of each
// are not.
const std::vector<Point> kRenameTriangle = {{64, 64}, {64, 128}, {192, 128}};
const std::vector<Point> kRenameOtherTriangle = {{10, 10}, {10, 200}, {200, 200}};

// Null when the node has no gate or one that isn't a polygon gate. The tests dereference the
// result directly, so pass only nodes made by Tree::Polygon.
ObPolygon* PolygonOf(FPopulationNode* node)
{
    auto* gate = dynamic_cast<FPolygonGate*>(node->GetGate());
    return gate != nullptr ? gate->GetPolygon() : nullptr;
}

// Each test starts from sample S with A (events 0 to 59) and, under it, B (20 to 99). B's gate
// reaches past A's, so B holds only events 20 to 59: 40 of A's 60.
class PopulationRenameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallServiceDoubles();
        // Reports left by an earlier test would otherwise fail this one in TearDown.
        TheFailedCheckDouble().reports.clear();
        tree = std::make_unique<Tree>(workspace, "S");
        a = tree->Events(tree->root, "A", 0, 59);
        b = tree->Events(a, "B", 20, 99);
    }
    void TearDown() override
    {
        // A failed check still recorded here fails the test, so a test that provokes one on
        // purpose must clear the reports first.
        for (const RecordedFailedCheck& r : TheFailedCheckDouble().reports)
            ADD_FAILURE() << "failed check " << r.expression << " at " << r.file << ":" << r.line;
    }

    TaskManager manager;
    FWorkspace workspace;
    // Declared after workspace and so destroyed before it: Tree's destructor deletes nodes that
    // were built with a pointer to that workspace.
    std::unique_ptr<Tree> tree;
    FPopulationNode* a = nullptr;
    FPopulationNode* b = nullptr;
};

TEST_F(PopulationRenameTest, ARenameBroadcastsTheOldAndNewPaths)
{
    RenameProbe probe;
    b->AddListener(&probe);
    // Gives B a sibling named D. The name "d" is then refused, which shows that siblings' names
    // are compared without regard to case.
    tree->Events(a, "D", 0, 9);
    EXPECT_FALSE(b->SetName(SString("B")));   // the same name
    EXPECT_FALSE(b->SetName(SString("d")));   // a sibling's name
    EXPECT_TRUE(probe.renames.empty());
    // A node from a group is the group's no longer once renamed, nor is
    // anything below it.
    FGroup group(&workspace);
    FPopulationNode* below = tree->Events(b, "Below", 0, 5);
    b->SetSource(&group, false);
    below->SetSource(&group, false);
    EXPECT_TRUE(b->SetName(SString("C")));
    EXPECT_EQ(Str(b->OwnName()), "C");
    EXPECT_EQ(b->GetSource(), nullptr);
    EXPECT_EQ(below->GetSource(), nullptr);

    // The interactive rename: the dialog's answer.
    TheNameQuestionDouble().names.Push("E");
    EXPECT_TRUE(b->Rename());
    // Cancelled: nothing changes.
    TheNameQuestionDouble().names.Push(std::nullopt);
    // Rename answers true for a cancelled dialog too, so its result doesn't tell whether the name
    // changed; the probe's list, still at two entries, does.
    EXPECT_TRUE(b->Rename());
    // The paths start below the sample node: "A/B", not "S/A/B".
    EXPECT_EQ(probe.renames, (std::vector<std::string>{"A/B -> A/C", "A/C -> A/E"}));

    // A polygon gate's outline takes the new name.
    FPopulationNode* poly = tree->Polygon(a, "P", kRenameTriangle);
    ASSERT_TRUE(poly->SetName(SString("Q")));
    SString name;
    PolygonOf(poly)->GetName(name);
    EXPECT_EQ(Str(name), "Q");
}

TEST_F(PopulationRenameTest, TheDuplicateActionAnswersAreNumbered)
{
    struct Case {
        // Help gives 1, the same action as Canc.
        OSType answer;
        SInt16 action;
    } cases[] = {{'Canc', 1}, {'Repl', 2}, {'Reta', 3}, {'Rena', 4}, {'Help', 1}};
    for (const Case& c : cases) {
        TheAnalysisNodeQuestionsDouble().dupActions.Push(c.answer);
        EXPECT_EQ(b->AskDupAction(), c.action);
    }
}

TEST_F(PopulationRenameTest, ACopyForAnotherSampleGetsItsOwnGate)
{
    Tree other(workspace, "T");
    FPopulationNode* poly = tree->Polygon(a, "P", kRenameTriangle);
    // The copy is never added to T's tree, so the unique_ptr owns it.
    std::unique_ptr<FPopulationNode> copy(static_cast<FPopulationNode*>(poly->DupSelf(other.sample)));
    ASSERT_GT(copy->GetMaskBit(), 0);
    FGate* gate = other.gates->GetGate(copy->GetMaskBit());
    ASSERT_NE(gate, nullptr);
    EXPECT_NE(gate, poly->GetGate());
    EXPECT_TRUE(gate->IsGateEquivalent(poly->GetGate()));
    EXPECT_EQ(Str(copy->OwnName()), "P");
    // The copy's gate was made in T's gate manager and is taken out by hand, while the copy still
    // holds the mask bit that finds it.
    other.gates->DeleteGate(copy->GetMaskBit());

    try {
        // Without a destination DupSelf records a failed check and throws, so the delete runs only
        // if a copy came back after all.
        delete b->DupSelf(nullptr);
        ADD_FAILURE() << "copied without destination";
    } catch (const LException& e) {
        EXPECT_EQ(e.GetErrorCode(), 9932);
    }
    ASSERT_EQ(TheFailedCheckDouble().reports.size(), 1u);
    EXPECT_EQ(TheFailedCheckDouble().reports[0].expression, "destOwner");
    // The report was expected; left in place, it would fail the test in TearDown.
    TheFailedCheckDouble().reports.clear();
}

TEST_F(PopulationRenameTest, CopiedContentKeepsAnEquivalentGateAndReplacesAnother)
{
    Tree other(workspace, "T");
    FPopulationNode* mine = tree->Polygon(a, "P", kRenameTriangle);
    FPopulationNode* same = other.Polygon(other.root, "P", kRenameTriangle);
    FPopulationNode* different = other.Polygon(other.root, "P2", kRenameOtherTriangle);
    const RGBColor red{65535, 0, 0}, blue{0, 0, 65535};
    // Colours and offset are set on the source outline alone, so finding them on mine later proves
    // they were copied.
    PolygonOf(same)->SetFillColor(red);
    PolygonOf(same)->SetLineColor(blue);
    Point offset{};
    offset.h = 7;
    offset.v = 9;
    PolygonOf(same)->SetAnnotationOffset(offset);

    const SInt16 bit = mine->GetMaskBit();
    // An equivalent gate stays, with its mask bit, and only takes over the look of the other
    // outline.
    mine->CopyContentSelf(same);
    EXPECT_EQ(mine->GetMaskBit(), bit);
    EXPECT_EQ(PolygonOf(mine)->GetFillColor().red, 65535);
    EXPECT_EQ(PolygonOf(mine)->GetLineColor().blue, 65535);
    EXPECT_EQ(PolygonOf(mine)->GetAnnotationOffset().h, 7);
    EXPECT_EQ(PolygonOf(mine)->GetAnnotationOffset().v, 9);

    // A gate that isn't equivalent is replaced by a new one in S's own gate manager. The mask bit
    // must be read again afterwards, and the old count is dropped.
    mine->CopyContentSelf(different);
    ASSERT_GT(mine->GetMaskBit(), 0);
    FGate* replaced = tree->gates->GetGate(mine->GetMaskBit());
    ASSERT_NE(replaced, nullptr);
    EXPECT_TRUE(replaced->IsGateEquivalent(different->GetGate()));
    EXPECT_EQ(replaced->GetPopulation(), mine);
    EXPECT_EQ(mine->Count(false), kCountNotCounted);
}

TEST_F(PopulationRenameTest, ADropOnANamesakeRecalculatesItWhenAsked)
{
    Tree other(workspace, "T");
    FPopulationNode* dropped = other.Events(other.root, "B", 0, 9);
    for (bool recalc : {false, true}) {
        SCOPED_TRACE(recalc);
        while (manager.TaskCount() > 0) manager.DeleteTask(manager.QueuedTasks().front());
        // Closed first, so that finding it open afterwards shows the drop opened it.
        a->ShowSublist(false);
        UInt32 flags = kDefaultDropControlFlags | (recalc ? UInt32(kDropRecalcWhenLoaded) : 0u);
        TheAnalysisNodeQuestionsDouble().dupActions.Push('Reta');
        EXPECT_TRUE(a->ReceiveDrop(dropped, flags));
        EXPECT_TRUE(a->TestShowSublist());
        if (!recalc) {
            EXPECT_EQ(manager.TaskCount(), 0);
            continue;
        }
        ASSERT_EQ(manager.TaskCount(), 1);
        const TaskItem* task = manager.QueuedTasks().front();
        // The task is for B, already in the tree, and not for the dropped node.
        EXPECT_EQ(task->executor, b);
        EXPECT_EQ(task->input.code, kRecalculateTreeTask);
        EXPECT_EQ(task->priority, FPopulationNode::kDropRecalculatePriority);
    }
    // After two drops answered with Reta, A still has just B: the namesake was never added beside
    // it.
    EXPECT_EQ(a->CountChildren(), 1);
}

TEST_F(PopulationRenameTest, AGateLosingItsParameterDeletesItsPopulation)
{
    FPopulationNode* poly = tree->Polygon(a, "P", kRenameTriangle);
    // Counted first, since an invalidation could not be seen on a population without a count.
    ASSERT_TRUE(poly->ComputePopulationGates());
    ASSERT_GE(poly->Count(false), 0);
    GParameter* x = tree->sample->FindParmByName(SString("X"), false);
    GParameter* changed[] = {x};
    EXPECT_FALSE(poly->NewParmInvalidateDataSelf(changed, 1));
    EXPECT_EQ(poly->Count(false), kCountNotCounted);   // invalidated
    ASSERT_TRUE(poly->ComputePopulationGates());
    EXPECT_FALSE(poly->NewParmInvalidateDataSelf(nullptr, 0));
    EXPECT_GE(poly->Count(false), 0);   // none of its parameters changed

    // The sample no longer has Y: a walk over A's children steps over the
    // populations that delete themselves.
    tree->Polygon(a, "R", kRenameOtherTriangle);
    FPopulationNode* s = tree->Events(a, "S", 0, 9);
    // P and R are drawn on Y, which can no longer be found by that name. B and S have event number
    // gates, which use no parameter.
    tree->sample->FindParmByName(SString("Y"), false)->SetName(SString("W"));
    ASSERT_TRUE(s->ComputePopulationGates());
    // Started on the first child, B, the walk goes on through its siblings P, R and S. P and R are
    // deleted on the way, so poly must not be used after this.
    a->Child()->NewParmInvalidateData(true, changed, 1);
    ASSERT_EQ(a->CountChildren(), 2);   // B and S are left
    EXPECT_EQ(a->Child(), b);
    EXPECT_EQ(b->Next(), s);
    EXPECT_GE(s->Count(false), 0);
}

TEST_F(PopulationRenameTest, GateLabelTemplatesFollowThePreferenceOrTheFlags)
{
    GenericPreferences* prefs = workspace.WorkspacePreferences();
    // A preference with text is used as it stands, even with both flags set. An empty one leaves
    // the template to the flags: name first, then frequency, with a return between them when both
    // are wanted.
    struct Case {
        const char* preference;
        bool withFrequency, withName;
        const char* text;
    } cases[] = {
        {"", true, true, "<Property :GateName>\r<Statistic :Freq. of Parent>"},
        {"", false, true, "<Property :GateName>"},
        {"", true, false, "<Statistic :Freq. of Parent>"},
        {" ", false, false, ""},
        {"<Keyword $FIL>", true, true, "<Keyword $FIL>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        prefs->SetPreferenceSource(GW_GateAnnotationQYML)->GW_GateAnnotationQYML.Assign(c.preference);
        // Old text in the output shows that it is replaced and not appended to, also when the
        // result is empty.
        SString out("stale");
        b->CreateGateAnnotationString(prefs, out, c.withFrequency, c.withName);
        EXPECT_EQ(Str(out), c.text);
    }
}

TEST_F(PopulationRenameTest, AGateLabelIsEvaluatedForThePopulation)
{
    // The frequency below needs the counts of B and its parent.
    ASSERT_TRUE(b->ComputePopulationGates());
    GenericPreferences* prefs = workspace.WorkspacePreferences();
    SString text;
    b->CreateGateAnnotationString(prefs, text, false, true);
    SString out("stale");
    b->GetGateAnnotationString(text, out, true, prefs);
    EXPECT_EQ(Str(out), "B");
    b->CreateGateAnnotationString(prefs, text, true, false);
    b->GetGateAnnotationString(text, out, true, prefs);
    SString expected;
    // 40 of A's 60 events are in B, about 66.67 percent. The expected text is formatted with the
    // preference's significant figures, so the test holds whatever their number.
    expected.Assign(40.0f / 60.0f * 100.0f, prefs->GetSigFigs());
    EXPECT_EQ(Str(out), Str(expected));
}

// Each field is wrapped in single quotes and a quote inside is doubled. A return or line feed
// becomes a backslash and a letter, so a backslash in the text is doubled to keep the two apart:
// the 7 characters of C:\data become 10.
TEST(PopulationDatabaseFieldTest, FieldsAreQuotedWithoutLineEnds)
{
    struct Case {
        const char* text;
        const char* field;
    } cases[] = {
        {"", "''"},
        {"CD4+", "'CD4+'"},
        {"T cell's", "'T cell''s'"},
        {"a\rb\nc", "'a\\rb\\nc'"},
        {"C:\\data", "'C:\\\\data'"},
    };
    for (const Case& c : cases) EXPECT_EQ(Str(FPopulationNode::DatabaseField(SString(c.text))), c.field);
}

}  // namespace
