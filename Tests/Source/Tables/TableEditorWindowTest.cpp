// The table editor's windows and commands: the editor window built when the
// workspace asks for it, its command states, the iteration settings of the
// selected table, table drags between editors, and the lists of a layout
// statistic table.
#include "Source/UI/Tables/FTableEditor.h"

#include "Platform/Framework/LArray.h"
#include "Platform/Framework/UScrap.h"
#include "Platform/PowerPlant/LWindow.h"
#include "SClass/ListsAndIterators/TSArray.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/PanesAndViews/SDragTask.h"
#include "SClass/SRecListWindow/SRecListWindow.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/Documents/LayoutEditor/StatTables/FLEStatTableLists.h"
#include "Source/UI/Tables/FTableColumnListBox.h"
#include "Source/Analysis/Workspace/Nodes/FAnalysisNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Tests/Source/HighLevelAppObjects/AppPreferencesFixture.h"
#include "Tests/Source/Workspace/WorkspaceSampleBuilders.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Five columns covering four value types, with Statistic twice, once with a parameter and a stain.
// Tests below count on the five rows and on row 1 having the subset "Lymphocytes/CD4". Once
// unescaped, the formula reads <Column "CD4 %"> * 2 and so refers to the second column by its
// name.
const char* const kEditorWindowTable =
    "<Table name=\"Lymphocytes\" iterator=\"*IterateByNth*\" discriminator=\"1\">"
    "<Column valueType=\"Keyword\" keyword=\"$FIL\" name=\"File\" />"
    "<Column valueType=\"Statistic\" subset=\"Lymphocytes/CD4\" statistic=\"Freq. of Parent\" name=\"CD4 %\" />"
    "<Column valueType=\"Statistic\" subset=\"Lymphocytes\" statistic=\"Median\" parameter=\"FL1-H\" stain=\"CD3\" />"
    "<Column valueType=\"Attribute\" subset=\"Lymphocytes\" attribute=\"GateName\" />"
    "<Column valueType=\"Formula\" expression=\"&lt;Column &quot;CD4 %&quot;&gt; * 2\" name=\"Twice\" />"
    "</Table>";

// A parse failure is reported but the element is still returned, so callers never get null.
std::unique_ptr<SXMLElement> WindowTableXML(const char* text)
{
    auto element = std::make_unique<SXMLElement>();
    EXPECT_TRUE(ParseTableXMLText(*element, SString(text)));
    return element;
}

// The flags start out false, so a command the editor leaves untouched counts as disabled. The
// mark, its character and the name are needed for the call and then dropped.
bool CommandEnabled(FTableEditor& editor, CommandT command)
{
    Boolean enabled = false, mark = false;
    UInt16 markChar = 0;
    Str255 name{};
    editor.FindCommandStatus(command, enabled, mark, markChar, name);
    return enabled;
}

// Gives each test a workspace with one bare sample. The editor and first pointers are borrowed
// from the workspace and are dead once TearDown resets it.
class TableEditorWindowTest : public AppWindowsTest {
protected:
    void SetUp() override
    {
        AppWindowsTest::SetUp();
        workspace = std::make_unique<FWorkspace>();
        first = wssample::AddBareSample(*workspace, "first.fcs", {}, wssample::kBareSampleFileName);
        editor = workspace->GetTableEditor();
    }
    void TearDown() override
    {
        workspace.reset();
        AppWindowsTest::TearDown();
    }
    // Returns the new record's row. The parsed element is freed on return, so tests go on with the
    // row number and read the record back through the editor.
    SInt32 AddTable(const char* text)
    {
        auto table = WindowTableXML(text);
        return editor->MakeRecordFromXML(table.get());
    }
    std::unique_ptr<FWorkspace> workspace;
    FTableEditor* editor = nullptr;
    FSample* first = nullptr;
};

}  // namespace

