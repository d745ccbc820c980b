// The table editor's windows and commands: the editor window built when the
// workspace asks for it, its command states, the iteration settings of the
// selected table, table drags between editors, and the lists of a layout
// statistic table.
#include "Source/Tables/FTableEditor.h"

#include "Platform/Framework/LArray.h"
#include "Platform/Framework/UScrap.h"
#include "Platform/PowerPlant/LWindow.h"
#include "SClass/ListsAndIterators/TSArray.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/PanesAndViews/SDragTask.h"
#include "SClass/SRecListWindow/SRecListWindow.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/LayoutEditor/FLEStatTableLists.h"
#include "Source/Tables/FTableColumnListBox.h"
#include "Source/Workspace/FWorkspace.h"
#include "Tests/Source/HighLevelAppObjects/AppPreferencesFixture.h"
#include "Tests/Source/Workspace/WorkspaceSampleBuilders.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/ServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

const char* const kEditorWindowTable =
    "<Table name=\"Lymphocytes\" iterator=\"*IterateByNth*\" discriminator=\"1\">"
    "<Column valueType=\"Keyword\" keyword=\"$FIL\" name=\"File\" />"
    "<Column valueType=\"Statistic\" subset=\"Lymphocytes/CD4\" statistic=\"Freq. of Parent\" name=\"CD4 %\" />"
    "<Column valueType=\"Statistic\" subset=\"Lymphocytes\" statistic=\"Median\" parameter=\"FL1-H\" stain=\"CD3\" />"
    "<Column valueType=\"Attribute\" subset=\"Lymphocytes\" attribute=\"GateName\" />"
    "<Column valueType=\"Formula\" expression=\"&lt;Column &quot;CD4 %&quot;&gt; * 2\" name=\"Twice\" />"
    "</Table>";

std::unique_ptr<SXMLElement> WindowTableXML(const char* text)
{
    auto element = std::make_unique<SXMLElement>();
    EXPECT_TRUE(ParseTableXMLText(*element, SString(text)));
    return element;
}

bool CommandEnabled(FTableEditor& editor, CommandT command)
{
    Boolean enabled = false, mark = false;
    UInt16 markChar = 0;
    Str255 name{};
    editor.FindCommandStatus(command, enabled, mark, markChar, name);
    return enabled;
}

class TableEditorWindowTest : public AppWindowsTest {
protected:
    void SetUp() override
    {
        AppWindowsTest::SetUp();
        workspace = std::make_unique<FWorkspace>();
        wssample::AddBareSample(*workspace, "first.fcs", {}, wssample::kBareSampleFileName);
        editor = workspace->GetTableEditor();
    }
    void TearDown() override
    {
        workspace.reset();
        AppWindowsTest::TearDown();
    }
    SInt32 AddTable(const char* text)
    {
        auto table = WindowTableXML(text);
        return editor->MakeRecordFromXML(table.get());
    }
    std::unique_ptr<FWorkspace> workspace;
    FTableEditor* editor = nullptr;
};

}  // namespace

// The workspace's table editor command opens the editor window, which
// shows the selected table's columns.
TEST_F(TableEditorWindowTest, TheWorkspaceCommandOpensTheEditorWindowWithTheTable)
{
    EXPECT_EQ(editor->GetEditorWindow(), nullptr);
    const SInt32 row = AddTable(kEditorWindowTable);
    editor->SetSelected(row);
    workspace->SetDescriptor(SString("Study 4.qn"));
    ASSERT_TRUE(workspace->ObeyCommand(2026, nullptr));
    SRecListWindow* window = editor->GetEditorWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->IsVisible());
    Str255 title;
    window->GetDescriptor(title);
    EXPECT_EQ(PStr(title), "Study 4 - Table Editor");
    ASSERT_NE(editor->GetColumnListBox(), nullptr);
    EXPECT_EQ(editor->GetColumnListBox()->CountRows(), 5);

    // The attribute pop-up starts from the default statistic preference.
    SString item;
    editor->GetAttributePopup()->GetStringValue(item);
    EXPECT_FALSE(item.IsEmpty());
    EXPECT_TRUE(window->WriteImagePNG((ScreenshotDir() / "table-editor.png").string().c_str()));

    // Renaming the workspace retitles the window.
    workspace->SetDescriptor(SString("Renamed.qn"));
    window->GetDescriptor(title);
    EXPECT_EQ(PStr(title), "Renamed - Table Editor");
}

