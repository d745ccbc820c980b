// Finding samples and nodes of a workspace: by identity, by population path
// under one sample or over the samples pane, by parameters, by selection.
#include "SClass/Strings/SStringArray.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Analysis/Workspace/Nodes/FAnalysisNode.h"
#include "Source/Analysis/Workspace/Nodes/FGraphNode.h"
#include "Source/UI/Workspace/TwistWidgets/FGroupTwistWidget.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Tests/Source/Workspace/WorkspaceSampleBuilders.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace {

// A statistic row: an analysis node that is no graph node.
class StatRow : public FAnalysisNode {
public:
    StatRow(const char* name, FWorkspace* workspace)
        : FAnalysisNode(nullptr, 1, kStatisticNode, SString(name), workspace)
    {
    }
};

// A: Lymph (CD4), Count (statistic), G (graph); B: Lymph (CD4), Count
// (population). A has FSC-H only, B has FSC-H and FL1-H. A is listed first.
class WorkspaceFindTest : public ::testing::Test {
protected:
    // Runs before each test, so every test starts with a fresh workspace. The samples must exist
    // before the nodes, since GetNode on each sample gives the row its populations are hung under.
    // Node names repeat across A and B on purpose, so a result shows which sample was searched.
    void SetUp() override
    {
        InstallServiceDoubles();
        a = NewSample("A", 12, {"FSC-H"});
        b = NewSample("B", 13, {"FSC-H", "FL1-H"});
        FSampleNode* na = a->GetNode();
        FSampleNode* nb = b->GetNode();
        lymphA = Add(na, new FPopulationNode(SString("Lymph")));
        cd4A = Add(lymphA, new FPopulationNode(SString("CD4")));
        countA = Add(na, new StatRow("Count", &workspace));
        graphA = Add(na, new FGraphNode(SString("G"), 1, kGraphNodeType, &workspace));
        lymphB = Add(nb, new FPopulationNode(SString("Lymph")));
        cd4B = Add(lymphB, new FPopulationNode(SString("CD4")));
        countB = Add(nb, new FPopulationNode(SString("Count")));
    }

    // Builds a sample, gives it its number and parameters, then its node, and last adds it to the
    // workspace's sample manager. A call with 12 makes a sample that ID(12) finds.
    FSample* NewSample(const char* name, UInt32 number, std::initializer_list<const char*> parameters)
    {
        FSample* s = wssample::NewBareSample(workspace, name, {}, wssample::kBareSampleFileName);
        s->SetSampleID(0, 0, static_cast<SInt32>(number));
        for (const char* p : parameters) s->AddParameter(new GParameter(SString(p), SString(), s), false);
        // The new node's pointer is not kept here; SetUp reaches the node through the sample's
        // GetNode.
        new FSampleNode(s, SString(name), &workspace);
        workspace.GetSampleMgr()->Add(s);
        return s;
    }
    // Returns the child, not the parent, so a result can serve as the next parent: CD4 goes under
    // the Lymph that the call before returned.
    static FAnalysisNode* Add(FAnalysisNode* parent, FAnalysisNode* node)
    {
        parent->InsertChild(node, false);
        return node;
    }
    // The first two parts match the zeros given to SetSampleID. Lookup goes by the third part: {7,
    // 7, 13} still finds B.
    static SampleIDT ID(UInt32 n) { return SampleIDT{0, 0, n}; }

    // Members are built in order of declaration and destroyed in reverse, so the task manager
    // exists before the workspace and outlives it.
    TaskManager manager;
    FWorkspace workspace;
    FSample *a = nullptr, *b = nullptr;
    FAnalysisNode *lymphA = nullptr, *cd4A = nullptr, *countA = nullptr, *graphA = nullptr;
    FAnalysisNode *lymphB = nullptr, *cd4B = nullptr, *countB = nullptr;
};

}  // namespace