// The workspace's table editor command opens the editor window, which
// shows the selected table's columns.
TEST_F(TableEditorWindowTest, TheWorkspaceCommandOpensTheEditorWindowWithTheTable)
{
    // No window exists until the command asks for one, which makes the later non-null check prove
    // that the command built it.
    EXPECT_EQ(editor->GetEditorWindow(), nullptr);
    const SInt32 row = AddTable(kEditorWindowTable);
    // The table is selected before the command, so the window has a current table whose five
    // columns it can show.
    editor->SetSelected(row);
    workspace->SetDescriptor(SString("Study 4.qn"));
    ASSERT_TRUE(workspace->ObeyCommand(2026, nullptr));
    SRecListWindow* window = editor->GetEditorWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->IsVisible());
    Str255 title;
    window->GetDescriptor(title);
    // The title takes the workspace's name without its extension: "Study 4.qn" becomes "Study 4 -
    // Table Editor".
    EXPECT_EQ(PStr(title), "Study 4 - Table Editor");
    ASSERT_NE(editor->GetColumnListBox(), nullptr);
    EXPECT_EQ(editor->GetColumnListBox()->CountRows(), 5);

    // The attribute pop-up starts from the default statistic preference.
    SString item;
    editor->GetAttributePopup()->GetStringValue(item);
    // Just a non-empty item is asked for here, because the text depends on the preferences. The
    // last test in the file sets them and checks the exact items.
    EXPECT_FALSE(item.IsEmpty());
    EXPECT_TRUE(window->WriteImagePNG((ScreenshotDir() / "table-editor.png").string().c_str()));

    // Renaming the workspace retitles the window.
    workspace->SetDescriptor(SString("Renamed.qn"));
    window->GetDescriptor(title);
    EXPECT_EQ(PStr(title), "Renamed - Table Editor");
}

// Showing a stored table is no edit: the workspace stays unchanged until a
// column changes.
TEST_F(TableEditorWindowTest, ShowingAStoredTableLeavesTheWorkspaceUnchanged)
{
    const SInt32 row = AddTable(kEditorWindowTable);
    editor->SetSelected(row);
    // Adding and selecting the table come before this reset, so the checks below judge the showing
    // alone.
    workspace->SetModified(false);
    ASSERT_TRUE(workspace->ObeyCommand(2026, nullptr));
    ASSERT_NE(editor->GetColumnListBox(), nullptr);
    EXPECT_EQ(editor->GetColumnListBox()->CountRows(), 5);
    EXPECT_FALSE(editor->IsDirty());
    EXPECT_FALSE(workspace->IsModified());
    // Stands in for a person's edit. The change has to travel from the list to the editor's dirty
    // mark and on to the workspace's modified mark.
    editor->GetColumnListBox()->ItemChanged();
    EXPECT_TRUE(editor->IsDirty());
    EXPECT_TRUE(workspace->IsModified());
}

