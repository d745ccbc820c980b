// The layout editor's window: opened by the workspace's Layout Editor
// command, showing the selected layout; the list's clicks and the add and
// remove buttons held back while the page computes.
#include "Platform/PowerPlant/LBevelButton.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/SRecListWindow/SRecListWindow.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/LayoutEditor/FLayout/FLayoutEditor.h"
#include "Source/LayoutEditor/FLayout/FLayoutListBox.h"
#include "Source/LayoutEditor/FLayout/FLayoutView.h"
#include "Source/Tasks/TaskManager.h"
#include "Source/Workspace/FWorkspace.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/ServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

class LayoutEditorWindowTest : public AppWindowsTest {
protected:
    void SetUp() override
    {
        AppWindowsTest::SetUp();
        if (gTaskManager == nullptr) mTasks = std::make_unique<TaskManager>();
        workspace = std::make_unique<FWorkspace>();
        editor = workspace->GetLayoutEditor();
        workspace->SetDescriptor(SString("Study 7.qn"));
        for (const char* name : {"Overview", "Details"}) {
            SXMLElement layout(SStringSt(XMLElem_LE_Layout), 1);
            layout.AddAttribute(XMLAttr_LE_Name, SString(name));
            editor->MakeRecordFromXML(&layout);
        }
        editor->SetSelected(1);  // "Overview" (rows are sorted)
    }
    void TearDown() override
    {
        workspace.reset();
        mTasks.reset();
        AppWindowsTest::TearDown();
    }
    std::unique_ptr<TaskManager> mTasks;
    std::unique_ptr<FWorkspace> workspace;
    FLayoutEditor* editor = nullptr;
};

TEST_F(LayoutEditorWindowTest, TheWorkspaceCommandOpensTheEditorWindow)
{
    EXPECT_EQ(editor->GetEditorWindow(), nullptr);
    ASSERT_TRUE(editor->EnsureWindows());
    ASSERT_TRUE(workspace->ObeyCommand(2027, nullptr));
    SRecListWindow* window = editor->GetEditorWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->IsVisible());
    Str255 title;
    window->GetDescriptor(title);
    EXPECT_EQ(PStr(title), "Study 7 - Layout Editor");
    ASSERT_NE(editor->GetLayoutView(), nullptr);
    EXPECT_NE(dynamic_cast<FLayoutListBox*>(window->FindPaneByID(1)), nullptr);
    // The page starts at 75 %.
    auto* magnification = dynamic_cast<LBevelButton*>(window->FindPaneByID('PMag'));
    ASSERT_NE(magnification, nullptr);
    EXPECT_EQ(magnification->GetCurrentMenuItem(), 5);
    editor->ObeyCommand('smlr', nullptr);
    EXPECT_EQ(magnification->GetCurrentMenuItem(), 6);
    editor->ObeyCommand('bigr', nullptr);
    editor->ObeyCommand('bigr', nullptr);
    EXPECT_EQ(magnification->GetCurrentMenuItem(), 4);
    EXPECT_TRUE(window->WriteImagePNG((ScreenshotDir() / "layout-editor.png").string().c_str()));
}

TEST_F(LayoutEditorWindowTest, MagnificationLevelsAreChosenByPercent)
{
    ASSERT_TRUE(workspace->ObeyCommand(2027, nullptr));
    auto* magnification = dynamic_cast<LBevelButton*>(editor->GetEditorWindow()->FindPaneByID('PMag'));
    ASSERT_NE(magnification, nullptr);
    const struct {
        SInt32 percent;
        SInt16 item;
    } cases[] = {{400, 1}, {1000, 1}, {100, 4}, {101, 3}, {99, 4}, {67, 6}, {50, 7}, {13, 10}, {1, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.percent);
        SInt32 percent = c.percent;
        editor->ChangeMagnification('SetM', &percent);
        EXPECT_EQ(magnification->GetCurrentMenuItem(), c.item);
    }
}

TEST_F(LayoutEditorWindowTest, NewAndDuplicateButtonsAddLayouts)
{
    ASSERT_TRUE(editor->EnsureWindows());
    editor->Show();
    editor->ObeyCommand(SRecListDocument::cmd_AddRecord, nullptr);
    EXPECT_EQ(editor->CountVisibleElements(), 3);
    editor->ObeyCommand(SRecListDocument::cmd_DuplicateRecord, nullptr);
    EXPECT_EQ(editor->CountVisibleElements(), 4);
    EXPECT_TRUE(workspace->IsModified());
    // Removing asks first; "Cancel" keeps the layout.
    TheNotificationDouble().confirmAnswers.Push('Canc');
    editor->ObeyCommand(SRecListDocument::cmd_RemoveRecords, nullptr);
    EXPECT_EQ(editor->CountVisibleElements(), 4);
}

TEST_F(LayoutEditorWindowTest, AHeldBackClickSelectsItsRowWhenTheTaskRuns)
{
    ASSERT_TRUE(editor->EnsureWindows());
    editor->Show();
    auto* list = dynamic_cast<FLayoutListBox*>(editor->GetEditorWindow()->FindPaneByID(1));
    ASSERT_NE(list, nullptr);
    editor->SelectNone();
    editor->SetSelected(1);
    // What the list does while the page computes: placeholders forced, the
    // click queued for later.
    editor->ForcePlaceHolders(true);
    const LayoutListClick click{0, 1, 0};
    Handle data = NewHandle(sizeof click);
    std::memcpy(*data, &click, sizeof click);
    editor->PostEditorTask(kLayoutTaskViewClick, data);
    EXPECT_TRUE(editor->TestSelected(1)) << "unchanged until the task runs";
    gTaskManager->DoTasks(false);
    EXPECT_TRUE(editor->TestSelected(0));
    EXPECT_FALSE(editor->TestSelected(1));
    EXPECT_FALSE(editor->GetForcePlaceholders());
}

}  // namespace
