// The samples pane's "Add Multigraph Overlay" in the workspace window: the
// selected populations become one overlay under the first one's sample.
#include "App/AppWorkspaceWindows.h"
#include "Platform/PowerPlant/LWindow.h"
#include "SClass/PanesAndViews/SDragTask.h"
#include "Source/Data/Gates/FEventNumberGate.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/UI/Platforms/MultigraphOverlay/FMGOView.h"
#include "Source/UI/Platforms/MultigraphOverlay/FMultiGraphOverlay.h"
#include "Source/Analysis/Platforms/MultigraphOverlay/FOverlayNode.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"
#include "Tests/Platform/Shell/QyntelAppFixture.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

namespace {

// Each test opens a workspace from a real FCS file and works on the samples pane with the
// application's workspace commands installed; TearDown puts the former command service back before
// the base fixture goes. The first test goes the menu's way: it selects the sample, asks for the
// command's status, obeys it and looks for the new node among the sample's children. The second
// opens an overlay directly and hands the pane a drag record, so it tests the drop apart from the
// command. Both judge the result by the counts in the matrix of the overlay's view.
class OverlayCommandTest : public QyntelAppFixture {
protected:
    void SetUp() override
    {
        QyntelAppFixture::SetUp();
        mOldCommands = WorkspaceCommandService::Install(&AppWorkspaceCommands());
    }
    void TearDown() override
    {
        WorkspaceCommandService::Install(mOldCommands);
        QyntelAppFixture::TearDown();
    }
    // PreProcessMenuOptions runs before the status is asked, so the answer follows the present
    // selection. enabled starts as false, and a status nobody fills in therefore reads as
    // disabled.
    static bool OverlayEnabled(FWorkspace* ws)
    {
        Boolean enabled = false, usesMark = false;
        UInt16 mark = 0;
        Str255 name = {0};
        ws->PreProcessMenuOptions();
        ws->FindCommandStatus('OvLy', enabled, usesMark, mark, name);
        return enabled;
    }

    IWorkspaceCommandService* mOldCommands = nullptr;
};

}  // namespace

TEST_F(OverlayCommandTest, TheSelectedSampleBecomesAnOverlayWithAFirstGraph)
{
    FWorkspace* ws = OpenFiles({"Data001.fcs"});
    if (ws == nullptr) QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");
    FSampleTwistWidget* pane = ws->GetSampleWidget();
    ASSERT_TRUE(LCommander::SwitchTarget(pane));
    // Opening the file may leave a selection behind; clearing it makes the disabled check
    // independent of that.
    pane->GetListHead()->SelectNone();
    EXPECT_FALSE(OverlayEnabled(ws));
    pane->NodeAtRow(0)->SetSelected(1);
    ASSERT_TRUE(OverlayEnabled(ws));
    ws->ObeyCommand('OvLy', nullptr);

    auto* root = dynamic_cast<FSampleNode*>(pane->NodeAtRow(0));
    ASSERT_NE(root, nullptr);
    FOverlayNode* overlay = nullptr;
    for (FAnalysisNode* c = root->Child(); c != nullptr; c = c->Next())
        if (c->GetType() == kOverlayNode) overlay = dynamic_cast<FOverlayNode*>(c);
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(Str(overlay->OwnName()), "Overlay Graphs");
    ASSERT_NE(OverlayViewOf(*overlay), nullptr);
    EXPECT_EQ(OverlayViewOf(*overlay)->GetMatrix()->CountPopulations(), 1);
    EXPECT_EQ(OverlayViewOf(*overlay)->GetMatrix()->CountGraphs(), 1);
    EXPECT_TRUE(ws->IsModified());
}

TEST_F(OverlayCommandTest, APopulationDroppedOnTheOverlayIsDrawnToo)
{
    FWorkspace* ws = OpenFiles({"Data001.fcs"});
    if (ws == nullptr) QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");
    FSampleTwistWidget* pane = ws->GetSampleWidget();
    auto* root = dynamic_cast<FSampleNode*>(pane->NodeAtRow(0));
    ASSERT_NE(root, nullptr);
    FSample* sample = root->GetSample();
    // The gate manager is made only when the sample has none, because the next line uses it
    // without a check.
    if (sample->GetGateMgr() == nullptr) sample->MakeGateMgr();
    FEventNumberGate* gate = sample->GetGateMgr()->MakeEventGate();
    gate->SetGateBounds(0, 999);
    // The population carries the gate's bit and the gate is then told its population, so the link
    // is set from both sides.
    FPopulationNode* first = root->CreatePopulationNode(SString("First"), root, gate->GetGateBit());
    root->AddPopulationNode(first, root);
    gate->SetPopulation(first);

    // The overlay opens with the sample alone, so the first drop must take the count from 1 to 2.
    FPopulationNode* sampleOnly[] = {root};
    FOverlayNode* overlay = FOverlayNode::OpenNewOverlayNode(sampleOnly, 1, nullptr);
    ASSERT_TRUE(overlay != nullptr && OverlayViewOf(*overlay) != nullptr);
    DragInfoRec drag;
    InitDragInfoRec(drag);
    SetDragWorkspace(drag, ws);
    SetDragNode(drag, first);
    unsigned long flags = 0;
    pane->HandleDrop(drag, overlay, flags);
    FMultiGraphOverlay* matrix = OverlayViewOf(*overlay)->GetMatrix();
    ASSERT_EQ(matrix->CountPopulations(), 2);
    // Populations are numbered from 1 here: the sample is 1 and the dropped one is 2.
    EXPECT_EQ(matrix->GetPopulationNode(2), first);
    // Dropped again while open: listed again.
    pane->HandleDrop(drag, overlay, flags);
    EXPECT_EQ(matrix->CountPopulations(), 3);
    // Nothing was copied under the overlay.
    EXPECT_EQ(overlay->Child(), nullptr);
}
