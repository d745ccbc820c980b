/*
 * Checks a string table whose heights, text traits, selection flags and override colours are kept
 * per row beside the cells. The tests fill a table through its cells, set the lists, then compare
 * measurements, hit tests and cell contents with numbers worked out by hand. Two subclasses record
 * the virtual hooks, one counting notifications and the other logging the rows drawn. Drawing
 * tests need an offscreen world to be current first, and rows are drawn once the table has heights
 * and traits.
 */
#include "Platform/QuickDraw/QDOffscreen.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SStringTableByRow.h"
#include "SClass/Utilities/SPicGraphics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Counts the hooks' calls.
class CountingRowTable : public SStringTableByRow {
public:
    // The hooks are replaced, not extended, so nothing but the count happens when the table
    // reports a change.
    void SelectionChanged() override { ++selectionChanges; }
    void DimensionsChanged() override { ++dimensionChanges; }
    int selectionChanges = 0;
    int dimensionChanges = 0;
};

// Just the number of rows is set beforehand; columns come into being as cells are indexed, so rows
// may differ in length.
void FillRowTable(SStringTableByRow& table, const std::vector<std::vector<std::string>>& rows)
{
    table.ExpandTo(static_cast<SInt32>(rows.size()));
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < rows[r].size(); ++c)
            (*table[static_cast<SInt32>(r)])[static_cast<SInt32>(c)]->Assign(rows[r][c].c_str());
}

// A missing cell and an empty one both come back as an empty string, so this helper cannot tell
// them apart.
std::string RowTableCell(SStringTableByRow& table, SInt32 r, SInt32 c)
{
    const SString* s = table.GetCell(r, c);
    return s != nullptr ? std::string(s->Data(), static_cast<size_t>(s->Length())) : std::string();
}

// Logs the lines drawn: their rows and tops.
class LineLogRowTable : public SStringTableByRow {
public:
    // The row is logged first and then really drawn by the base class, so the log follows the
    // drawing order.
    void DrawOneRow(SInt32 row, SInt32 top, const Rect& frame, SInt32 drawnColumns) override
    {
        rows.push_back(row);
        tops.push_back(top);
        SStringTableByRow::DrawOneRow(row, top, frame, drawnColumns);
    }
    std::vector<SInt32> rows;
    std::vector<SInt32> tops;
};

// An offscreen world to draw into, current while it lives.
struct RowTableTestWorld {
    RowTableTestWorld()
    {
        QyEnsureGuiApplication();
        // The current port and device must be saved before SetGWorld replaces them, or the
        // destructor would have nothing to go back to.
        GetGWorld(&savedPort, &savedDevice);
        NewGWorld(&world, 32, &kBounds, nullptr, nullptr, 0);
        SetGWorld(world, nullptr);
    }
    ~RowTableTestWorld()
    {
        // The old port is made current again before the world is disposed, so the current port
        // never refers to a disposed world.
        SetGWorld(savedPort, savedDevice);
        DisposeGWorld(world);
    }
    // A Rect lists top, left, bottom, right, so this is a 200 by 200 area.
    static constexpr Rect kBounds{0, 0, 200, 200};
    GWorldPtr world = nullptr;
    CGrafPtr savedPort = nullptr;
    GDHandle savedDevice = nullptr;
};

}  // namespace

