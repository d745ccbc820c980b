// The samples pane's "Add Proliferation Analysis" in the workspace window:
// the selected population gets one proliferation node, opened again later.
#include "Source/Analysis/Platforms/Proliferation/FProlifNode.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"
#include "Tests/Platform/Shell/PlatformNodeCommandFixture.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

namespace {

// The test selects the sample, obeys the command and collects the proliferation nodes under it,
// then does the same again. Command status and node search come from the shared fixture, which
// also installs the graph window service the command needs to open the node's window.
constexpr CommandT kProliferationCommand = 2049;

using ProliferationCommandTest = PlatformNodeCommandFixture;

}  // namespace

TEST_F(ProliferationCommandTest, TheSelectedPopulationGetsOneNodeOnALogParameter)
{
    FWorkspace* ws = OpenFiles({"Data001.fcs"});
    if (ws == nullptr) QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");
    FSampleTwistWidget* pane = ws->GetSampleWidget();
    ASSERT_TRUE(LCommander::SwitchTarget(pane));
    pane->GetListHead()->SelectNone();
    EXPECT_FALSE(CommandEnabled(ws, kProliferationCommand));
    pane->NodeAtRow(0)->SetSelected(1);
    ASSERT_TRUE(CommandEnabled(ws, kProliferationCommand));
    ws->ObeyCommand(kProliferationCommand, nullptr);

    auto* root = dynamic_cast<FSampleNode*>(pane->NodeAtRow(0));
    ASSERT_NE(root, nullptr);
    std::vector<FProlifNode*> made = NodesOf<FProlifNode>(root);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(Str(made[0]->OwnName()), "Proliferation");
    GParameter* x = made[0]->GetXParameter();
    ASSERT_NE(x, nullptr);
    // log starts at 0, so the check below passes only if GetAxisValues reports a log scale.
    UInt8 log = 0;
    double offset = 0;
    float decades = 0, range = 0;
    x->GetAxisValues(log, offset, decades, range);
    EXPECT_NE(log, 0) << "a log-scaled parameter when the file has one";

    // Again on the same population: the node it has.
    pane->GetListHead()->SelectNone();
    root->SetSelected(1);
    ws->ObeyCommand(kProliferationCommand, nullptr);
    // The vectors compare pointers, so this holds only when the very same single node is there: a
    // second node or a replacement would both fail.
    EXPECT_EQ(NodesOf<FProlifNode>(root), made);
}
