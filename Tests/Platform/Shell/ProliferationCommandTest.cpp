// The samples pane's "Add Proliferation Analysis" in the workspace window:
// the selected population gets one proliferation node, opened again later.
#include "App/AppWorkspaceWindows.h"
#include "Source/GraphWindow/GraphingPanes/GGraphWindowService.h"
#include "Source/Platforms/Proliferation/FProlifNode.h"
#include "Source/Sample/GParameter.h"
#include "Source/Workspace/FWorkspace.h"
#include "Source/Workspace/Nodes/FSampleNode.h"
#include "Source/Workspace/TwistWidgets/FSampleTwistWidget.h"
#include "Tests/Platform/Shell/QyntelAppFixture.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

namespace {

class ProliferationCommandTest : public QyntelAppFixture {
protected:
    void SetUp() override
    {
        QyntelAppFixture::SetUp();
        mOldCommands = WorkspaceCommandService::Install(&AppWorkspaceCommands());
        // The command opens the node's window: its node tells it when it goes, as in the program.
        mOldWindows = GraphWindowService::Install(&GraphWindows());
    }
    void TearDown() override
    {
        WorkspaceCommandService::Install(mOldCommands);
        QyntelAppFixture::TearDown();
        GraphWindowService::Install(mOldWindows);
    }
    static bool ProliferationEnabled(FWorkspace* ws)
    {
        Boolean enabled = false, usesMark = false;
        UInt16 mark = 0;
        Str255 name = {0};
        ws->PreProcessMenuOptions();
        ws->FindCommandStatus(2049, enabled, usesMark, mark, name);
        return enabled;
    }
    static std::vector<FProlifNode*> ProliferationNodes(FAnalysisNode* parent)
    {
        std::vector<FProlifNode*> out;
        for (FAnalysisNode* c = parent->Child(); c != nullptr; c = c->Next())
            if (auto* p = dynamic_cast<FProlifNode*>(c)) out.push_back(p);
        return out;
    }

    IWorkspaceCommandService* mOldCommands = nullptr;
    IGraphWindowService* mOldWindows = nullptr;
};

}  // namespace

TEST_F(ProliferationCommandTest, TheSelectedPopulationGetsOneNodeOnALogParameter)
{
    FWorkspace* ws = OpenFiles({"Data001.fcs"});
    if (ws == nullptr) GTEST_SKIP() << "shared FCS files absent";
    FSampleTwistWidget* pane = ws->GetSampleWidget();
    ASSERT_TRUE(LCommander::SwitchTarget(pane));
    pane->GetListHead()->SelectNone();
    EXPECT_FALSE(ProliferationEnabled(ws));
    pane->NodeAtRow(0)->SetSelected(1);
    ASSERT_TRUE(ProliferationEnabled(ws));
    ws->ObeyCommand(2049, nullptr);

    auto* root = dynamic_cast<FSampleNode*>(pane->NodeAtRow(0));
    ASSERT_NE(root, nullptr);
    std::vector<FProlifNode*> made = ProliferationNodes(root);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(Str(made[0]->OwnName()), "Proliferation");
    GParameter* x = made[0]->GetXParameter();
    ASSERT_NE(x, nullptr);
    UInt8 log = 0;
    double offset = 0;
    float decades = 0, range = 0;
    x->GetAxisValues(log, offset, decades, range);
    EXPECT_NE(log, 0) << "a log-scaled parameter when the file has one";

    // Again on the same population: the node it has.
    pane->GetListHead()->SelectNone();
    root->SetSelected(1);
    ws->ObeyCommand(2049, nullptr);
    EXPECT_EQ(ProliferationNodes(root), made);
}