TEST(SStringTableByRowTest, HeightsWidthsAndHitTests)
{
    SStringTableByRow table;
    FillRowTable(table, {{"a", "b", "c"}, {"d", "e", "f"}, {"g", "h", "i"}, {"j", "k", "l"}});
    // As the numbers below bear out, these are the top margin 5, the left margin 7, the gap
    // between columns 4 and the gap between rows 2.
    table.SetSpacing(5, 7, 4, 2);
    table.SetGrid(1, 1, RGBColor{0, 0, 0});
    table.SetRowHeight(0, 10);
    table.SetRowHeight(2, 20);  // row 1 takes the last height (10); row 3 past the list takes 20
    EXPECT_EQ(table.GetRowHeight(1), 10);
    EXPECT_EQ(table.GetRowHeight(3), 20);
    table.SetColWidth(2, 30);  // {0, 0, 30}: the first two hidden
    table.SetColWidth(0, 40);
    // Each shown column adds its gap of 4 and a grid line of 1. Column 1 is still 0 wide and adds
    // nothing, and the margins are left out.
    EXPECT_EQ(table.GetWidth(), 40 + 5 + 30 + 5);
    // Each row adds a gap of 2 and a grid line of 1, making 13, 13, 23 and 23.
    EXPECT_EQ(table.GetHeight(), 13 + 13 + 23 + 23);

    struct Case {
        SInt32 y;
        bool hit;
        SInt32 row;
    } rows[] = {{4, false, 0}, {5, true, 0}, {17, true, 0}, {18, true, 1}, {31, true, 2},
                {53, true, 2}, {54, true, 3}, {76, true, 3}, {77, false, 0}};
    for (const Case& c : rows) {
        SInt32 row = -1;
        EXPECT_EQ(table.PixelToRow(c.y, row), c.hit) << c.y;
        if (c.hit) {
            EXPECT_EQ(row, c.row) << c.y;
        }
    }
    struct ColCase {
        SInt32 x;
        bool hit;
        SInt32 column;
    } columns[] = {{6, false, 0}, {7, true, 0}, {51, true, 0}, {52, true, 2}, {86, true, 2}, {87, false, 0}};
    for (const ColCase& c : columns) {
        SInt32 column = -1;
        EXPECT_EQ(table.PixelToCol(c.x, column), c.hit) << c.x;
        if (c.hit) {
            EXPECT_EQ(column, c.column) << c.x;
        }
    }
    // A hidden column still counts in a cell's place through its gap and grid.
    Rect cell = table.GetCellRect(2, 2);
    // Column 0 takes 40 + 5, and hidden column 1 still takes its 5. Cell rectangles leave out the
    // margins that the hit tests above include.
    EXPECT_EQ(cell.left, 45 + 5);
    EXPECT_EQ(cell.top, 26);
    EXPECT_EQ(cell.bottom, 49);
    // Row 4 lies past the end but is still placed, 13 + 13 + 23 + 23 = 72 from the top, and it
    // takes the last height, 20 + 3.
    Rect past = table.GetRowRect(4);
    EXPECT_EQ(past.top, 72);
    EXPECT_EQ(past.bottom, 95);
    Rect none = table.GetRowRect(-1);
    EXPECT_EQ(none.bottom - none.top, 0);
}

TEST(SStringTableByRowTest, TableWideSettings)
{
    SStringTableByRow table;
    FillRowTable(table, {{"x"}, {"y"}, {"z"}});
    table.SetTableRowHeight(12);
    // After a table-wide height, setting one row replaces the shared height instead of starting a
    // list, so the count stays 1 and row 5 need not exist.
    table.SetRowHeight(5, 20);
    for (SInt32 r = 0; r < 3; ++r) EXPECT_EQ(table.GetRowHeight(r), 20);
    EXPECT_EQ(table.CountRowHeights(), 1);
    SInt32 row = -1;
    // Three rows of 20 without spacing cover 0-59, so 60 is the first miss.
    ASSERT_TRUE(table.PixelToRow(59, row));
    EXPECT_EQ(row, 2);
    EXPECT_FALSE(table.PixelToRow(60, row));

    TextTraitsRecord bold{};
    bold.style = 1;
    table.SetTableTextTraits(TextTraitsRecord{});
    // Row 2's traits replace the table-wide ones in the same way, which is why row 0 turns bold as
    // well.
    table.SetRowTextTraits(2, bold);
    EXPECT_EQ(table.CountRowTextTraits(), 1);
    EXPECT_EQ(table.GetRowTextTraits(0).style, 1);

    // By text-traits ID: the framework's traits of that ID (128 small, 130 bold).
    struct ByID {
        ResIDT id;
        SInt16 size, style;
    } byIDCases[] = {{0, 12, 0}, {128, 10, 0}, {130, 12, 1}};
    for (const ByID& c : byIDCases) {
        SStringTableByRow byID;
        byID.SetRowTextTraits(1, c.id);
        EXPECT_EQ(byID.GetRowTextTraits(1).size, c.size) << c.id;
        EXPECT_EQ(byID.GetRowTextTraits(1).style, c.style) << c.id;
        byID.SetTableTextTraits(c.id);
        EXPECT_EQ(byID.GetRowTextTraits(0).size, c.size) << c.id;
    }

    SStringTableByRow widths;
    widths.SetColWidth(0, 40);
    // Setting column 3 fills the skipped columns 1 and 2 with the last known width, 40. With no
    // width to repeat, they would get 0.
    widths.SetColWidth(3, 50);
    std::vector<SInt32> seen;
    for (SInt32 c = 0; c < widths.CountColWidths(); ++c) seen.push_back(widths.GetColWidth(c));
    EXPECT_EQ(seen, (std::vector<SInt32>{40, 40, 40, 50}));
}