TEST_F(TableEditorWindowTest, CommandStatesFollowTheColumnSelectionAndTheClipboard)
{
    const SInt32 row = AddTable(kEditorWindowTable);
    editor->SetSelected(row);
    ASSERT_TRUE(editor->EnsureWindows());
    editor->Select();
    FTableColumnListBox* list = editor->GetColumnListBox();
    ASSERT_NE(list, nullptr);
    SListData* columns = editor->GetColumnData();
    const struct {
        std::vector<SInt32> selected;
        bool info;
    } cases[] = {{{}, false}, {{1}, true}, {{1, 3}, false}};
    for (const auto& c : cases) {
        columns->SelectNone();
        for (SInt32 r : c.selected) columns->SetSelected(r);
        EXPECT_EQ(CommandEnabled(*editor, 'Info'), c.info) << c.selected.size();
    }
    for (CommandT always : {CommandT(2018), CommandT('AdKW'), CommandT('CpTb'), CommandT('TOpt')})
        EXPECT_TRUE(CommandEnabled(*editor, always));
    EXPECT_FALSE(CommandEnabled(*editor, 13));

    UScrap::ClearData();
    EXPECT_FALSE(CommandEnabled(*editor, 'PsTb'));
    ASSERT_TRUE(editor->ObeyCommand('CpTb', nullptr));
    EXPECT_TRUE(CommandEnabled(*editor, 'PsTb'));
    editor->ObeyCommand('PsTb', nullptr);
    EXPECT_EQ(editor->CountVisibleElements(), 2);
}

// A new table iterates over every sample; the setters rewrite only the
// selected table's settings.
TEST_F(TableEditorWindowTest, IterationSettingsBelongToTheSelectedTable)
{
    ASSERT_TRUE(editor->EnsureWindows());
    editor->Select();
    ASSERT_EQ(editor->CountVisibleElements(), 1);
    EXPECT_EQ(Str(editor->GetNthName(0)), "Table");
    SString iterator, discriminator, group, summary;
    editor->GetAdditionalTableInformation(iterator, discriminator, group, summary);
    EXPECT_EQ(Str(iterator), "*IterateByNth*");
    EXPECT_EQ(Str(discriminator), "1");

    const SInt32 other = AddTable("<Table name=\"Other\" iterator=\"Sample\" />");
    editor->SelectNone();
    editor->SetSelected(other);
    SString keyword("$DATE"), disc("$SRC+Tube"), grp("Controls");
    editor->SetAdditionalTableInformation(keyword, disc, grp);
    editor->GetAdditionalTableInformation(iterator, discriminator, group, summary);
    EXPECT_EQ(Str(iterator), "$DATE");
    EXPECT_EQ(Str(discriminator), "$SRC+Tube");
    EXPECT_EQ(Str(group), "Controls");
    SString none;
    editor->SetAdditionalTableInformation(keyword, disc, none);
    std::unique_ptr<SXMLElement> table(editor->GetRecordAsXML(other, true, false));
    SString value;
    EXPECT_FALSE(table->GetAttributeValue(XMLAttr_TE_Group, value));

    // The first table kept its own settings.
    bool found = false;
    const SInt32 first = editor->Find(SString("Table"), found);
    ASSERT_TRUE(found);
    editor->SelectNone();
    editor->SetSelected(first);
    editor->GetIterationAttribute(iterator);
    EXPECT_EQ(Str(iterator), "*IterateByNth*");
    editor->SelectNone();
    editor->GetDiscriminator(discriminator);
    EXPECT_EQ(Str(discriminator), "1");
}

