#pragma once
// A workspace with its layout editor and a task manager, for the tests of
// the editor's own window; and the stored layout records those tests add.
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutEditor.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutListBox.h"
#include "Source/Documents/LayoutEditor/FLayout/FLayoutStream.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Tests/Support/QtWindowsTest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace layouteditorwindow {

// Inserts the stored layout as the first record of the editor's list under
// name, and selects it.
inline void InsertStoredLayout(FLayoutEditor& editor, FLayoutStream& stored, const char* name)
{
    DataListElement e{};
    e.kind = 51;
    SString(name).CopyTo(e.name);
    e.payload = stored.DetachDataHandle();
    e.payloadLength = UInt32(GetHandleSize(e.payload));
    editor.InsertRecord(0, e);
    editor.SetSelected(0);
}

// Clicks a row of the editor's list the way the list replays a held-back click.
inline void UlClickRow(FLayoutEditor* editor, SInt32 row)
{
    const LayoutListClick click{row, 1, 0};
    Handle data = NewHandle(sizeof click);
    std::memcpy(*data, &click, sizeof click);
    editor->PostEditorTask(kLayoutTaskViewClick, data);
    gTaskManager->DoTasks(false);
}

class LayoutEditorWorkspaceTest : public AppWindowsTest {
protected:
    void SetUp() override
    {
        AppWindowsTest::SetUp();
        if (gTaskManager == nullptr) mTasks = std::make_unique<TaskManager>();
        workspace = std::make_unique<FWorkspace>();
        editor = workspace->GetLayoutEditor();
    }
    void TearDown() override
    {
        workspace.reset();
        mTasks.reset();
        AppWindowsTest::TearDown();
    }
    // A layout record named name, as read from XML.
    void AddLayout(const char* name)
    {
        SXMLElement layout(SStringSt(XMLElem_LE_Layout), 1);
        layout.AddAttribute(XMLAttr_LE_Name, SString(name));
        editor->MakeRecordFromXML(&layout);
    }

    std::unique_ptr<TaskManager> mTasks;
    std::unique_ptr<FWorkspace> workspace;
    FLayoutEditor* editor = nullptr;
};

}  // namespace layouteditorwindow