// 'Info' needs exactly one selected column, and 'PsTb' needs a table on the clipboard. The other
// commands tried are checked once each, with two columns still selected from the last case.
TEST_F(TableEditorWindowTest, CommandStatesFollowTheColumnSelectionAndTheClipboard)
{
    const SInt32 row = AddTable(kEditorWindowTable);
    editor->SetSelected(row);
    ASSERT_TRUE(editor->EnsureWindows());
    editor->Select();
    FTableColumnListBox* list = editor->GetColumnListBox();
    ASSERT_NE(list, nullptr);
    // The selection is set on the data list rather than through clicks in the list box. The editor
    // reads its command states from there.
    SListData* columns = editor->GetColumnData();
    const struct {
        std::vector<SInt32> selected;
        bool info;
    } cases[] = {{{}, false}, {{1}, true}, {{1, 3}, false}};
    for (const auto& c : cases) {
        // SetSelected adds to the selection, as the case with rows 1 and 3 needs, so each case has
        // to start from an empty one.
        columns->SelectNone();
        for (SInt32 r : c.selected) columns->SetSelected(r);
        EXPECT_EQ(CommandEnabled(*editor, 'Info'), c.info) << c.selected.size();
    }
    for (CommandT always : {CommandT(2018), CommandT('AdKW'), CommandT('CpTb'), CommandT('TOpt')})
        EXPECT_TRUE(CommandEnabled(*editor, always));
    EXPECT_FALSE(CommandEnabled(*editor, 13));

    // The clipboard may hold something from earlier, so it is emptied first to show the paste
    // command disabled. 'CpTb' then fills it, and pasting takes the editor from one table to two.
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
    // Nothing was added by the test: readying the windows and selecting the editor leaves one
    // table, named "Table", with the default settings checked below.
    ASSERT_EQ(editor->CountVisibleElements(), 1);
    EXPECT_EQ(Str(editor->GetNthName(0)), "Table");
    SString iterator, discriminator, group, summary;
    editor->GetAdditionalTableInformation(iterator, discriminator, group, summary);
    EXPECT_EQ(Str(iterator), "*IterateByNth*");
    EXPECT_EQ(Str(discriminator), "1");

    // This table comes without a discriminator or group, so the values read back later can only
    // come from the setter.
    const SInt32 other = AddTable("<Table name=\"Other\" iterator=\"Sample\" />");
    // The earlier selection is dropped first, since the setter writes to the selected table and
    // "Table" must stay as it was.
    editor->SelectNone();
    editor->SetSelected(other);
    SString keyword("$DATE"), disc("$SRC+Tube"), grp("Controls");
    editor->SetAdditionalTableInformation(keyword, disc, grp);
    editor->GetAdditionalTableInformation(iterator, discriminator, group, summary);
    EXPECT_EQ(Str(iterator), "$DATE");
    EXPECT_EQ(Str(discriminator), "$SRC+Tube");
    EXPECT_EQ(Str(group), "Controls");
    SString none;
    // An empty group removes the attribute instead of storing an empty one, which is why the XML
    // is asked whether the attribute is there at all.
    editor->SetAdditionalTableInformation(keyword, disc, none);
    // The caller owns the element GetRecordAsXML returns, hence the unique_ptr.
    std::unique_ptr<SXMLElement> table(editor->GetRecordAsXML(other, true, false));
    SString value;
    EXPECT_FALSE(table->GetAttributeValue(XMLAttr_TE_Group, value));

    // The first table kept its own settings.
    bool found = false;
    // Found by name, because adding "Other" may have moved the row. This local is a row number and
    // hides the fixture's sample pointer of the same name.
    const SInt32 first = editor->Find(SString("Table"), found);
    ASSERT_TRUE(found);
    editor->SelectNone();
    editor->SetSelected(first);
    editor->GetIterationAttribute(iterator);
    EXPECT_EQ(Str(iterator), "*IterateByNth*");
    // With no table selected the discriminator still reads "1", so callers get a usable value
    // without checking the selection first.
    editor->SelectNone();
    editor->GetDiscriminator(discriminator);
    EXPECT_EQ(Str(discriminator), "1");
}

