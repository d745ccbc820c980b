/*
 * Ties a column list box that sits in no window to a workspace's table editor, and lets a test
 * script a modal dialog before it opens. SetUp gives the list the fixture's own data list and
 * makes the editor its parent. Add then fills rows from XML text. Look, Press, SetField and
 * SetValue hand StDialogHandler an answer to use later, so they are called before the code that
 * runs the dialog. Afterwards Column, Attribute and Specifications read the rows back to show what
 * the dialog changed.
 */
#pragma once
// Shared by the tests of the table editor's dialogs: a workspace whose
// table editor owns a column list of the test's columns, the steps a
// person takes in a modal dialog as prepared answers, and the columns read
// back as XML.
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LStdControl.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "SClass/ListsAndIterators/SListData.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/UI/Tables/FTableColumnListBox.h"
#include "Source/UI/Tables/FTableEditor.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tabledlgtest {

class TableDialogFixture : public AnsweredDialogsTest {
protected:
    void SetUp() override
    {
        AnsweredDialogsTest::SetUp();
        // The doubles are shared between tests, so they are reset at both ends and no test sees
        // what another one recorded.
        TheNotificationDouble().Reset();
        TheURLOpenDouble().Reset();
        workspace = std::make_unique<FWorkspace>();
        SPaneInfo info;
        info.width = 500;
        info.height = 200;
        SViewInfo view;
        view.imageSize = {500, 200};
        list = std::make_unique<FTableColumnListBox>(info, view);
        list->SetDataList(&data);
        list->Enable();
        list->SetParent(workspace->GetTableEditor());
        // Clears any mark the set-up left, so a dirty editor later in the test comes from the
        // test's own steps.
        Editor()->SetDirty(false);
    }
    void TearDown() override
    {
        // The list goes first because it holds a pointer to data and has the workspace's table
        // editor as its parent.
        list.reset();
        data.Clear();
        // The table editor goes with the workspace, before the windows.
        workspace.reset();
        while (!LWindow::WindowList().empty()) delete LWindow::WindowList().front();
        TheURLOpenDouble().Reset();
        TheNotificationDouble().Reset();
        AnsweredDialogsTest::TearDown();
    }

    FTableEditor* Editor() { return workspace->GetTableEditor(); }

    // ---- columns -------------------------------------------------------------------------------
    void Add(const std::string& xml)
    {
        // ASSERT_TRUE leaves just this method on unreadable XML: no row is inserted, but the
        // calling test runs on.
        SXMLElement column;
        SString text((xml + "\r").c_str());
        ASSERT_TRUE(column.StreamFrom(text)) << xml;
        list->InsertRowXML(column);
    }
    // The caller owns the element returned. The row has to exist, since HasAttribute and
    // Specifications use the result without a null check.
    std::unique_ptr<SXMLElement> Column(SInt32 row)
    {
        SXMLElement* column = nullptr;
        EXPECT_TRUE(list->GetNthElementAsXML(row, column));
        return std::unique_ptr<SXMLElement>(column);
    }
    std::string Attribute(SInt32 row, const char* name)
    {
        SString value;
        list->GetAttributeForNthRow(row, name, value);
        return Str(value);
    }
    bool HasAttribute(SInt32 row, const char* name)
    {
        SString value;
        return Column(row)->GetAttributeValue(name, value);
    }
    // The "Specification"s of a column's formatting: each as its attributes
    // "name=value" in a fixed order, the absent ones left out.
    std::vector<std::string> Specifications(SInt32 row)
    {
        // The formatting and spec pointers point into column, which therefore stays in scope until
        // the texts are built. A column without formatting gives an empty vector.
        std::vector<std::string> out;
        auto column = Column(row);
        SXMLElement* formatting = column->GetFirstElement(XMLElem_TE_CO_Formatting);
        if (formatting == nullptr) return out;
        for (SInt32 i = 0; i < formatting->GetElementCount(); ++i) {
            SXMLElement* spec = formatting->GetElementAt(i);
            std::string text;
            for (const char* name : {XMLAttr_TE_CF_BasisType, XMLAttr_TE_CF_Comparator, XMLAttr_TE_CF_FirstValue,
                                     XMLAttr_TE_CF_SecondValue, XMLAttr_TE_CF_Bold, XMLAttr_TE_CF_Italic,
                                     XMLAttr_TE_CF_TextColor, XMLAttr_TE_CF_CellColor}) {
                SString value;
                if (!spec->GetAttributeValue(name, value)) continue;
                if (!text.empty()) text += " ";
                text += std::string(name) + "=" + Str(value);
            }
            out.push_back(text);
        }
        return out;
    }

    // ---- the person's steps --------------------------------------------------------------------
    static void Look(std::function<void(LWindow&)> look)
    {
        // The callback is captured by value because it runs after Look has returned. Returning
        // msg_Nothing lets a step inspect or fill the dialog without pressing a button.
        StDialogHandler::PrepareAnswer([look](LWindow& d) {
            look(d);
            return msg_Nothing;
        });
    }
    static void Press(MessageT message) { StDialogHandler::PrepareAnswer(message); }
    template <class T>
    static T* PaneOf(LWindow& d, PaneIDT id)
    {
        // The cast gives null both for a missing pane and for one of another type. The failure
        // text spells the id as four characters, so 0x41424344 reads "ABCD".
        auto* pane = dynamic_cast<T*>(d.FindPaneByID(id));
        EXPECT_NE(pane, nullptr) << "pane " << std::string{char(id >> 24), char(id >> 16), char(id >> 8), char(id)};
        return pane;
    }
    static void SetField(PaneIDT id, const std::string& text)
    {
        Look([id, text](LWindow& d) { PaneOf<LEditField>(d, id)->SetText(text); });
    }
    // A control set as by a click: the dialog hears its message.
    static void SetValue(PaneIDT id, SInt32 value)
    {
        StDialogHandler::PrepareAnswer([id, value](LWindow& d) {
            PaneOf<LControl>(d, id)->SetValue(value);
            return msg_Nothing;
        });
    }
    static std::string FieldText(LWindow& d, PaneIDT id) { return PaneOf<LEditField>(d, id)->GetText(); }
    static std::string CaptionOf(LWindow& d, PaneIDT id)
    {
        Str255 text;
        PaneOf<LPane>(d, id)->GetDescriptor(text);
        return PStr(text);
    }
    static std::vector<std::string> MenuItems(LWindow& d, PaneIDT id)
    {
        std::vector<std::string> out;
        auto* menu = PaneOf<SPopupMenu>(d, id);
        // Menu items count from 1, so the loop includes GetCount() itself.
        for (long i = 1; i <= menu->GetCount(); ++i) {
            SString item;
            menu->GetMenuItemText(SInt16(i), item);
            out.push_back(Str(item));
        }
        return out;
    }
    static void Screenshot(LWindow& d, const char* file)
    {
        EXPECT_TRUE(d.WriteImagePNG((ScreenshotDir() / file).string().c_str()));
    }

    std::unique_ptr<FWorkspace> workspace;
    // Declared before list, so that it is destroyed after it even if TearDown did not run.
    SListData data;
    std::unique_ptr<FTableColumnListBox> list;
};

}  // namespace tabledlgtest