TEST_F(WorkspaceFindTest, PathUnderOneSampleNamesTheNodeReached)
{
    FAnalysisNode* const sampleA = a->GetNode();
    // An empty path or "Ungated" means the sample's own node, which the population search does not
    // return. One slash at either end is ignored, but an empty step in the middle ends the walk:
    // "Lymph//CD4" stops at Lymph. A missing last step gives null, not the deepest node reached.
    const struct {
        const char* path;
        FAnalysisNode* graph;       // FindGraphNodeByPath
        FAnalysisNode* population;  // FindPopulationByPath
    } cases[] = {
        {"", sampleA, nullptr},
        {"Ungated", sampleA, nullptr},
        {"Lymph", lymphA, lymphA},
        {"/Lymph", lymphA, lymphA},
        {"Lymph/", lymphA, lymphA},
        {"/Lymph/CD4/", cd4A, cd4A},
        {"Lymph//CD4", lymphA, lymphA},
        {"G", graphA, nullptr},
        {"Count", nullptr, nullptr},  // a statistic is no graph node
        {"Nope", nullptr, nullptr},
        {"Lymph/Nope", nullptr, nullptr},
        {"Lymph/CD4/More", nullptr, nullptr},  // a node without children
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(static_cast<FAnalysisNode*>(workspace.FindGraphNodeByPath(ID(12), SString(c.path))), c.graph);
        EXPECT_EQ(static_cast<FAnalysisNode*>(workspace.FindPopulationByPath(ID(12), SString(c.path))),
                  c.population);
    }
    // Identities look the sample number up; an unknown one finds nothing.
    EXPECT_EQ(static_cast<FAnalysisNode*>(workspace.FindPopulationByPath(SampleIDT{7, 7, 13}, SString("Lymph"))),
              lymphB);
    // For a known sample the empty path gives the sample node, so null here comes from the failed
    // sample lookup.
    EXPECT_EQ(workspace.FindGraphNodeByPath(ID(99), SString("")), nullptr);
}

