// Drops and deletion in the workspace window with real data files: a gate
// tree dropped on a group shows expanded under a member sample, and Clear
// and Delete reach the samples pane through the command chain.
#include "App/AppWorkspaceWindows.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Gates/FPolygonGate.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Analysis/Groups/FGroupMgr.h"
#include "Source/UI/HighLevelAppObjects/QyntelApp.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Analysis/Workspace/Nodes/ControlFlags.h"
#include "Source/Analysis/Workspace/Nodes/FGroupNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"
#include "SClass/ObjectDrawing/ObPoly4.h"
#include "SClass/ObjectDrawing/ObPolygon.h"

#include "Tests/Platform/Shell/QyntelAppFixture.h"
#include "Tests/Support/FrameworkWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Draws populations on one real sample, drops them on a group of the other samples and then
// deletes nodes through the samples pane's commands. The fixture puts the app's workspace commands
// in place for each test and hands the former service back afterwards. One helper builds outline,
// gate and node together, and another finds a node by name, be it the drawn one or its copy under
// a member. The test works on a single workspace from drop to display to deletion, so each stage
// relies on the one before.
class SampleDropsWindowTest : public QyntelAppFixture {
protected:
    void SetUp() override
    {
        QyntelAppFixture::SetUp();
        mOldCommands = WorkspaceCommandService::Install(&AppWorkspaceCommands());
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp: the former service is back before the base fixture
        // tears down.
        WorkspaceCommandService::Install(mOldCommands);
        QyntelAppFixture::TearDown();
    }


    // A gate drawn on the sample's own graph of x and y (raw grid points).
    static FPopulationNode* DrawnPopulation(FSample* s, FAnalysisNode* parent, const char* name, bool polygon,
                                            const char* x, const char* y, std::vector<Point> raw)
    {
        // A sample may come without a gate manager, and the code below uses it unchecked.
        if (s->GetGateMgr() == nullptr) s->MakeGateMgr();
        GraphSpec spec;
        spec.SetXAxisName(SString(x));
        spec.SetYAxisName(SString(y));
        // Both kinds are handled through the ObPolygon pointer from here on, so only the
        // construction differs; a rectangle is given by its four corners.
        ObPolygon* outline = polygon ? new ObPolygon(kObPolygonType) : new ObPoly4(kObRectangleType);
        outline->SetRawPoints(raw.data(), SInt32(raw.size()));
        outline->SetXAxisName(SString(x));
        outline->SetYAxisName(SString(y));
        FGate* gate = s->GetGateMgr()->MakeGate(&spec, outline, nullptr);
        gate->AttachConverters(s);
        // Set a second time after the converters are attached, so the outline ends with exactly
        // the raw points given, whatever the steps between did to them.
        outline->SetRawPoints(raw.data(), SInt32(raw.size()));
        FSampleNode* root = s->GetNode();
        // The node gets the gate's bit and the gate is told its node, so the two are linked both
        // ways; between these steps the node enters the tree under parent.
        FPopulationNode* node = root->CreatePopulationNode(SString(name), parent, gate->GetGateBit());
        root->AddPopulationNode(node, parent);
        gate->SetPopulation(node);
        return node;
    }

    // Looks at direct children only, so a name further down gives null; of two equal names the
    // first wins.
    static FAnalysisNode* ChildCalled(FAnalysisNode* parent, const char* name)
    {
        for (FAnalysisNode* c = parent->Child(); c != nullptr; c = c->Next())
            if (Str(c->OwnName()) == name) return c;
        return nullptr;
    }

    IWorkspaceCommandService* mOldCommands = nullptr;
};

}  // namespace

