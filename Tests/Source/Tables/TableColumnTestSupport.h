#pragma once
// Helpers the column list tests share: a list over a data list of the
// test's, columns added from their XML text, and the rows read back.
#include "SClass/ListsAndIterators/SListData.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/UI/Tables/FTableColumnListBox.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/UI/Tables/FTableEditor.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/Analysis/Workspace/Nodes/FStatNode.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tablecolumns {

// A column element from its XML text.
inline std::unique_ptr<SXMLElement> ColumnFromXML(const std::string& xml)
{
    auto column = std::make_unique<SXMLElement>();
    SString text(xml.c_str());
    EXPECT_TRUE(column->StreamFrom(text)) << xml;
    return column;
}

// The columns a Count statistic node under the sample's own node makes
// (the sample named in a "SampleID" child).
inline std::unique_ptr<SXMLElement> CountNodeColumns(FWorkspace& workspace, FSample* sample)
{
    FSampleNode* node = sample->GetNode();
    EXPECT_NE(node, nullptr);
    if (node == nullptr) return std::make_unique<SXMLElement>();
    auto* count = new FStatNode(SString("Count"), node->GetIndent() + 1, kStat_Count, SString(), SString(), 0,
                                &workspace);
    node->InsertChild(count, false);
    std::unique_ptr<SXMLElement> made(count->GetTableColumnsXML(nullptr, 0, 0));
    EXPECT_EQ(made->GetElementCount(), 1);
    return made;
}

inline void AddColumn(FTableColumnListBox& list, const std::string& xml)
{
    list.InsertRowXML(*ColumnFromXML(xml));
}

inline std::string ColumnAttr(FTableColumnListBox& list, SInt32 row, const char* name)
{
    SString value;
    list.GetAttributeForNthRow(row, name, value);
    return Str(value);
}

inline std::vector<std::string> ColumnNamesOf(FTableColumnListBox& list)
{
    std::vector<std::string> out;
    for (SInt32 row = 0; row < list.CountRows(); ++row) out.push_back(ColumnAttr(list, row, XMLAttr_TE_CO_Name));
    return out;
}

// A list outside any window, enabled as in one (its name editor takes text
// only when enabled), over data and owned by editor.
inline std::unique_ptr<FTableColumnListBox> NewColumnList(SListData& data, FTableEditor* editor)
{
    SPaneInfo info;
    info.width = 500;
    info.height = 200;
    SViewInfo view;
    view.imageSize = {500, 200};
    auto list = std::make_unique<FTableColumnListBox>(info, view);
    list->SetDataList(&data);
    list->Enable();
    list->SetParent(editor);
    return list;
}

}  // namespace tablecolumns
