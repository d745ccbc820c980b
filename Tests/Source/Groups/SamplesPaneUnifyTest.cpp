// Unifying selected analyses of the samples pane with the current group's.
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/Analysis/Workspace/Nodes/TwistListRootNode.h"
#include "Tests/Source/Groups/GroupTestSupport.h"

using namespace group_test;

namespace {

class SamplesPaneUnifyTest : public GroupTreeFixture {};

TEST_F(SamplesPaneUnifyTest, ReplaceGivesTheSelectedAnalysesTheGroupsVersionsOnly)
{
    AddPopulation(node, "Lymph");
    FSample* a = Member("A");
    FSample* b = Member("B");
    w.SetGroup(group->GetID(), true);
    // Both samples' gates became their own, as after editing them.
    FAnalysisNode* lymphA = ChildNamed(a->GetNode(), "Lymph");
    FAnalysisNode* lymphB = ChildNamed(b->GetNode(), "Lymph");
    ASSERT_NE(lymphA, nullptr);
    ASSERT_NE(lymphB, nullptr);
    // Without a source both gates stand on their own, so a gate that names the group as its source
    // after the call can only have got it from the unification.
    lymphA->SetSource(nullptr, true);
    lymphB->SetSource(nullptr, true);

    FSampleTwistWidget* pane = w.GetSampleWidget();
    // Clearing the selection first leaves the gate in sample A as the only selected node. B's gate
    // is in the same state otherwise, so selection alone explains a different outcome.
    pane->GetListHead()->SelectNone();
    lymphA->SetSelected(0);
    TheTaskApplicationDouble().usage.clear();
    TheNotificationDouble().confirmAnswers.Push(UInt32('Conf'));
    pane->UnifyAnalyses();

    // Found again by name, not through lymphA, so the check doesn't rely on the old node surviving
    // the replacement.
    FAnalysisNode* unifiedA = ChildNamed(a->GetNode(), "Lymph");
    ASSERT_NE(unifiedA, nullptr);
    EXPECT_EQ(unifiedA->GetSource(), group) << "the selected sample's gate is the group's again";
    EXPECT_EQ(ChildNamed(b->GetNode(), "Lymph")->GetSource(), nullptr) << "an unselected sample keeps its own";
    // The counters were cleared just before the call, so exactly 1 means one recorded use.
    EXPECT_EQ(TheTaskApplicationDouble().usage[51], 1.0f);
}

}  // namespace