TEST_F(WorkspaceFindTest, SearchOverSamplesTakesTheFirstSampleHoldingThePath)
{
    // A sample must have all the listed parameters before its path is looked at, and an empty list
    // lets every sample through. With "FL1-H" sample A is passed over, so "Count" reaches B's
    // population; with no list A comes first and its statistic ends the search with null.
    const struct {
        const char* path;
        std::initializer_list<const char*> parameters;
        FAnalysisNode* expected;
    } cases[] = {
        {"Lymph/CD4", {}, cd4A},
        {"Lymph/CD4", {"FL1-H"}, cd4B},          // A lacks FL1-H
        {"Lymph/CD4", {"FSC-H", "FL1-H"}, cd4B},
        {"Lymph/CD4", {"FL1-H", "APC-A"}, nullptr},
        // A holds "Count" as a statistic: it decides, and B is not tried.
        {"Count", {}, nullptr},
        {"Count", {"FL1-H"}, countB},
        {"Nope", {}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        SStringArray names;
        // Inserting at the current count appends, keeping the order of the table.
        for (const char* p : c.parameters) names.InsertItemAt(names.GetCount(), SString(p));
        EXPECT_EQ(static_cast<FAnalysisNode*>(workspace.FindGraphNodeByPathParms(SString(c.path), names)),
                  c.expected);
        // The overload without parameters must agree with the search given an empty list.
        if (c.parameters.size() == 0) {
            EXPECT_EQ(static_cast<FAnalysisNode*>(workspace.FindGraphNodeByPath(SString(c.path))), c.expected);
        }
    }
    EXPECT_EQ(workspace.FirstSampleNode(), a->GetNode());
}

TEST_F(WorkspaceFindTest, SamplesByIdentityAndWithoutASampleManager)
{
    EXPECT_EQ(workspace.GetSampleByID(ID(13)), b);
    EXPECT_EQ(workspace.GetSampleNodeByID(ID(12)), a->GetNode());
    EXPECT_EQ(workspace.GetSampleByID(ID(5)), nullptr);

    // While the manager is gone (a workspace being torn down) nothing is found.
    FSampleMgr* manager = workspace.GetSampleMgr();
    // The pointer is taken before this call and the manager deleted only after the checks, so the
    // nulls come from the workspace having let go of a manager that still exists.
    workspace.DeletingSampleMgr();
    EXPECT_EQ(workspace.GetSampleByID(ID(13)), nullptr);
    EXPECT_EQ(workspace.GetSampleNodeByID(ID(12)), nullptr);
    EXPECT_EQ(workspace.FindGraphNodeByPath(ID(12), SString("Lymph")), nullptr);
    delete manager;
}

TEST_F(WorkspaceFindTest, SelectionAnswersFromThePaneLastSelectedIn)
{
    EXPECT_EQ(workspace.FirstSelectedPopulation(false), nullptr);
    EXPECT_EQ(workspace.FirstSelectedWSSample(), nullptr);

    // CD4 is selected before Lymph, so the answer below cannot come from the order of selecting.
    cd4B->SetSelected(true);
    lymphB->SetSelected(true);
    // Outline order: B's Lymph before its CD4.
    EXPECT_EQ(workspace.FirstSelectedPopulation(false), lymphB);
    EXPECT_EQ(workspace.FirstSelectedWSSample(), b);

    FGroupTwistWidget* groups = workspace.GetGroupWidget();
    FAnalysisNode* groupRow = groups->GetListHead()->Child(short(0));
    ASSERT_NE(groupRow, nullptr);
    // Both panes now hold a selection, so from here the flag and the last widget decide which one
    // answers.
    groupRow->SetSelected(true);
    // The groups pane answers only when asked and selected in last.
    EXPECT_EQ(workspace.FirstSelectedPopulation(true), lymphB);
    workspace.SetLastSelectedWidget(groups);
    EXPECT_TRUE(workspace.LastSelectedWidgetIsGroup());
    EXPECT_EQ(workspace.FirstSelectedPopulation(true), groupRow);
    EXPECT_EQ(workspace.FirstSelectedPopulation(false), lymphB);
    // The group row is still selected; changing the last widget alone brings the answer back to
    // the samples pane.
    workspace.SetLastSelectedWidget(workspace.GetSampleWidget());
    EXPECT_FALSE(workspace.LastSelectedWidgetIsGroup());
    EXPECT_EQ(workspace.FirstSelectedPopulation(true), lymphB);
}

TEST_F(WorkspaceFindTest, KeywordTableGoesToTheSelectedRowsSample)
{
    workspace.GetInfo(nullptr);
    EXPECT_TRUE(TheSampleInfoDouble().shown.empty());

    // With a null argument the selected row is used, here CD4 in B. The call with countA then
    // shows A although CD4 is still selected, so an explicit node wins over the selection.
    cd4B->SetSelected(true);
    workspace.GetInfo(nullptr);
    workspace.GetInfo(countA);
    // An assertion that stops the test, because the lines below index both entries.
    ASSERT_EQ(TheSampleInfoDouble().shown.size(), 2u);
    EXPECT_EQ(TheSampleInfoDouble().shown[0].first, b);
    EXPECT_EQ(TheSampleInfoDouble().shown[0].second, cd4B);
    EXPECT_EQ(TheSampleInfoDouble().shown[1].first, a);
}

TEST_F(WorkspaceFindTest, DatabaseCounterTakesOnlyAWholeNumber)
{
    GenericPreferences* prefs = workspace.WorkspacePreferences();
    ASSERT_NE(prefs, nullptr);
    prefs->ResetSequentialKey(7);
    // The rows share one counter and depend on their order. Starting from 7, a cancel leaves it
    // alone and the next key is 8; "41" sets it, giving 42; " 100 " gives 101, and each refused
    // answer after that just moves on by one. A row added in the middle shifts the expected keys
    // up to the next accepted number.
    struct Case {
        const char* answer;  // null: the person cancels
        SInt32 next;         // the key handed out next
    } cases[] = {{nullptr, 8},   {"41", 42},  {" 100 ", 101}, {"", 102},
                 {"abc", 103},   {"12x", 104},
                 // Numbers that are not whole, or too large for the key: no change.
                 {"3.5", 105},   {"1e3", 106}, {"99999999999", 107},
                 {"0", 1}};
    NameQuestionDouble& questions = TheNameQuestionDouble();
    for (const Case& c : cases) {
        // Clears the prompts of the row before, so the count of one below also shows that a
        // refused answer is not asked again.
        questions.Reset();
        // An empty optional stands for cancelling, which is distinct from answering with an empty
        // string.
        questions.answers.Push(c.answer != nullptr ? std::optional<std::string>(c.answer) : std::nullopt);
        workspace.ResetDBKeyCounter();
        ASSERT_EQ(questions.prompts.size(), 1u);
        EXPECT_EQ(questions.prompts[0], "Set the database counter to what number?");
        // Reading the key also uses it up, so it must be read exactly once per row.
        EXPECT_EQ(prefs->GetSequentialKey(), c.next) << (c.answer ? c.answer : "(cancel)");
    }
}
