// What a new or duplicated layout takes over from the page shown before it.
#include "SClass/SRecListWindow/SRecListWindow.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/LayoutEditor/FLayout/FLayoutEditor.h"
#include "Source/LayoutEditor/FLayout/FLayoutView.h"
#include "Source/Preferences/QyntelAppPreferences.h"
#include "Source/Tasks/TaskManager.h"
#include "Source/Workspace/FWorkspace.h"
#include "Tests/Support/QtWindowsTest.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The fixture builds a workspace holding one layout, made from an XML element and selected as row
// 0, so that a page is shown to start from. The test gives that page a preference of its own, runs
// the add and duplicate commands in turn, and then asks the page's preferences whether the setting
// is still defined.
class LayoutEditorNewRecordTest : public AppWindowsTest {
protected:
    void SetUp() override
    {
        AppWindowsTest::SetUp();
        // Made only when no global task manager exists yet; otherwise mTasks stays empty and its
        // reset in TearDown does nothing.
        if (gTaskManager == nullptr) mTasks = std::make_unique<TaskManager>();
        workspace = std::make_unique<FWorkspace>();
        editor = workspace->GetLayoutEditor();
        SXMLElement layout(SStringSt(XMLElem_LE_Layout), 1);
        layout.AddAttribute(XMLAttr_LE_Name, SString("Overview"));
        editor->MakeRecordFromXML(&layout);
        editor->SetSelected(0);
    }
    void TearDown() override
    {
        // The workspace goes before the task manager that was set up ahead of it.
        workspace.reset();
        mTasks.reset();
        AppWindowsTest::TearDown();
    }
    std::unique_ptr<TaskManager> mTasks;
    std::unique_ptr<FWorkspace> workspace;
    FLayoutEditor* editor = nullptr;
};

TEST_F(LayoutEditorNewRecordTest, ANewLayoutFollowsTheWorkspaceAndADuplicateKeepsItsPagesOwnSettings)
{
    const struct {
        const char* name;
        CommandT command;
        bool ownSettingKept;
    } cases[] = {
        {"new", SRecListDocument::cmd_AddRecord, false},
        {"duplicate", SRecListDocument::cmd_DuplicateRecord, true},
    };
    ASSERT_TRUE(editor->EnsureWindows());
    editor->Show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FLayoutView* view = editor->GetLayoutView();
        ASSERT_NE(view, nullptr);
        GenericPreferences* prefs = view->GetPreferences();
        ASSERT_NE(prefs, nullptr);
        // The page shown has a setting of its own.
        prefs->SetPreferenceSource(LE_DontShowAnnotation)->LE_DontShowAnnotation = true;
        const SInt32 before = editor->CountVisibleElements();
        editor->ObeyCommand(c.command, nullptr);
        ASSERT_EQ(editor->CountVisibleElements(), before + 1);
        // The pointer was fetched before the command, so this relies on the view keeping one
        // preferences object while the layout it shows changes.
        EXPECT_EQ(prefs->DefinesPreference(LE_DontShowAnnotation), c.ownSettingKept);
    }
}

}  // namespace