// A drag names its editor and row by live ids: a gone editor or a row out
// of range adds nothing.
TEST_F(TableEditorWindowTest, ADraggedTableIsCopiedOnlyFromALiveEditorsRow)
{
    AddTable(kEditorWindowTable);
    auto other = std::make_unique<FWorkspace>();
    FTableEditor* target = other->GetTableEditor();
    const struct {
        const char* what;
        SInt32 index;
        bool liveSender;
        size_t added;
    } cases[] = {{"a row of a live editor", 0, true, 1}, {"a row out of range", 5, true, 0},
                 {"an editor that is gone", 0, false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const SInt32 before = target->CountVisibleElements();
        DragInfoRec record;
        InitDragInfoRec(record);
        record.fKind = kTableScrapFlavor;
        SetDragWorkspace(record, workspace.get());
        if (c.liveSender) {
            SetDragSender(record, editor);
        } else {
            auto gone = std::make_unique<FTableEditor>(nullptr, nullptr);
            SetDragSender(record, gone.get());
            SLiveObjects::Forget(gone.get());
        }
        record.fIndex = c.index;
        DragRef drag = nullptr;
        ASSERT_EQ(NewDrag(&drag), noErr);
        AddDragItemFlavor(drag, 1, kTableScrapFlavor, &record, sizeof record, 0);
        target->ListDragReceive(drag);
        DisposeDrag(drag);
        EXPECT_EQ(static_cast<size_t>(target->CountVisibleElements() - before), c.added);
    }
}

// ---- layout statistic tables ----

namespace {

struct StatTableLists {
    LArray rows;
    LArray columns;
    SStringArray titles;
    ~StatTableLists() { DisposeStatTableLists(rows, columns); }
};

}  // namespace

TEST(TableLayoutText, ColumnsBecomeTitledPiecesForTheGroupsFirstSample)
{
    auto workspace = std::make_unique<FWorkspace>();
    FSample* sample = wssample::AddBareSample(*workspace, "one.fcs");
    wssample::AddBareSample(*workspace, "two.fcs");
    FTableEditor* editor = workspace->GetTableEditor();
    auto table = WindowTableXML(
        "<Table name=\"L\">"
        "<Column valueType=\"Statistic\" subset=\"Lymphocytes/CD4\" statistic=\"Freq. of Parent\" name=\"CD4 %\" />"
        "<Column valueType=\"Statistic\" subset=\"Lymphocytes/CD4\" statistic=\"S\" />"
        "<Column valueType=\"Statistic\" subset=\"Ungated\" statistic=\"Count\" />"
        "<Column valueType=\"Statistic\" subset=\"/Lymph\" statistic=\"Median\" parameter=\"FL1-H\" />"
        "<Column valueType=\"Formula\" expression=\"1\" />"
        "<Column valueType=\"Attribute\" subset=\"Lymph\" attribute=\"GateName\" />"
        "<Column valueType=\"Keyword\" keyword=\"$DATE\" />"
        "</Table>");
    editor->MakeRecordFromXML(table.get());
    StatTableLists lists;
    editor->GetLayoutText(0, lists.rows, lists.columns, lists.titles);

    ASSERT_EQ(lists.rows.GetCount(), 1u);
    EXPECT_EQ(StatTableRowAt(lists.rows, 0)->sample.sampleID, sample->GetSampleID().sampleID);
    EXPECT_TRUE(StatTableRowAt(lists.rows, 0)->path.IsEmpty());
    const struct {
        const char* title;
        UInt8 type;
        const char* path;
        const char* command;
    } expected[] = {
        {"Ancestry\rSubset\rValue Type\rFor", kStatTableProperty, "", "SampleName"},
        {"CD4 %", kStatTableStatistic, "Lymphocytes/CD4", "Freq. of Parent"},
        {"Lymphocytes\rCD4\rS\r", kStatTableStatistic, "Lymphocytes/CD4", "S"},
        {"\rUngated\rCount\r", kStatTableStatistic, "", "Count"},
        {"\rLymph\rMedian\rFL1-H", kStatTableStatistic, "Lymph", "Median:FL1-H"},
        {"", kStatTableText, "", ""},
        {"GateName", kStatTableProperty, "Lymph", "GateName"},
        {"$DATE", kStatTableKeyword, "", "$DATE"},
    };
    ASSERT_EQ(lists.columns.GetCount(), std::size(expected));
    ASSERT_EQ(lists.titles.GetCount(), static_cast<SInt32>(std::size(expected)));
    for (SInt32 i = 0; i < static_cast<SInt32>(std::size(expected)); ++i) {
        SCOPED_TRACE(i);
        const FLEStatTableColumn* column = StatTableColumnAt(lists.columns, i);
        EXPECT_EQ(Str(*lists.titles[i]), expected[i].title);
        EXPECT_EQ(column->pieceType, expected[i].type);
        EXPECT_EQ(Str(column->path), expected[i].path);
        EXPECT_EQ(Str(column->command), expected[i].command);
    }
}

TEST(TableLayoutText, NothingIsAddedWithoutColumnsOrSamples)
{
    auto empty = std::make_unique<FWorkspace>();
    FTableEditor* editor = empty->GetTableEditor();
    auto table = WindowTableXML("<Table name=\"L\"><Column valueType=\"Keyword\" keyword=\"$FIL\" /></Table>");
    editor->MakeRecordFromXML(table.get());
    auto bare = WindowTableXML("<Table name=\"M\" />");
    editor->MakeRecordFromXML(bare.get());
    for (SInt32 row : {0, 1}) {
        StatTableLists lists;
        editor->GetLayoutText(row, lists.rows, lists.columns, lists.titles);
        EXPECT_EQ(lists.rows.GetCount(), 0u);
        EXPECT_EQ(lists.columns.GetCount(), 0u);
        EXPECT_EQ(lists.titles.GetCount(), 0);
    }
}