// A drag names its editor and row by live ids: a gone editor or a row out
// of range adds nothing.
TEST_F(TableEditorWindowTest, ADraggedTableIsCopiedOnlyFromALiveEditorsRow)
{
    // The source editor holds this one table, so index 0 names a row and index 5 lies past the
    // end.
    AddTable(kEditorWindowTable);
    // A second workspace receives the drops, so an accepted table has crossed from one editor to
    // another.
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
        // Taken anew for each case because the target keeps the table copied in the first one. The
        // difference counts just what this drop added.
        const SInt32 before = target->CountVisibleElements();
        DragInfoRec record;
        InitDragInfoRec(record);
        record.fKind = kTableScrapFlavor;
        SetDragWorkspace(record, workspace.get());
        if (c.liveSender) {
            SetDragSender(record, editor);
        } else {
            // The record is filled while this editor exists. Forget then takes it out of the live
            // objects, and it is destroyed at the end of the branch, before the drop is received.
            // The workspace in the record stays live, so the sender alone decides the outcome.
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

// GetLayoutText fills the two arrays with entries that must be disposed of. Doing so in the
// destructor covers a test that leaves early through an ASSERT.
struct StatTableLists {
    LArray rows;
    LArray columns;
    SStringArray titles;
    ~StatTableLists() { DisposeStatTableLists(rows, columns); }
};

}  // namespace

// A layout gets one row for the group's first sample, plus a leading sample name column ahead of
// the table's own: seven table columns make eight entries.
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

    // The workspace has two samples, yet one row is made, and it belongs to "one.fcs", which was
    // added first.
    ASSERT_EQ(lists.rows.GetCount(), 1u);
    EXPECT_EQ(StatTableRowAt(lists.rows, 0)->sample.sampleID, sample->GetSampleID().sampleID);
    EXPECT_TRUE(StatTableRowAt(lists.rows, 0)->path.IsEmpty());
    // A statistic column without a name gets a title of four parts split by \r: ancestry, subset,
    // statistic and parameter. "Lymphocytes/CD4" with "S" thus gives "Lymphocytes\rCD4\rS\r",
    // while a named column shows its name alone. "Ungated" stays in the title but has an empty
    // path, "/Lymph" loses its leading slash, and a parameter joins the command after a colon, as
    // in "Median:FL1-H". The formula still takes a place, as an empty text piece, so later columns
    // keep their positions.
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
    // Both counts are asserted before the loop, which indexes the columns and the titles by the
    // same i.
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

// Row 0 has a column but the workspace has no sample; row 1 has neither. In both cases even the
// leading sample name column is left out, so all three lists stay empty.
TEST(TableLayoutText, NothingIsAddedWithoutColumnsOrSamples)
{
    auto empty = std::make_unique<FWorkspace>();
    FTableEditor* editor = empty->GetTableEditor();
    auto table = WindowTableXML("<Table name=\"L\"><Column valueType=\"Keyword\" keyword=\"$FIL\" /></Table>");
    editor->MakeRecordFromXML(table.get());
    auto bare = WindowTableXML("<Table name=\"M\" />");
    editor->MakeRecordFromXML(bare.get());
    for (SInt32 row : {0, 1}) {
        // Fresh lists for each row, so entries from row 0 could not be mistaken for those of row
        // 1.
        StatTableLists lists;
        editor->GetLayoutText(row, lists.rows, lists.columns, lists.titles);
        EXPECT_EQ(lists.rows.GetCount(), 0u);
        EXPECT_EQ(lists.columns.GetCount(), 0u);
        EXPECT_EQ(lists.titles.GetCount(), 0);
    }
}

// ---- drops on the column list ----

namespace {

// A drag of one analysis node, as the outline panes make it.
struct NodeDrag {
    DragRef drag = nullptr;
    // The flavor is written twice, as the record's kind and as the item's flavor, so that the two
    // agree. The item gets reference 1, which a drop has to name to find it.
    NodeDrag(FWorkspace* workspace, FAnalysisNode* node, FlavorType flavor)
    {
        NewDrag(&drag);
        DragInfoRec record;
        InitDragInfoRec(record);
        record.fKind = flavor;
        SetDragWorkspace(record, workspace);
        SetDragNode(record, node);
        AddDragItemFlavor(drag, 1, flavor, &record, sizeof record, 0);
    }
    // Disposing here also covers a test that an ASSERT ends early.
    ~NodeDrag() { DisposeDrag(drag); }
};

}  // namespace

// Dropping "Lymph" at row 1 inserts it and its two children there, parent first and children in
// tree order. The five columns become eight, and the column that was in row 1 ends up in row 4.
TEST_F(TableEditorWindowTest, ADroppedPopulationBringsItsSubtreeAsConsecutiveColumns)
{
    FSampleNode* root = first->GetNode();
    FPopulationNode* lymph = root->CreatePopulationNode(SString("Lymph"), root, 0);
    // Creating a node and adding it to the tree are separate calls. The subtree the drop walks
    // exists only once both are made, and "Lymph" is added before its children.
    root->AddPopulationNode(lymph, root);
    FPopulationNode* cd4 = root->CreatePopulationNode(SString("CD4"), lymph, 0);
    root->AddPopulationNode(cd4, lymph);
    FPopulationNode* cd8 = root->CreatePopulationNode(SString("CD8"), lymph, 0);
    root->AddPopulationNode(cd8, lymph);

    const SInt32 row = AddTable(kEditorWindowTable);
    editor->SetSelected(row);
    editor->Select();
    FTableColumnListBox* list = editor->GetColumnListBox();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->CountRows(), 5);
    NodeDrag dragged(workspace.get(), lymph, 'Flv3');
    DropRowInfoRec drop{};
    drop.drag = dragged.drag;
    // Matches the item reference NodeDrag used when it added the flavor.
    drop.item = 1;
    drop.dropRow = 1;
    editor->ListenToMessage(msg_TableColumnDrop, &drop);
    ASSERT_EQ(list->CountRows(), 8);
    std::vector<std::string> subsets;
    for (SInt32 r = 0; r < list->CountRows(); ++r) {
        SString subset;
        list->GetAttributeForNthRow(r, XMLAttr_TE_CO_Gate, subset);
        subsets.push_back(Str(subset));
    }
    // The first column is a keyword column without a subset, so its empty text shows that nothing
    // was inserted above the drop row.
    EXPECT_EQ(subsets[0], "");
    for (SInt32 r : {1, 2, 3}) EXPECT_NE(subsets[static_cast<size_t>(r)].find("Lymph"), std::string::npos) << r;
    EXPECT_NE(subsets[2].find("CD4"), std::string::npos);
    EXPECT_NE(subsets[3].find("CD8"), std::string::npos);
    EXPECT_EQ(subsets[4], "Lymphocytes/CD4");

    // Without a selected table a drop is ignored.
    editor->SelectNone();
    // The drag is still alive, so the very same drop is sent again and the missing selection is
    // the one difference.
    editor->ListenToMessage(msg_TableColumnDrop, &drop);
    EXPECT_EQ(list->CountRows(), 8);
}