TEST_F(SampleDropsWindowTest, AGroupDropShowsUnderItsSamplesAndClearAndDeleteReachThePane)
{
    FWorkspace* ws = OpenFiles({"Data001.fcs", "3FITC_4PE_004.fcs", "compensation/060909.002"});
    if (ws == nullptr) QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");
    FSampleTwistWidget* samples = ws->GetSampleWidget();
    ASSERT_EQ(samples->CountRows(), 3);
    std::vector<FSample*> files;
    for (SInt32 r = 0; r < 3; ++r) files.push_back(dynamic_cast<FSampleNode*>(samples->NodeAtRow(r))->GetSample());
    FSample* source = nullptr;
    // The source is found by its file name, so the test does not depend on the order of the rows.
    for (FSample* s : files) {
        SString name;
        s->GetFileName(name);
        if (Str(name) == "Data001.fcs") source = s;
    }
    ASSERT_NE(source, nullptr);

    SString groupName("Tubes");
    FGroup* group = ws->CreateNewGroup(groupName);
    ASSERT_NE(group, nullptr);
    for (FSample* s : files)
        if (s != source) ws->GetGroupMgr()->AddSampleToGroup(s->GetSampleID(), group->GetID());

    FSampleNode* root = source->GetNode();
    FPopulationNode* lymph =
        DrawnPopulation(source, root, "Lymphocytes", true, "FSC-H", "SSC-H", {{20, 30}, {40, 200}, {150, 220}, {180, 60}});
    // A child of Lymphocytes that is not dropped itself, so it can reach the group only along with
    // its parent.
    DrawnPopulation(source, lymph, "CD4+", false, "FL1-H", "FL2-H", {{10, 60}, {10, 250}, {200, 250}, {200, 60}});
    // Point holds v before h: these corners span 0 to 128 vertically and 128 to 256 horizontally.
    FPopulationNode* q = DrawnPopulation(source, root, "Q2", false, "FL1-H", "FL2-H", {{0, 128}, {0, 256}, {128, 256}, {128, 128}});
    UInt32 flags = kDefaultDropControlFlags;
    for (FAnalysisNode* n : {static_cast<FAnalysisNode*>(lymph), static_cast<FAnalysisNode*>(q)})
        samples->DropNodeOntoNode(n, group->GetNode(), flags, nullptr);

    // The group shown, its first member's tree expanded.
    ws->SetGroup(group->GetID(), true);
    // Row 0 is now a group member, not the source, which was left out of the group; whatever
    // populations it has came by the drop.
    auto* member = dynamic_cast<FSampleNode*>(samples->NodeAtRow(0));
    ASSERT_NE(member, nullptr);
    FAnalysisNode* copy = ChildCalled(member, "Lymphocytes");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetSource(), group);
    // CD4+ shows only when both the member and the copy are open, and AdjustImageSize has to
    // follow before the rows are counted: 3 for each member make 6, and CD4+ makes 7.
    member->ShowSublist(true);
    copy->ShowSublist(true);
    samples->AdjustImageSize();
    // Two members, each with its two copied populations; the first also
    // shows CD4+.
    EXPECT_EQ(samples->CountRows(), 2 * 3 + 1);
    LWindow* window = ws->GetWindow();
    // Refresh only marks the window for drawing; UpdatePort draws it at once, so the picture shows
    // the present state.
    window->Refresh();
    window->UpdatePort();
    EXPECT_TRUE(window->WriteImagePNG((ScreenshotDir() / "workspace-window-group-drop.png").string().c_str()));

    // Clear from the Edit menu on a node the group owns: notice 21, nothing
    // deleted.
    LCommander::SwitchTarget(samples);
    member->ClearSelected();
    copy->SetSelected(true);
    Boolean enabled = false, usesMark = false;
    UInt16 mark = 0;
    Str255 itemName = {0};
    // Clear is offered even for a node the group owns; the refusal comes only when the command is
    // carried out.
    samples->ProcessCommandStatus(cmd_Clear, enabled, usesMark, mark, itemName);
    EXPECT_TRUE(enabled);
    samples->ProcessCommand(cmd_Clear);
    ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
    // Finding the text at position 0 checks just the beginning, so the rest of the wording may
    // change.
    EXPECT_EQ(TheNotificationDouble().notices[0].message.rfind("This node could not be deleted", 0), 0u);
    // The same pointer, not merely the same name: the node was neither deleted nor made anew.
    EXPECT_EQ(ChildCalled(member, "Lymphocytes"), copy);

    // On the source sample's own nodes: Clear deletes without asking, Delete
    // asks first.
    ws->AllSamples();
    samples->GetListHead()->Child(0)->SelectNone();
    q->SetSelected(true);
    samples->ProcessCommand(cmd_Clear);
    // Looked up by name from the root, because q must not be used once its node is deleted.
    EXPECT_EQ(ChildCalled(root, "Q2"), nullptr);
    EXPECT_TRUE(TheNotificationDouble().confirmations.empty());
    lymph->SetSelected(true);
    // The answer has to be queued beforehand, since the question comes up while ProcessCommand
    // runs.
    TheNotificationDouble().confirmAnswers.Push(UInt32('Conf'));
    samples->ProcessCommand('Dele');
    ASSERT_EQ(TheNotificationDouble().confirmations.size(), 1u);
    EXPECT_EQ(TheNotificationDouble().confirmations[0].message.rfind("Deleting nodes also deletes", 0), 0u);
    EXPECT_EQ(ChildCalled(root, "Lymphocytes"), nullptr);
    EXPECT_TRUE(ws->IsModified());
}
