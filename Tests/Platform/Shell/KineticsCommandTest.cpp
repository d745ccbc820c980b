// The samples pane's "Add Kinetics Analysis" in the workspace window: the
// selected population gets one kinetics node, opened again later.
#include "Source/Analysis/Platforms/Kinetics/FKineticsNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"
#include "Tests/Platform/Shell/PlatformNodeCommandFixture.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

namespace {

// Sends the kinetics command to the samples pane of a workspace with one real file, and follows it
// from disabled with no selection, through the first use that adds a node, to a second use that
// must add none. The one command number serves both the enabled check and ObeyCommand, and the
// nodes are gathered from below the sample's row.
constexpr CommandT kKineticsCommand = 2041;

using KineticsCommandTest = PlatformNodeCommandFixture;

}  // namespace

TEST_F(KineticsCommandTest, TheSelectedPopulationGetsOneNode)
{
    FWorkspace* ws = OpenFiles({"Data001.fcs"});
    if (ws == nullptr) QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");
    FSampleTwistWidget* pane = ws->GetSampleWidget();
    ASSERT_TRUE(LCommander::SwitchTarget(pane));
    pane->GetListHead()->SelectNone();
    EXPECT_FALSE(CommandEnabled(ws, kKineticsCommand));
    pane->NodeAtRow(0)->SetSelected(1);
    ASSERT_TRUE(CommandEnabled(ws, kKineticsCommand));
    ws->ObeyCommand(kKineticsCommand, nullptr);

    auto* root = dynamic_cast<FSampleNode*>(pane->NodeAtRow(0));
    ASSERT_NE(root, nullptr);
    std::vector<FKineticsNode*> made = NodesOf<FKineticsNode>(root);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(Str(made[0]->OwnName()), "Kinetics");
    SString y;
    made[0]->GetYParameter(y);
    EXPECT_FALSE(y.IsEmpty()) << "a y parameter is chosen on opening";
    EXPECT_TRUE(ws->GetWindow()->WriteImagePNG((ScreenshotDir() / "workspace-kinetics-node.png").string().c_str()));

    // Again on the same population: the node it has.
    pane->GetListHead()->SelectNone();
    // Only the sample is selected again, so the command meets the same population as the first
    // time.
    root->SetSelected(1);
    ws->ObeyCommand(kKineticsCommand, nullptr);
    // Compares the node pointers and not just their number, so replacing the node would fail as
    // surely as adding a second.
    EXPECT_EQ(NodesOf<FKineticsNode>(root), made);
}
