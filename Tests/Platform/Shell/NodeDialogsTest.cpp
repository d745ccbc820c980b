// The analysis tree's small dialogs in the running program, answered by
// prepared clicks: the duplicate-action dialog gives the answer of the
// button pressed (Help and stray messages keep it open), and the group
// naming dialog renames a group through its node (slashes become dashes,
// a name in use shows the hint and disables the default button, the
// plain+black notice shows once, Cancel changes nothing). Pictures as
// <build>/screenshots/group-naming-dialog.png and dup-action-dialog.png.
#include "App/AppDialogServices.h"
#include "App/AppNodeDialogs.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "SClass/PanesAndViews/SPopUpPalette.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Analysis/Groups/FGroupMgr.h"
#include "Source/Analysis/Workspace/Nodes/FGroupNode.h"
#include "Tests/Platform/Shell/QyntelAppFixture.h"
#include "Tests/Support/AnalysisServiceDoubles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class NodeDialogsTest : public QyntelAppFixture {
protected:
    void SetUp() override
    {
        QyntelAppFixture::SetUp();
        StDialogHandler::ClearPreparedAnswers();
        StDialogHandler::SetRequireAnswers(true);
        TheNotificationDouble().Reset();
    }
    void TearDown() override
    {
        EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 0);
        StDialogHandler::ClearPreparedAnswers();
        StDialogHandler::SetRequireAnswers(false);
        QyntelAppFixture::TearDown();
    }
    static void Type(const char* text)
    {
        StDialogHandler::PrepareAnswer([text](LWindow& d) -> MessageT {
            dynamic_cast<LEditField*>(d.FindPaneByID('GrNm'))->SetText(text);
            return msg_Nothing;
        });
    }
    static std::string Text(const SString& s) { return std::string(s.Data(), size_t(s.Length())); }
};

TEST_F(NodeDialogsTest, DupActionAnswersTheButtonPressed)
{
    struct Case {
        std::vector<MessageT> pressed;
        OSType expected;
    };
    const Case cases[] = {
        {{'Repl'}, 'Repl'}, {{'Reta'}, 'Reta'}, {{'Rena'}, 'Rena'}, {{'Canc'}, 'Canc'},
        {{'Xxxx', msg_Nothing, 'Reta'}, 'Reta'},
    };
    for (const Case& c : cases) {
        for (MessageT m : c.pressed) StDialogHandler::PrepareAnswer(m);
        EXPECT_EQ(RunDupActionDialog(), c.expected);
        EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 0);
    }
    StDialogHandler::PrepareAnswer([](LWindow& d) -> MessageT {
        EXPECT_NE(d.FindPaneByID('Help'), nullptr);
        EXPECT_TRUE(d.WriteImagePNG((ScreenshotDir() / "dup-action-dialog.png").string().c_str()));
        return 'Rena';
    });
    // Through the service the copy asks.
    MessageAnalysisNodeQuestions questions;
    EXPECT_EQ(questions.AskDupAction(), OSType('Rena'));
}

TEST_F(NodeDialogsTest, GroupNamingRenamesChecksTheNameAndWarnsOfPlainBlackOnce)
{
    FWorkspace* ws = mApp->NewWorkspace();
    ASSERT_NE(ws, nullptr);
    SString first("Controls"), second("Stimulated");
    FGroup* group = ws->CreateNewGroup(first);
    ASSERT_NE(ws->CreateNewGroup(second), nullptr);
    ASSERT_NE(group, nullptr);
    ASSERT_NE(group->GetNode(), nullptr);
    MessageGroupNodeDialogs dialogs;
    GroupNodeDialogs::Install(&dialogs);

    // Another group's name: hint and the default button off, OK ignored.
    StDialogHandler::PrepareAnswer([](LWindow& d) -> MessageT {
        EXPECT_TRUE(d.FindPaneByID('Okay')->IsVisible());
        EXPECT_FALSE(d.FindPaneByID('Cre8')->IsVisible());
        dynamic_cast<LEditField*>(d.FindPaneByID('GrNm'))->SetText("Stimulated");
        return msg_Nothing;
    });
    StDialogHandler::PrepareAnswer([](LWindow& d) -> MessageT {
        EXPECT_TRUE(d.FindPaneByID('Hint')->IsVisible());
        EXPECT_FALSE(d.FindPaneByID('Okay')->IsEnabled());
        // Black and plain: the notice comes once, whatever happens next.
        dynamic_cast<SPopUpPalette*>(d.FindPaneByID('Colr'))->SetColor(RGBColor{0, 0, 0});
        d.FindPaneByID(110)->SetValue(1);
        return 'Okay';
    });
    Type("Day 1/Day 2");
    StDialogHandler::PrepareAnswer([](LWindow& d) -> MessageT {
        EXPECT_FALSE(d.FindPaneByID('Hint')->IsVisible());
        EXPECT_TRUE(d.FindPaneByID('Okay')->IsEnabled());
        EXPECT_TRUE(d.WriteImagePNG((ScreenshotDir() / "group-naming-dialog.png").string().c_str()));
        return 'Okay';
    });
    EXPECT_TRUE(group->GetNode()->RenameOrCreate(false));
    EXPECT_EQ(Text(group->GetName()), "Day 1-Day 2");
    EXPECT_EQ(group->GetStyle(), 1);
    EXPECT_EQ(group->GetColor().red, 0);
    ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);

    // Cancel changes nothing.
    Type("Other");
    StDialogHandler::PrepareAnswer('Cncl');
    EXPECT_FALSE(group->GetNode()->RenameOrCreate(false));
    EXPECT_EQ(Text(group->GetName()), "Day 1-Day 2");

    // Creating: the Create button stands instead of OK.
    StDialogHandler::PrepareAnswer([](LWindow& d) -> MessageT {
        EXPECT_TRUE(d.FindPaneByID('Cre8')->IsVisible());
        EXPECT_FALSE(d.FindPaneByID('Okay')->IsVisible());
        return 'Cncl';
    });
    EXPECT_FALSE(group->GetNode()->RenameOrCreate(true));
    GroupNodeDialogs::Install(nullptr);
}

}  // namespace
