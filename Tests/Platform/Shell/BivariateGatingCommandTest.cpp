// The samples pane's "Bivariate Difference Gating" in the workspace window:
// the dialog opens on the first two selected populations.
#include "App/AppWorkspaceWindows.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "Source/UI/Platforms/Comparison/BivCompDialog.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"
#include "Tests/Platform/Shell/QyntelAppFixture.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

namespace {

// Runs the 'BivG' command on two opened sample files, with the dialog answered from a queue
// instead of by a user. The fixture installs the application's workspace commands and turns on
// SetRequireAnswers for the length of a test, then checks that the queue is empty and puts back
// the service it replaced. Answers have to be queued before ObeyCommand, because the checks on the
// dialog run inside the second answer, while the dialog is still open.
class BivariateGatingCommandTest : public QyntelAppFixture {
protected:
    void SetUp() override
    {
        QyntelAppFixture::SetUp();
        mOldCommands = WorkspaceCommandService::Install(&AppWorkspaceCommands());
        StDialogHandler::ClearPreparedAnswers();
        StDialogHandler::SetRequireAnswers(true);
    }
    void TearDown() override
    {
        EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 0);
        StDialogHandler::SetRequireAnswers(false);
        WorkspaceCommandService::Install(mOldCommands);
        QyntelAppFixture::TearDown();
    }
    IWorkspaceCommandService* mOldCommands = nullptr;
};

}  // namespace

TEST_F(BivariateGatingCommandTest, TheFirstTwoSelectedSamplesFillBothBoxes)
{
    FWorkspace* ws = OpenFiles({"compensation/060909.001", "compensation/060909.002"});
    if (ws == nullptr) QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");
    FSampleTwistWidget* pane = ws->GetSampleWidget();
    ASSERT_TRUE(LCommander::SwitchTarget(pane));
    pane->GetListHead()->SelectNone();
    pane->NodeAtRow(0)->SetSelected(1);
    pane->NodeAtRow(1)->SetSelected(1);
    const auto sampleOfRow = [&](SInt32 row) {
        return dynamic_cast<FSampleNode*>(pane->NodeAtRow(row))->GetSample()->GetSampleID().sampleID;
    };
    // Read before the command runs, since the second answer captures both by reference and
    // compares them with the contents of the two boxes.
    const UInt32 first = sampleOfRow(0), second = sampleOfRow(1);
    // An answer that chooses nothing, so the dialog stays open for the next answer to inspect.
    StDialogHandler::PrepareAnswer(MessageT(msg_Nothing));
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        SDropSampleID a, b;
        SString name;
        dynamic_cast<SDropBox*>(d.FindPaneByID('DrpA'))->GetContentInfo(a, name);
        dynamic_cast<SDropBox*>(d.FindPaneByID('DrpB'))->GetContentInfo(b, name);
        EXPECT_EQ(a.sampleID, first);
        EXPECT_EQ(b.sampleID, second);
        EXPECT_TRUE(sBCD != nullptr && sBCD->Difference().HasGrid());
        return MessageT('Clos');
    });
    ws->ObeyCommand('BivG', nullptr);
    // The same pointer was not null inside the answer, so the dialog has come and gone by the time
    // ObeyCommand returns.
    EXPECT_EQ(sBCD, nullptr);
}