// A duplicate keeps the current table's columns and settings.
TEST_F(TableEditorWindowTest, ADuplicateKeepsColumnsAndSettings)
{
    const SInt32 row = AddTable(
        "<Table name=\"Batch\" iterator=\"$DATE\" discriminator=\"Tube\" iterationGroup=\"G\">"
        "<Column valueType=\"Keyword\" keyword=\"$FIL\" /><Column valueType=\"Keyword\" keyword=\"$DATE\" /></Table>");
    editor->SetSelected(row);
    editor->Select();
    ASSERT_TRUE(editor->ObeyCommand('Dupl', nullptr));
    editor->UpdateRecord(false);
    ASSERT_EQ(editor->CountVisibleElements(), 2);
    // Both rows are checked, so the original must have kept its columns and settings as well as
    // the copy having received them.
    for (SInt32 r = 0; r < 2; ++r) {
        std::unique_ptr<SXMLElement> table(editor->GetRecordAsXML(r, true, false));
        // Filled with pointers into table, which has to outlive their use.
        TSArray<SXMLElement*> columns;
        EXPECT_EQ(FTableEditor::GetPointersToColumns(table.get(), columns), 2) << r;
        SString value;
        table->GetAttributeValue(XMLAttr_TE_Iterator, value);
        EXPECT_EQ(Str(value), "$DATE") << r;
        table->GetAttributeValue(XMLAttr_TE_Group, value);
        EXPECT_EQ(Str(value), "G") << r;
    }
}

