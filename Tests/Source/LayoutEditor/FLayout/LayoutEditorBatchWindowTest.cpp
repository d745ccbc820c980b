// Batch output started from the layout editor's own window, where the
// window writes the shown page back into its record while the options dialog
// is up.
#include "Platform/PowerPlant/LControl.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/ObjectDrawing/ObRect.h"
#include "SClass/SRecListWindow/SRecListWindow.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutEditor.h"
#include "Source/Documents/LayoutEditor/FLayout/FLayoutStream.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutView.h"
#include "Source/UI/Tasks/MultiTaskPlaceHolder.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Tests/Source/Workspace/WorkspaceSampleBuilders.h"
#include "Tests/Source/LayoutEditor/LayoutEditorWindowFixture.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class LayoutEditorBatchWindowTest : public AnsweredDialogsTest {
protected:
    void SetUp() override
    {
        AnsweredDialogsTest::SetUp();
        if (gTaskManager == nullptr) fTasks = std::make_unique<TaskManager>();
        workspace = std::make_unique<FWorkspace>();
        for (int i = 1; i <= 3; ++i) wssample::AddBareSample(*workspace, ("S" + std::to_string(i)).c_str());
        editor = workspace->GetLayoutEditor();
    }
    void TearDown() override
    {
        MultiTaskPlaceHolder::DeleteAllJobs();
        workspace.reset();
        if (gTaskManager != nullptr) gTaskManager->DeleteAllTasks();
        fTasks.reset();
        AnsweredDialogsTest::TearDown();
    }
    // A layout of one box iterating over every sample, shown on the page of
    // the editor window the workspace's command opens.
    void ShowTemplate()
    {
        LayoutInfoRec info{};
        info.SetIterator(SString("*IterateByNth*"));
        info.SetDiscriminator(SString("1"));
        info.SetLayoutName(SString("Template"));
        FLayoutStream stored(preferences, info, workspace.get());
        ObRectangle box(nullptr);
        box.SetBounds(Rect{10, 10, 110, 110});
        box.PutSelf(&stored, nullptr);
        layouteditorwindow::InsertStoredLayout(*editor, stored, "Template");
        ASSERT_TRUE(editor->EnsureWindows());
        ASSERT_TRUE(workspace->ObeyCommand(2027, nullptr));
        ASSERT_NE(editor->GetLayoutView(), nullptr);
        editor->SetIterationAttribute(SString("*IterateByNth*"));
        editor->SetDiscriminator(SString("1"));
    }

    std::unique_ptr<TaskManager> fTasks;
    GenericPreferences preferences;
    std::unique_ptr<FWorkspace> workspace;
    FLayoutEditor* editor = nullptr;
};

}  // namespace

TEST_F(LayoutEditorBatchWindowTest, ABatchIntoANewLayoutSurvivesThePageWrittenBackDuringTheDialog)
{
    ShowTemplate();
    ASSERT_NE(editor->GetLayoutView(), nullptr);
    ASSERT_EQ(editor->GetLayoutView()->Objects().Count(), 1);
    const SInt16 before = editor->GetNRecords();
    StDialogHandler::PrepareAnswer([this](LWindow& d) {
        // What the editor window does when the dialog takes the focus.
        editor->SetDirty(true);
        editor->UpdateRecord(false);
        dynamic_cast<LControl*>(d.FindPaneByID('Layo'))->SetValue(1);
        dynamic_cast<LEditField*>(d.FindPaneByID('Name'))->SetText("Panels");
        return MessageT('DoIt');
    });
    editor->DoIt('Btch');
    // One new layout of the chosen name holding the box once per sample, and
    // the template kept as it was.
    ASSERT_EQ(editor->GetNRecords(), before + 1);
    EXPECT_EQ(editor->GetLayoutView()->Objects().Count(), 3);
    std::vector<std::string> names;
    for (SInt32 row = 0; row < editor->GetNRecords(); ++row) names.push_back(Str(editor->GetNthName(row)));
    EXPECT_EQ(names, (std::vector<std::string>{"Panels", "Template"}));
    const SInt32 shown = editor->FirstSelectedRow();
    ASSERT_GE(shown, 0);
    EXPECT_EQ(Str(editor->GetNthName(shown)), "Panels");
    // Storing the page again keeps every row's own handle (the workspace
    // disposes of them all when it closes).
    editor->SetDirty(true);
    editor->UpdateRecord(false);
    DataListElement panels{}, templ{};
    editor->GetRecord(0, panels);
    editor->GetRecord(1, templ);
    ASSERT_NE(panels.payload, nullptr);
    ASSERT_NE(templ.payload, nullptr);
    EXPECT_NE(panels.payload, templ.payload);
    Handle copy = panels.payload;
    ASSERT_EQ(HandToHand(&copy), noErr);
    FLayoutStream reread(copy, editor->GetLayoutView(), workspace.get(), 0, 0);
    EXPECT_EQ(reread.GetCount(), 3);
}

TEST_F(LayoutEditorBatchWindowTest, EachButtonOfThePageIsObeyedOnce)
{
    ShowTemplate();
    SRecListWindow* window = editor->GetEditorWindow();
    ASSERT_NE(window, nullptr);
    // Batch asks for the options once.
    StDialogHandler::PrepareAnswer('Canc');
    StDialogHandler::PrepareAnswer('Canc');
    auto* batch = dynamic_cast<LControl*>(window->FindPaneByID('Btch'));
    ASSERT_NE(batch, nullptr);
    batch->SimulateHotSpotClick(1);
    EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 1);
    StDialogHandler::ClearPreparedAnswers();
    // Next goes one value on, Prev one value back.
    editor->SetIterationAttribute(SString("Sample"));
    auto* popup = dynamic_cast<LControl*>(window->FindPaneByID('Valu'));
    ASSERT_NE(popup, nullptr);
    ASSERT_EQ(popup->GetMaxValue(), 4);  // Off, S1, S2, S3
    const struct {
        PaneIDT button;
        SInt32 item;
    } steps[] = {{'Next', 2}, {'Next', 3}, {'Prev', 2}};
    for (const auto& step : steps) {
        auto* control = dynamic_cast<LControl*>(window->FindPaneByID(step.button));
        ASSERT_NE(control, nullptr);
        control->SimulateHotSpotClick(1);
        EXPECT_EQ(popup->GetValue(), step.item);
    }
}