TEST(SStringTableByRowTest, WidthsFitTheTextBelowTheHeader)
{
    SStringTableByRow table;
    FillRowTable(table, {{"Header only", "Wide header", ""}, {"", "x", ""}, {"", "yy", ""}});
    table.SetTableTextTraits(TextTraitsRecord{});
    // The argument is the number of header rows. They don't make a column count as filled, but
    // once there is text below, the header's width counts too, so "Wide header" wins over "yy".
    table.SizeWidthsToText(1);
    EXPECT_EQ(table.GetColWidth(0), 0);  // nothing below its header
    EXPECT_EQ(table.GetColWidth(1), SString("Wide header").TextWidth());
    EXPECT_EQ(table.GetColWidth(2), 0);
    // The minimum applies to empty columns too, so column 2 goes from 0 to 9.
    table.fMinColumnWidth = 9;
    std::vector<SInt32> widths;
    table.CalcColumnWidths(widths, 1);
    EXPECT_EQ(widths[2], 9);
    // With no header rows the first line counts as text, and column 0 gets a width at last.
    table.SizeWidthsToText(0);
    EXPECT_EQ(table.GetColWidth(0), SString("Header only").TextWidth());
}

TEST(SStringTableByRowTest, PlainStringTablesMeasureTheirColumnsToo)
{
    SStringTable table;
    table.ExpandTo(3, 3);
    (*table[0])[0]->Assign("Header only");
    (*table[0])[1]->Assign("Wide header");
    (*table[1])[1]->Assign("x");
    (*table[2])[1]->Assign("yy");
    (*table[2])[2]->Assign("z");
    LArray widths(sizeof(SInt32));
    // The array starts with a stray item so that a result appended to it would show up as a count
    // of 4.
    widths.AddItem(&widths, sizeof(SInt32));  // replaced, not appended to
    const SInt32 sum = table.CalcColumnWidths(widths, 1);
    ASSERT_EQ(widths.GetCount(), 3u);
    SInt32 w[3] = {};
    // LArray counts its items from 1, hence the shift by one into w.
    for (ArrayIndexT i = 1; i <= 3; ++i) widths.FetchItemAt(i, &w[i - 1]);
    EXPECT_EQ(w[0], 0);
    EXPECT_EQ(w[1], SString("Wide header").TextWidth());
    EXPECT_EQ(w[2], SString("z").TextWidth());
    EXPECT_EQ(sum, w[1] + w[2]);
}

TEST(SStringTableByRowTest, SelectionQueriesAndNotifications)
{
    CountingRowTable table;
    FillRowTable(table, {{"0"}, {"1"}, {"2"}, {"3"}, {"4"}});
    // The call returns whether the flag changed, and the last argument asks for a notification.
    // This one changes the row silently, so the count is 1 after row 3.
    EXPECT_TRUE(table.SetRowSelected(1, true, false));
    EXPECT_FALSE(table.SetRowSelected(1, true, false));  // unchanged: no notification
    EXPECT_TRUE(table.SetRowSelected(3, true, true));
    EXPECT_EQ(table.selectionChanges, 1);
    SInt32 row = -1;
    struct Case {
        const char* what;
        SInt32 start;
        bool found;
        SInt32 row;
    } cases[] = {{"next", 0, true, 1}, {"next", 2, true, 3}, {"next", 4, false, 0},
                 {"previous", 2, true, 1}, {"previous", 0, false, 0}, {"previous", 9, true, 3},
                 {"unselected", 1, true, 2}, {"unselected", 3, true, 4}, {"unselected", 5, false, 0}};
    for (const Case& c : cases) {
        const std::string what = c.what;
        bool found = what == "next" ? table.GetNextSelected(c.start, row)
                   : what == "previous" ? table.GetPreviousSelected(c.start, row)
                                        : table.GetNextUnselected(c.start, row);
        EXPECT_EQ(found, c.found) << what << c.start;
        if (c.found) {
            EXPECT_EQ(row, c.row) << what << c.start;
        }
    }
    EXPECT_EQ(table.SelectionCount(), 2);
    EXPECT_EQ(table.GetFirstSelected(), 1);
    // Rows 1 and 3 go, leaving "0", "2" and "4", so "2" is now row 1. Row numbers held from before
    // the call no longer fit.
    table.DeleteSelectedRows();
    EXPECT_EQ(table.GetNRows(), 3);
    EXPECT_EQ(RowTableCell(table, 1, 0), "2");
    EXPECT_FALSE(table.AnySelected());
    table.ClearAllSelections(true);  // notifies even with nothing selected
    // One notification came from selecting row 3 and one from the clear; the two between them come
    // from deleting the two selected rows.
    EXPECT_EQ(table.selectionChanges, 4);
}

