// The menu a press held on a column row opens: which items it offers for
// the clicked row and the selection, and what each choice does to the rows.
#include "Platform/PowerPlant/LMenu.h"
#include "SClass/ListsAndIterators/SListData.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/UI/Tables/FTableColumnListBox.h"
#include "Source/UI/Tables/FTableEditor.h"
#include "Tests/Source/Tables/TableColumnTestSupport.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using ColumnMenuItems = std::vector<std::string>;

// Strings the groups together in the order given and adds no separators; those come with the
// groups themselves.
ColumnMenuItems ColumnMenuJoin(std::initializer_list<ColumnMenuItems> parts)
{
    ColumnMenuItems all;
    for (const ColumnMenuItems& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// A separator reads as "".
const ColumnMenuItems kEditing = {"Edit column name", "Edit custom output formatting"};
// Ends in a separator, while the counting and attribute groups begin with one. With no move items
// between them, two empty texts therefore follow each other.
const ColumnMenuItems kDeleting = {"Delete", ""};
const ColumnMenuItems kCounting = {"", "Count", "Freq. of Total", "Freq. of Parent"};
// These are the menu's wordings, not what a column stores: "Gate Center & Area", for one, is
// written to the column as GatePositionArea.
const ColumnMenuItems kAttributes = {"",
                                     "Sample Name",
                                     "Gate Name",
                                     "Gating Path",
                                     "Gate Parameters",
                                     "Gate Coordinates",
                                     "Gate QYML",
                                     "Comment",
                                     "Compensation Matrix Name",
                                     "Compensation Matrix",
                                     "Gate Center & Area",
                                     "Magnetic Gate Offset"};

// K0 keyword, C1 and C2 counts, M3 a median, F4 a formula, S5 a frequency.
class TableColumnMenuTest : public ::testing::Test {
protected:
    // Builds the six rows afresh. It appends to data, so a test that calls it again has to clear
    // data first.
    void SetUp() override
    {
        // Install hands back the tracker that was in place, which TearDown needs in order to
        // restore it.
        fOldTracker = MenuTrackerService::Install(&tracker);
        list = tablecolumns::NewColumnList(data, workspace.GetTableEditor());
        for (const char* xml : {
                 "<Column valueType=\"Keyword\" keyword=\"$FIL\" name=\"K0\"/>",
                 "<Column valueType=\"Statistic\" subset=\"L\" statistic=\"Count\" name=\"C1\"/>",
                 "<Column valueType=\"Statistic\" subset=\"L/4\" statistic=\"Count\" name=\"C2\"/>",
                 "<Column valueType=\"Statistic\" subset=\"L\" statistic=\"Median\" parameter=\"FL1\" name=\"M3\"/>",
                 "<Column valueType=\"Formula\" expression=\"1\" name=\"F4\"/>",
                 "<Column valueType=\"Statistic\" subset=\"Lymph\" statistic=\"Freq. of Total\" name=\"S5\"/>",
             })
            Add(xml);
        // Clears any mark left by adding the rows, so that a changed editor later on points to the
        // menu choice.
        workspace.GetTableEditor()->SetDirty(false);
    }
    void TearDown() override
    {
        // The list goes while the rows and the editor it was given still exist.
        list.reset();
        MenuTrackerService::Install(fOldTracker);
    }
    void Add(const char* xml) { tablecolumns::AddColumn(*list, xml); }
    std::string Attr(SInt32 row, const char* name) { return tablecolumns::ColumnAttr(*list, row, name); }
    std::vector<std::string> Names() { return tablecolumns::ColumnNamesOf(*list); }
    // Replaces the selection, queues the text to be chosen and opens the menu on the clicked row.
    // The answer must be queued first because the menu is tracked inside DoContextualMenu. The
    // clicked row is not added to the selection, and an empty choice stands for choosing nothing.
    void Hold(std::initializer_list<SInt32> selected, SInt32 clicked, const char* choice)
    {
        data.SelectNone();
        for (SInt32 r : selected) data.SetSelected(r);
        tracker.textAnswers.Push(choice);
        SMouseDownEvent event{};
        list->DoContextualMenu(event, clicked);
    }
    bool EditorDirty() { return workspace.GetTableEditor()->IsDirty(); }

    // A reference to the shared double, so its queued answers and last texts are not renewed with
    // the fixture.
    MenuTrackerDouble& tracker = TheMenuTrackerDouble();
    IMenuTracker* fOldTracker = nullptr;
    FWorkspace workspace;
    SListData data;
    // Declared after the workspace and the rows, so it is destroyed before them even where
    // TearDown has not reset it.
    std::unique_ptr<FTableColumnListBox> list;
};

TEST_F(TableColumnMenuTest, TheItemsFollowTheClickedRowAndTheSelection)
{
    // With nothing selected, counting is offered even on the median and the formula. Once there is
    // a selection, its kinds decide: a count held above a selected median loses the counting
    // items. Two selected rows drop the editing items and keep both moves even when held on last
    // row 5, whereas row 4 selected alone and held on row 5 offers only "Move to first".
    struct Case {
        const char* what;
        std::vector<SInt32> selected;
        SInt32 clicked;
        ColumnMenuItems items;
    } cases[] = {
        {"nothing selected, a middle row", {}, 3, ColumnMenuJoin({kEditing, kDeleting, {"Move to first", "Move to last"}, kCounting, kAttributes})},
        {"the first row", {}, 0, ColumnMenuJoin({kEditing, kDeleting, {"Move to last"}, kCounting, kAttributes})},
        {"the last row", {}, 5, ColumnMenuJoin({kEditing, kDeleting, {"Move to first"}, kCounting, kAttributes})},
        {"a formula row", {}, 4,
         ColumnMenuJoin({kEditing, {"Edit formula"}, kDeleting, {"Move to first", "Move to last"}, kCounting})},
        {"two counts selected, held below them", {1, 2}, 5,
         ColumnMenuJoin({kDeleting, {"Move to first", "Move to last"}, kCounting})},
        {"a count and a frequency", {1, 5}, 1, ColumnMenuJoin({kDeleting, {"Move to first", "Move to last"}, kCounting})},
        {"a median selected", {3}, 3, ColumnMenuJoin({kEditing, kDeleting, {"Move to first", "Move to last"}, kAttributes})},
        {"a count held above a selected median", {3}, 1,
         ColumnMenuJoin({kEditing, kDeleting, {"Move to first", "Move to last"}, kAttributes})},
        // The examination stops at the formula: its kind keeps the attributes out.
        {"a count selected with a formula", {2, 4}, 2, ColumnMenuJoin({kDeleting, {"Move to first", "Move to last"}})},
        {"a keyword held below a selected formula", {4}, 5, ColumnMenuJoin({kEditing, kDeleting, {"Move to first"}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        data.SelectNone();
        for (SInt32 r : c.selected) data.SetSelected(r);
        // Answer 0 picks no item, so the menu is built and its texts recorded, while the rows and
        // the editor must stay as they were.
        tracker.answers.Push(0);
        SMouseDownEvent event{};
        list->DoContextualMenu(event, c.clicked);
        EXPECT_EQ(tracker.lastTexts, c.items);
        EXPECT_EQ(Names(), (std::vector<std::string>{"K0", "C1", "C2", "M3", "F4", "S5"}));
        EXPECT_FALSE(EditorDirty());
    }
}

TEST_F(TableColumnMenuTest, OnTheOnlyRowNothingMovesAndDeleteHasNothingToDelete)
{
    data.Clear();
    Add("<Column valueType=\"Keyword\" name=\"only\"/>");
    // A single row is first and last at once, so neither move is offered. Delete works on the
    // selection, and that is empty here.
    Hold({}, 0, "Delete");
    EXPECT_EQ(tracker.lastTexts, ColumnMenuJoin({kEditing, kDeleting, kCounting, kAttributes}));
    EXPECT_EQ(Names(), (std::vector<std::string>{"only"}));
}

TEST_F(TableColumnMenuTest, EachChoiceChangesTheRowsAndMarksTheTableChanged)
{
    // A row held above the selection is taken along with it, one held below is not: with M3
    // selected, holding C1 deletes both, but with C1 and C2 selected, holding S5 leaves S5 in
    // place. Moved rows keep their order among themselves, so C2 and F4 arrive at the top as C2,
    // F4.
    struct Case {
        const char* what;
        std::vector<SInt32> selected;
        SInt32 clicked;
        const char* choice;
        std::vector<std::string> names;
    } cases[] = {
        // Delete takes the selection, not the row held below it.
        {"delete below the selection", {1, 2}, 5, "Delete", {"K0", "M3", "F4", "S5"}},
        {"delete above the selection", {3}, 1, "Delete", {"K0", "C2", "F4", "S5"}},
        {"move to first", {2, 4}, 4, "Move to first", {"C2", "F4", "K0", "C1", "M3", "S5"}},
        {"move a row above the selection first", {3}, 1, "Move to first", {"C1", "M3", "K0", "C2", "F4", "S5"}},
        {"move to last", {0, 2}, 0, "Move to last", {"C1", "M3", "F4", "S5", "K0", "C2"}},
        // Without a selection there is no start row: nothing moves.
        {"move with nothing selected", {}, 1, "Move to last", {"K0", "C1", "C2", "M3", "F4", "S5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs the six rows in their first order. TearDown has to come before SetUp: a
        // second SetUp alone would save the double as the old tracker, and the real one would be
        // lost. The last SetUp is matched by the TearDown that the framework calls.
        TearDown();
        data.Clear();
        SetUp();
        data.SelectNone();
        for (SInt32 r : c.selected) data.SetSelected(r);
        tracker.textAnswers.Push(c.choice);
        SMouseDownEvent event{};
        list->DoContextualMenu(event, c.clicked);
        EXPECT_EQ(Names(), c.names);
        // Holds for the last case too: the table is marked changed although no row has moved.
        EXPECT_TRUE(EditorDirty());
    }
}

TEST_F(TableColumnMenuTest, CountingStatisticsSwitchEveryRowOfTheSelection)
{
    // Rows 1 and 2 both change from Count, though only row 1 was held. Row 5 is outside the
    // selection and keeps its frequency.
    Hold({1, 2}, 1, "Freq. of Parent");
    EXPECT_EQ(Attr(1, XMLAttr_TE_CO_Statistic), "Freq. of Parent");
    EXPECT_EQ(Attr(2, XMLAttr_TE_CO_Statistic), "Freq. of Parent");
    EXPECT_EQ(Attr(5, XMLAttr_TE_CO_Statistic), "Freq. of Total");
    EXPECT_TRUE(EditorDirty());
    // With nothing selected there is no row to switch.
    workspace.GetTableEditor()->SetDirty(false);
    // The held row does not stand in for a missing selection here, unlike with the attribute
    // items, which do change the clicked row.
    Hold({}, 5, "Count");
    EXPECT_EQ(Attr(5, XMLAttr_TE_CO_Statistic), "Freq. of Total");
}

TEST_F(TableColumnMenuTest, AnAttributeItemTurnsTheClickedColumnIntoAnAttributeColumn)
{
    Hold({}, 5, "Gate QYML");
    // The change has to reach both the row's kind in the list data and the column's own XML
    // attributes; the checks here cover the two.
    EXPECT_EQ(data.RowAt(5)->kind, kTableRowAttribute);
    EXPECT_EQ(Attr(5, XMLAttr_TE_CO_ValueType), "Attribute");
    EXPECT_EQ(Attr(5, XMLAttr_TE_CO_AttributeName), "GateQYML");
    // The rest of the column stays; the population still shows.
    EXPECT_EQ(Attr(5, XMLAttr_TE_CO_Statistic), "Freq. of Total");
    SXMLElement column;
    ASSERT_TRUE(list->GetNthElementAsXML(5, column));
    SString t1, t2, t3, name, discriminator;
    // The second text is now the attribute's name, so the statistic still stored in the column no
    // longer shows in the row.
    list->ExtractIdentifiers(column, t1, t2, t3, name, discriminator);
    EXPECT_EQ(Str(t1), "Lymph");
    EXPECT_EQ(Str(t2), "GateQYML");
    EXPECT_TRUE(EditorDirty());

    // A keyword column and then a count column are turned as well, which also checks two items
    // whose stored names differ from their menu texts.
    Hold({}, 0, "Gate Center & Area");
    EXPECT_EQ(Attr(0, XMLAttr_TE_CO_AttributeName), "GatePositionArea");
    Hold({}, 1, "Magnetic Gate Offset");
    EXPECT_EQ(Attr(1, XMLAttr_TE_CO_AttributeName), "GateOffsetVector");
}

TEST_F(TableColumnMenuTest, RenamingFromTheMenuOpensTheNameEditorOnTheClickedRow)
{
    // Row 2 is selected but row 3 is held, and the name editor must open on the held row.
    Hold({2}, 3, "Edit column name");
    EXPECT_EQ(list->GetEditedRow(), 3);
    ASSERT_NE(list->GetEditField(), nullptr);
    // Closes the name field, so that the -1 expected below speaks for the second menu alone.
    list->FinishEditing();
    // Nothing chosen changes nothing.
    workspace.GetTableEditor()->SetDirty(false);
    Hold({2}, 3, "");
    EXPECT_EQ(list->GetEditedRow(), -1);
    EXPECT_FALSE(EditorDirty());
}

}  // namespace
