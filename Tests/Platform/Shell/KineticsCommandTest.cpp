// The samples pane's "Add Kinetics Analysis" in the workspace window: the
// selected population gets one kinetics node, opened again later.
#include "App/AppWorkspaceWindows.h"
#include "Source/GraphWindow/GraphingPanes/GGraphWindowService.h"
#include "Source/Platforms/Kinetics/FKineticsNode.h"
#include "Source/Workspace/FWorkspace.h"
#include "Source/Workspace/Nodes/FSampleNode.h"
#include "Source/Workspace/TwistWidgets/FSampleTwistWidget.h"
#include "Tests/Platform/Shell/QyntelAppFixture.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

namespace {

class KineticsCommandTest : public QyntelAppFixture {
protected:
    void SetUp() override
    {
        QyntelAppFixture::SetUp();
        mOldCommands = WorkspaceCommandService::Install(&AppWorkspaceCommands());
        mOldWindows = GraphWindowService::Install(&GraphWindows());
    }
    void TearDown() override
    {
        WorkspaceCommandService::Install(mOldCommands);
        QyntelAppFixture::TearDown();
        GraphWindowService::Install(mOldWindows);
    }
    static bool KineticsEnabled(FWorkspace* ws)
    {
        Boolean enabled = false, usesMark = false;
        UInt16 mark = 0;
        Str255 name = {0};
        ws->PreProcessMenuOptions();
        ws->FindCommandStatus(2041, enabled, usesMark, mark, name);
        return enabled;
    }
    static std::vector<FKineticsNode*> KineticsNodes(FAnalysisNode* parent)
    {
        std::vector<FKineticsNode*> out;
        for (FAnalysisNode* c = parent->Child(); c != nullptr; c = c->Next())
            if (auto* k = dynamic_cast<FKineticsNode*>(c)) out.push_back(k);
        return out;
    }

    IWorkspaceCommandService* mOldCommands = nullptr;
    IGraphWindowService* mOldWindows = nullptr;
};

}  // namespace

TEST_F(KineticsCommandTest, TheSelectedPopulationGetsOneNode)
{
    FWorkspace* ws = OpenFiles({"Data001.fcs"});
    if (ws == nullptr) GTEST_SKIP() << "shared FCS files absent";
    FSampleTwistWidget* pane = ws->GetSampleWidget();
    ASSERT_TRUE(LCommander::SwitchTarget(pane));
    pane->GetListHead()->SelectNone();
    EXPECT_FALSE(KineticsEnabled(ws));
    pane->NodeAtRow(0)->SetSelected(1);
    ASSERT_TRUE(KineticsEnabled(ws));
    ws->ObeyCommand(2041, nullptr);

    auto* root = dynamic_cast<FSampleNode*>(pane->NodeAtRow(0));
    ASSERT_NE(root, nullptr);
    std::vector<FKineticsNode*> made = KineticsNodes(root);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(Str(made[0]->OwnName()), "Kinetics");
    SString y;
    made[0]->GetYParameter(y);
    EXPECT_FALSE(y.IsEmpty()) << "a y parameter is chosen on opening";
    EXPECT_TRUE(ws->GetWindow()->WriteImagePNG((ScreenshotDir() / "workspace-kinetics-node.png").string().c_str()));

    // Again on the same population: the node it has.
    pane->GetListHead()->SelectNone();
    root->SetSelected(1);
    ws->ObeyCommand(2041, nullptr);
    EXPECT_EQ(KineticsNodes(root), made);
}