TEST(SStringTableByRowTest, RowListsFollowInsertMoveAndDelete)
{
    SStringTableByRow table;
    FillRowTable(table, {{"a"}, {"b"}, {"c"}, {"d"}});
    // Heights of 10 to 13 let each row be recognised after it moves.
    for (SInt32 r = 0; r < 4; ++r) table.SetRowHeight(r, 10 + r);
    const RGBColor red = {0xFFFF, 0, 0};
    table.SetOverrideColor(2, 0, &red);
    table.SetRowSelected(2, true, true);

    table.InsertRow(1);
    // The new row gets a height of 0 instead of repeating a neighbour's, and the colour and flag
    // of old row 2 go on to row 3.
    EXPECT_EQ(table.GetRowHeight(1), 0);
    RGBColor seen;
    EXPECT_EQ(table.GetOverrideColor(3, 0, seen), 1);
    EXPECT_TRUE(table.GetRowSelected(3));

    table.MoveRow(3, 0);  // "c" to the top with its height, colour and flag
    EXPECT_EQ(RowTableCell(table, 0, 0), "c");
    EXPECT_EQ(table.GetRowHeight(0), 12);
    EXPECT_EQ(table.GetOverrideColor(0, 0, seen), 1);
    EXPECT_TRUE(table.GetRowSelected(0));
    EXPECT_EQ(table.GetRowHeight(1), 10);

    table.DeleteRow(0);
    // GetOverrideColor returns 1 when the cell has a colour and -1 when it has none. The deleted
    // row's colour must not pass to the row that takes its place.
    EXPECT_EQ(table.GetOverrideColor(0, 0, seen), -1);
    EXPECT_EQ(table.CountOverrideColors(), 0);
    EXPECT_FALSE(table.AnySelected());
    table.DeleteRow(40);  // past the end: nothing
    EXPECT_EQ(table.GetNRows(), 4);
}

TEST(SStringTableByRowTest, SortRefusesPerRowListsAndClearKeepsCellColours)
{
    SStringTableByRow table;
    FillRowTable(table, {{"b"}, {"c"}, {"a"}});
    table.SetRowHeight(0, 10);
    table.SetRowHeight(1, 12);
    // A result of 1 means refused: the heights belong to particular rows, and the sort leaves the
    // order as it was.
    EXPECT_EQ(table.Sort(0, true, false), 1);
    EXPECT_EQ(RowTableCell(table, 0, 0), "b");
    EXPECT_EQ(table.Sort(0, true, true), 0);  // two entries are allowed with row 0 kept
    EXPECT_EQ(RowTableCell(table, 0, 0), "b");
    EXPECT_EQ(RowTableCell(table, 1, 0), "a");

    const RGBColor blue = {0, 0, 0xFFFF};
    table.SetOverrideColor(1, 0, &blue);
    // From here on a single height serves the whole table, which is the kind that Clear keeps.
    table.SetTableRowHeight(14);
    table.Clear();
    EXPECT_EQ(table.GetNRows(), 0);
    EXPECT_EQ(table.CountRowHeights(), 1);  // the table-wide height stays
    FillRowTable(table, {{"x"}, {"y"}});
    RGBColor seen;
    // The colour belongs to the position, not the text, so it shows again once row 1 is refilled.
    EXPECT_EQ(table.GetOverrideColor(1, 0, seen), 1);
    EXPECT_EQ(seen.blue, 0xFFFF);
}