// Rows dragged within the column list move to the drop row in their order;
// rows of another list are not taken.
TEST_F(TableEditorWindowTest, DraggedColumnRowsMoveTogetherToTheDropRow)
{
    // One-letter names let the whole column order be compared as a single string, such as "ABCDE".
    const SInt32 row = AddTable(
        "<Table name=\"Order\"><Column keyword=\"A\" name=\"A\" /><Column keyword=\"B\" name=\"B\" />"
        "<Column keyword=\"C\" name=\"C\" /><Column keyword=\"D\" name=\"D\" /><Column keyword=\"E\" name=\"E\" />"
        "</Table>");
    editor->SetSelected(row);
    editor->Select();
    FTableColumnListBox* list = editor->GetColumnListBox();
    ASSERT_NE(list, nullptr);
    auto names = [&] {
        std::string out;
        for (SInt32 r = 0; r < list->CountRows(); ++r) {
            SString name;
            list->GetAttributeForNthRow(r, XMLAttr_TE_CO_Name, name);
            out += Str(name);
        }
        return out;
    };
    // Its address serves as a sender that is not the list; the value is never used.
    int stranger = 0;
    // The cases build on each other. The drop row counts rows before the move: taking A and B from
    // "ABCDE" to row 4 puts them ahead of E, giving "CDABE". There row 3 is B, and dropping it at
    // row 0 gives "BCDAE". The last case must leave that order alone.
    const struct {
        const char* what;
        const void* sender;
        std::vector<ItemReference> rows;
        SInt32 dropRow;
        const char* order;
    } cases[] = {
        {"two rows down", list, {0, 1}, 4, "CDABE"},
        {"a row up", list, {3}, 0, "BCDAE"},
        {"another list's rows", &stranger, {0, 1}, 4, "BCDAE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DragRef drag = nullptr;
        ASSERT_EQ(NewDrag(&drag), noErr);
        // Each dragged row is an item of its own, with its row number both as the item reference
        // and in fIndex.
        for (ItemReference item : c.rows) {
            DragInfoRec record;
            InitDragInfoRec(record);
            SetDragWorkspace(record, workspace.get());
            SetDragSender(record, c.sender);
            record.fIndex = static_cast<SInt32>(item);
            AddDragItemFlavor(drag, item, 'Tabl', &record, sizeof record, 0);
        }
        DropRowInfoRec drop{};
        drop.drag = drag;
        drop.dropRow = c.dropRow;
        editor->ListenToMessage(msg_TableColumnDrop, &drop);
        DisposeDrag(drag);
        // Compared after the drag is disposed of, so the order rests on the list alone.
        EXPECT_EQ(names(), c.order);
    }
}

// What a dropped population contributes starts from the default statistic
// preference.
TEST_F(TableEditorWindowTest, TheAttributePopupStartsFromTheDefaultStatistic)
{
    // Values 0, 1 and 2 each name an item, and for 2 the case shows "Count" even with frequency of
    // parent switched on. Value 3 follows the second preference: "Frequency" when it is off,
    // "Frequency of Parent" when it is on.
    const struct {
        SInt32 defaultStatistic;
        bool showFrequencyOfParent;
        const char* item;
    } cases[] = {
        {0, false, "Frequency of Parent"}, {1, false, "Frequency"}, {2, true, "Count"},
        {3, false, "Frequency"},           {3, true, "Frequency of Parent"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.defaultStatistic);
        ScopedAppPreferences prefs;
        prefs.Set(TE_DefaultStatistic)->TE_DefaultStatistic = c.defaultStatistic;
        prefs.Set(WS_ShowFrequencyOfParent)->WS_ShowFrequencyOfParent = c.showFrequencyOfParent;
        // A new workspace for each case, made after the preferences are set, because the pop-up
        // takes its starting item when the windows are built. The fixture's own workspace would
        // keep one pop-up through all the cases.
        auto own = std::make_unique<FWorkspace>();
        FTableEditor* tables = own->GetTableEditor();
        ASSERT_TRUE(tables->EnsureWindows());
        SString item;
        tables->GetAttributePopup()->GetStringValue(item);
        EXPECT_EQ(Str(item), c.item);
        // Ends the workspace and its windows while this case's preferences are still in force.
        own.reset();
    }
}