TEST(SStringTableByRowTest, CopyingAColumnTellsTheRowTable)
{
    SStringTable source;
    source.ExpandTo(2, 1);
    (*source[0])[0]->Assign("p");
    (*source[1])[0]->Assign("q");
    CountingRowTable table;
    // The target starts empty, so the copy has to make two rows and a column 1 in it.
    source.CopyColumnTo(0, table, 1);
    EXPECT_EQ(RowTableCell(table, 1, 1), "q");
    // At least one notification is required; how many the growth takes is left open.
    EXPECT_GE(table.dimensionChanges, 1);
}

TEST(SStringTableByRowTest, DrawnLinesFollowTheHeaderRepeatAndTheVisibleRange)
{
    RowTableTestWorld world;
    struct Case {
        UInt32 repeat;
        SInt32 visibleTop, visibleBottom;
        std::vector<SInt32> rows;
    } cases[] = {
        {3, INT32_MIN, INT32_MAX, {0, 1, 2, 0, 3, 4, 0, 5}},
        {0, INT32_MIN, INT32_MAX, {0, 1, 2, 3, 4, 5}},
        {0, 25, 45, {2, 3, 4}},  // rows of 10: only those meeting 25..45
        {0, 1000, 2000, {}},
    };
    for (const Case& c : cases) {
        LineLogRowTable table;
        FillRowTable(table, {{"h"}, {"1"}, {"2"}, {"3"}, {"4"}, {"5"}});
        table.fHeaderRepeat = c.repeat;
        table.SetColWidth(0, 30);
        // A column width alone is not enough to draw; the heights and traits set afterwards are
        // what let rows appear.
        table.DrawTable(RowTableTestWorld::kBounds);
        EXPECT_TRUE(table.rows.empty());  // no heights or traits yet: nothing
        table.SetTableRowHeight(10);
        table.SetTableTextTraits(TextTraitsRecord{});
        table.DrawTableRows(RowTableTestWorld::kBounds, c.visibleTop, c.visibleBottom);
        EXPECT_EQ(table.rows, c.rows) << c.repeat << " " << c.visibleTop;
    }
    // Drawing far down a table happens near the top of the drawing.
    LineLogRowTable tall;
    FillRowTable(tall, {{"a"}, {"b"}, {"c"}, {"d"}});
    tall.SetTableRowHeight(10);
    tall.SetTableTextTraits(TextTraitsRecord{});
    tall.SetSpacing(3, 0, 0, 0);
    // The last argument is taken off the drawing position: row 2 lies at 3 + 20 and is drawn at 23
    // - 20 = 3. Rows 1 and 3 merely touch the range 20 to 30 and are skipped.
    tall.DrawTableRows(RowTableTestWorld::kBounds, 20, 30, 20);
    EXPECT_EQ(tall.rows, (std::vector<SInt32>{2}));
    EXPECT_EQ(tall.tops, (std::vector<SInt32>{3}));
}

TEST(SStringTableByRowTest, TheColourColumnPaintsSwatchesByItsRule)
{
    RowTableTestWorld world;
    const RGBColor red = {0xFFFF, 0, 0};
    const RGBColor black = {0, 0, 0};
    struct Case {
        const char* what;
        RGBColor color;
        const char* text;
        bool swatch;
    } cases[] = {
        {"a colour paints", red, "", true},
        {"a colour paints under text too", red, "x", true},
        {"black with no text paints", black, "", true},
        {"black with text paints nothing", black, "x", false},
        {"the no-fill colour paints nothing", gColorOfNoFill, "", false},
    };
    // The world is shared by the cases, so a row without a swatch must also get rid of the one
    // before: black with text follows a black swatch and expects no black.
    for (const Case& c : cases) {
        SStringTableByRow table;
        FillRowTable(table, {{c.text}});
        table.SetTableRowHeight(20);
        TextTraitsRecord traits{};
        traits.size = 12;
        traits.color = c.color;
        table.SetTableTextTraits(traits);
        table.SetColWidth(0, 40);
        table.fColorColumnOn = true;
        table.fColorColumn = 0;
        table.DrawTable(RowTableTestWorld::kBounds);
        RGBColor seen;
        GetCPixel(38, 18, &seen);  // a corner of the cell that text never reaches
        // The second condition keeps a white pixel from counting as a swatch when the case's own
        // colour is white.
        const bool painted = seen.red == c.color.red && seen.green == c.color.green && seen.blue == c.color.blue &&
                             !(seen.red == 0xFFFF && seen.green == 0xFFFF && seen.blue == 0xFFFF);
        EXPECT_EQ(painted, c.swatch) << c.what;
    }
}
