// A layout statistic table by itself: how its records become rendered
// cells, how its sizes are fixed and spread, its display attributes, its
// pictures and its two stored forms pinned byte by byte.
#include "Source/Documents/LayoutEditor/StatTables/FLEStatTable.h"
#include "Source/Documents/LayoutEditor/FLayout/FLayoutStream.h"

#include "Platform/Framework/LArray.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FilesAndStreams/SHandleStream.h"
#include "SClass/ObjectDrawing/ObDrawFoundry.h"
#include "SClass/ObjectDrawing/ObTextBox.h"
#include "SClass/Utilities/Pic.h"
#include "Source/Analysis/QYML/QYML.h"
#include "Source/UI/Tasks/MultiTaskPlaceHolder.h"
#include "Tests/Source/LayoutEditor/StatTables/StatTableTestSupport.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Builds small tables from row and column records, then checks the rendered cells, sizes,
// attributes, pictures and stored bytes or XML they give. The helpers make records, read cells as
// plain strings and move a table through a stream of a chosen version. A test appends its titles,
// rows and columns first, calls FillStatTable to turn them into cells, and only then sets sizes by
// index. Tables here have no workspace, so text columns show content while statistics stay empty.
// Storage tests write a table, compare the output with a pinned form and read it back into a
// second table.
FLEStatTableRow* SttRow(UInt32 sampleID, const char* path, bool control = false)
{
    auto* row = new FLEStatTableRow;
    row->sample.sampleID = sampleID;
    row->path = path;
    row->control = control;
    return row;
}

// The command is the shown text for a text column and the statistic's name for a statistic column.
// The subset is joined to each row's path when the table is filled.
FLEStatTableColumn* SttColumn(UInt8 type, const char* command, const char* subset = "")
{
    auto* column = new FLEStatTableColumn;
    column->pieceType = type;
    column->command = command;
    column->path = subset;
    return column;
}

// A missing cell and an empty one both come back as an empty string, so a test that must tell them
// apart has to ask the render table itself.
std::string SttCell(FLEStatTable& t, SInt32 row, SInt32 column)
{
    const SString* text = t.GetRenderTable().GetCell(row, column);
    return text != nullptr ? Str(*text) : std::string();
}

// Builds the stored form of one text style: eight 16-bit fields, 16 bytes, and then the whole
// 256-byte font name buffer whatever the length of the name, 272 bytes in total.
std::string SttTraits(const TextTraitsRecord& t)
{
    std::string out = Be16(UInt16(t.size)) + Be16(UInt16(t.style)) + Be16(UInt16(t.justification)) +
                      Be16(UInt16(t.mode)) + Be16(t.color.red) + Be16(t.color.green) + Be16(t.color.blue) +
                      Be16(UInt16(t.fontNumber));
    return out + std::string(reinterpret_cast<const char*>(t.fontName), 256);
}

// The version is set before PutSelf because the table writes different bytes for 111 and 112.
std::string SttWrite(ObDraw& object, SInt32 version)
{
    SHandleStream out;
    out.SetVersion(version);
    object.PutSelf(&out, nullptr);
    return StreamString(out);
}

// Copies the bytes into a new handle and wraps it in a stream. The version has to match the one
// the bytes were written with, since it is set on the stream and not taken from the bytes here.
std::unique_ptr<SHandleStream> SttStream(const std::string& bytes, SInt32 version)
{
    Handle h = NewHandle(Size(bytes.size()));
    std::memcpy(*h, bytes.data(), bytes.size());
    auto s = std::make_unique<SHandleStream>(h);
    s->SetVersion(version);
    return s;
}

// One title, one row of sample 7 in "A", one "Count" column; sizes fixed.
void SttSmallTable(FLEStatTable& t)
{
    *t.HeaderTitles()[SStringArray::NextNewElement] = SString("N");
    t.AppendRow(SttRow(7, "A"));
    t.AppendColumn(SttColumn(kStatTableStatistic, "Count"));
    t.FillStatTable(false);
    // The title gives the table a header row, so row index 0 is the header with height 20 and
    // index 1 is the data row with height 18, although only one row record exists.
    t.SetDraggedSize(true, 0, 20);
    t.SetDraggedSize(true, 1, 18);
    t.SetDraggedSize(false, 0, 50);
}

}  // namespace

// ---- filling ----

TEST(LayoutStatTableFill, TitlesRowsAndColumnsBecomeRenderedCells)
{
    // The number of columns decides the width of the header row, not the number of titles: a third
    // title is dropped and a missing second one leaves an empty cell.
    struct Case {
        const char* what;
        std::vector<const char*> titles;
        std::vector<std::string> headerRow;   // empty: no header row
    } cases[] = {
        {"as many titles as columns", {"One", "Two"}, {"One", "Two"}},
        {"extra titles are ignored", {"One", "Two", "Three"}, {"One", "Two"}},
        {"missing titles stay empty", {"One"}, {"One", ""}},
        {"indented names are titled Subset", {"IndentedGateName", "Two"}, {"Subset", "Two"}},
        {"no titles, no header row", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FLEStatTable t(nullptr, nullptr);
        for (const char* title : c.titles)
            *t.HeaderTitles()[SStringArray::NextNewElement] = SString(title);
        t.AppendRow(SttRow(1, ""));
        t.AppendRow(SttRow(2, ""));
        t.AppendColumn(SttColumn(kStatTableText, "first"));
        t.AppendColumn(SttColumn(kStatTableStatistic, "Count"));
        t.FillStatTable(false);
        // Data rows start below the header if there is one: at row 1 of three, or at row 0 of two
        // when no title was given.
        const SInt32 top = c.headerRow.empty() ? 0 : 1;
        ASSERT_EQ(t.GetRenderTable().GetNRows(), 2 + top);
        ASSERT_EQ(t.GetRenderTable().GetNCols(), 2);
        for (size_t i = 0; i < c.headerRow.size(); ++i)
            EXPECT_EQ(SttCell(t, 0, SInt32(i)), c.headerRow[i]);
        // A text column shows its text; a statistic of a sample that is not
        // there shows nothing.
        for (SInt32 r = top; r < top + 2; ++r) {
            EXPECT_EQ(SttCell(t, r, 0), "first");
            EXPECT_EQ(SttCell(t, r, 1), "");
        }
        // Heights are kept per rendered row, so the header has an entry of its own: three with
        // titles, two without.
        EXPECT_EQ(StatTableSizes(t.RowHeights()).size(), size_t(2 + top));
    }
}

// Ungated adds nothing to a path on either side, and neither does an empty string. The two parts
// are joined by a slash only when both remain, as in Lymph and CD3 giving Lymph/CD3.
TEST(LayoutStatTableFill, CellPathsJoinTheRowAndTheColumnSubset)
{
    struct Case {
        const char* row;
        const char* subset;
        const char* path;
    } cases[] = {{"Ungated", "CD3", "CD3"}, {"Ungated", "Ungated", ""}, {"Lymph", "Ungated", "Lymph"},
                 {"Lymph", "", "Lymph"},   {"Lymph", "CD3", "Lymph/CD3"}, {"", "CD3", "CD3"}};
    // One table serves all the cases: case i supplies both row i and column i, so its own pairing
    // lies on the diagonal of a 6 by 6 table and the other cells go unchecked.
    FLEStatTable t(nullptr, nullptr);
    for (const auto& c : cases) {
        t.AppendRow(SttRow(3, c.row));
        (void)c;
    }
    for (const auto& c : cases)
        t.AppendColumn(SttColumn(kStatTableStatistic, "Count", c.subset));
    t.FillStatTable(false);
    for (SInt32 i = 0; i < SInt32(std::size(cases)); ++i) {
        const StatCellInfo* cell = t.CellAt(i, i);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(Str(cell->path), cases[i].path) << cases[i].row << " + " << cases[i].subset;
        EXPECT_EQ(cell->sampleID.sampleID, 3u);
        // The cell record holds the column's command, which is what to compute, not the text that
        // is rendered.
        EXPECT_EQ(Str(cell->text), "Count");
    }
}

// A rebuild keeps the sizes a person gave the rows and columns.
TEST(LayoutStatTableFill, RefillingKeepsTheSizes)
{
    FLEStatTable t(nullptr, nullptr);
    SttSmallTable(t);
    // The helper already filled the table once before setting its sizes, so this second fill is
    // the one that could lose the 20, 18 and 50.
    t.FillStatTable(true);
    EXPECT_EQ(StatTableSizes(t.RowHeights()), (std::vector<SInt32>{20, 18}));
    EXPECT_EQ(StatTableSizes(t.ColumnWidths()), (std::vector<SInt32>{50}));
}

// A copy takes the content, style and sizes, but is live.
TEST(LayoutStatTableFill, ACopyTakesEverythingButTheStaticTexts)
{
    FLEStatTable t(nullptr, nullptr);
    SttSmallTable(t);
    t.GetStyle().stGridColor = RGBColor{1, 2, 3};
    t.GetStyle().verticalMargin = 3;
    SStringTable frozen(2);
    // Makes the source static, so that a live copy shows the frozen texts were left behind.
    t.UseStaticTable(frozen);
    // Changed after the table became static, so the copy must take the current height and not the
    // 18 set by the helper.
    t.SetDraggedSize(true, 1, 33);
    FLEStatTable copy(nullptr, t);
    EXPECT_TRUE(copy.IsLive());
    // Counts row records only. The header is not one of them, although it has a height.
    ASSERT_EQ(copy.CountRows(), 1);
    EXPECT_NE(copy.RowAt(0), t.RowAt(0)) << "records of its own";
    EXPECT_EQ(copy.RowAt(0)->sample.sampleID, 7u);
    EXPECT_EQ(Str(copy.ColumnAt(0)->command), "Count");
    EXPECT_TRUE(copy.GetStyle().stGridColor == (RGBColor{1, 2, 3}));
    EXPECT_EQ(copy.GetStyle().verticalMargin, 3);
    EXPECT_EQ(StatTableSizes(copy.RowHeights()), StatTableSizes(t.RowHeights()));
    EXPECT_EQ(StatTableSizes(copy.RowHeights())[1], 33);
}

// ---- sizes ----

TEST(LayoutStatTableSizes, FreezingFixesTheMeasuredSizesAndSizesTheBounds)
{
    FLEStatTable t(nullptr, nullptr);
    *t.HeaderTitles()[SStringArray::NextNewElement] = SString("A title");
    t.AppendRow(SttRow(1, ""));
    t.AppendColumn(SttColumn(kStatTableText, "some text"));
    t.FillStatTable(false);
    // An empty rectangle: the freeze must keep its corner, top 10 and left 20, and supply the
    // height and width itself.
    t.SetBounds(Rect{10, 20, 10, 20});
    Rect measured{};
    // Measuring comes before the sizes are read, and both come before the freeze, so the expected
    // values are those of the unfrozen table.
    t.GetRenderTable().PrepareForRendering(&measured);
    std::vector<SInt32> heights = StatTableSizes(t.RowHeights()), widths = StatTableSizes(t.ColumnWidths());
    // A size that was measured rather than fixed is held as its bitwise complement, which is
    // negative: a measured 15 is stored as -16. Flipping the bits gives the plain size to compare
    // with.
    for (SInt32& v : heights) v = ~v;
    for (SInt32& v : widths) v = ~v;
    ASSERT_GT(heights[0], 0);

    // The first argument is added to the height of each row and the second to the width of each
    // column; a frozen size is then stored as a plain positive number.
    t.FreezeDimensions(2, 0, false);
    EXPECT_EQ(StatTableSizes(t.RowHeights()), (std::vector<SInt32>{heights[0] + 2, heights[1] + 2}));
    EXPECT_EQ(StatTableSizes(t.ColumnWidths()), widths);
    const Rect b = t.GetBounds();
    EXPECT_EQ(b.top, 10);
    EXPECT_EQ(b.left, 20);
    // Two rows, header and data, each grew by 2, which makes the bounds 4 taller than the measured
    // table.
    EXPECT_EQ(b.bottom - b.top, measured.bottom + 4);
    EXPECT_EQ(b.right - b.left, measured.right);
}

TEST(LayoutStatTableSizes, DraggingTheFrameSpreadsTheChangeOverColumnsAndRows)
{
    // The change is divided evenly in whole pixels and the remainder dropped: 10 over three
    // columns adds 3 to each, and 7 over two rows also adds 3. A column does not shrink below 4:
    // taking 5 from the column of 2 would give -3, so it becomes 4. A share of less than one pixel
    // changes nothing.
    struct Case {
        const char* what;
        SInt16 dWidth, dHeight;
        std::vector<SInt32> widths, heights;
    } cases[] = {
        {"wider by 10", 10, 0, {33, 5, 43}, {20, 20}},
        {"narrower by 15", -15, 0, {25, 4, 35}, {20, 20}},
        {"taller by 7", 0, 7, {30, 2, 40}, {23, 23}},
        {"by less than a pixel each", 2, 1, {30, 2, 40}, {20, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FLEStatTable t(nullptr, nullptr);
        t.AppendRow(SttRow(1, ""));
        t.AppendRow(SttRow(1, ""));
        for (int i = 0; i < 3; ++i)
            t.AppendColumn(SttColumn(kStatTableText, "x"));
        t.FillStatTable(false);
        for (SInt32 i = 0; i < 3; ++i)
            t.SetDraggedSize(false, i, std::vector<SInt32>{30, 2, 40}[size_t(i)]);
        t.SetDraggedSize(true, 0, 20);
        t.SetDraggedSize(true, 1, 20);
        // The bounds are 40 high and 72 wide, the sums of the row heights and column widths. The
        // dragged rectangle starts from the same size, so only dHeight and dWidth count as a
        // change.
        t.SetBounds(Rect{100, 100, 140, 172});
        t.SetBoundsFromDragResize(Rect{90, 95, SInt16(130 + c.dHeight), SInt16(167 + c.dWidth)}, false);
        EXPECT_EQ(StatTableSizes(t.ColumnWidths()), c.widths);
        EXPECT_EQ(StatTableSizes(t.RowHeights()), c.heights);
        const bool changed = c.widths != std::vector<SInt32>{30, 2, 40} || c.heights != std::vector<SInt32>{20, 20};
        // A drag that changes a size moves the bounds to the new corner but leaves them 40 by 72
        // for now. One that changes no size leaves the old corner too.
        EXPECT_EQ(t.GetBounds(), changed ? (Rect{90, 95, 130, 167}) : (Rect{100, 100, 140, 172}))
            << "the next drawing sizes the bounds";
    }
}

// The next drawing gives the bounds the measured size, at the same corner.
TEST(LayoutStatTableSizes, DrawingSizesTheBoundsToTheTable)
{
    FLEStatTable t(nullptr, nullptr);
    SttSmallTable(t);
    // Deliberately far from the table's real size, so that bounds left untouched by the drawing
    // would fail the check.
    t.SetBounds(Rect{5, 6, 500, 600});
    Rect measured{};
    t.GetRenderTable().PrepareForRendering(&measured);
    Pic picture("draw test");
    Rect frame{0, 0, 400, 400};
    {
        // The picture is open only within this block, so the table has somewhere to draw and the
        // recording is closed before the checks.
        StPicOpen open(&picture, frame);
        t.DrawSelf(nullptr, 1, 0, 0);
    }
    EXPECT_EQ(t.GetBounds(), (Rect{5, 6, SInt16(5 + measured.bottom), SInt16(6 + measured.right)}));
    // The border of 2 counts on both sides while the grid line between the rows adds nothing: 42
    // high and 54 wide, which puts the bounds at 5, 6, 47, 60.
    EXPECT_EQ(measured.bottom, 20 + 18 + 4) << "two rows inside the outer border";
    EXPECT_EQ(measured.right, 50 + 4);
}

TEST(LayoutStatTableSizes, AFrameDragOnATableWithoutRowsOrColumnsChangesNothing)
{
    // One run has a column but no row, the other a row but no column; either lack is enough for
    // the drag to be ignored, corner included.
    for (const bool withRow : {false, true}) {
        FLEStatTable t(nullptr, nullptr);
        if (withRow)
            t.AppendRow(SttRow(1, ""));
        else
            t.AppendColumn(SttColumn(kStatTableText, "x"));
        t.FillStatTable(false);
        t.SetBounds(Rect{10, 10, 50, 50});
        t.SetBoundsFromDragResize(Rect{0, 0, 200, 200}, false);
        EXPECT_EQ(t.GetBounds(), (Rect{10, 10, 50, 50}));
    }
}

// ---- display attributes ----

// The multi-item dialog reads every attribute and writes back the ones a
// person changed: what it reads must be what it would write.
TEST(LayoutStatTableAttributes, WhatIsWrittenReadsBack)
{
    FLEStatTable t(nullptr, nullptr);
    // The header gets a size and style of its own first, so that the checks at the end can show
    // the text attributes reach only the table text.
    t.GetStyle().headerText.size = 20;
    t.GetStyle().headerText.style = bold;

    // Values travel through a pointer, so the type of each variable must be the one its attribute
    // uses: SInt16 for text size and style, UInt8 for widths and switches, SInt8 for
    // justification.
    SInt16 size = 14;
    ASSERT_TRUE(t.SetAttribute(ObAttribute(kObAttrTextSize), &size));
    SInt16 style = italic;
    ASSERT_TRUE(t.SetAttribute(ObAttribute(kObAttrTextStyle), &style));
    SString font("Courier");
    ASSERT_TRUE(t.SetAttribute(ObAttribute(kObAttrFontName), &font));
    UInt8 border = 5;
    ASSERT_TRUE(t.SetAttribute(kObAttrLineWidth, &border));
    RGBColor fill{1, 2, 3};
    ASSERT_TRUE(t.SetAttribute(kObAttrFillColor, &fill));
    UInt8 off = 0;
    ASSERT_TRUE(t.SetAttribute(ObAttribute(kStatTableAttrFirstRowHeader), &off));
    SInt8 right = 2;
    ASSERT_TRUE(t.SetAttribute(ObAttribute(kStatTableAttrHorizJustification), &right));

    SInt16 value = 0;
    // The result is 1 for a value that was read, or that equals the one passed in when the last
    // argument asks for a comparison. It is 2 when the two differ and 0 when the table does not
    // have the attribute.
    EXPECT_EQ(t.GetAttribute(ObAttribute(kObAttrTextSize), &value, false), 1);
    EXPECT_EQ(value, 14);
    EXPECT_EQ(t.GetAttribute(ObAttribute(kObAttrTextSize), &value, true), 1) << "the same size compares equal";
    // With 12 passed in and 14 in the table, the comparison reports a difference.
    value = 12;
    EXPECT_EQ(t.GetAttribute(ObAttribute(kObAttrTextSize), &value, true), 2);
    EXPECT_EQ(t.GetAttribute(ObAttribute(kObAttrTextStyle), &value, false), 1);
    EXPECT_EQ(value, italic);
    SString readFont;
    // The empty string differs from Courier, hence 2, yet the table's font is still stored in it:
    // comparing also overwrites the caller's value.
    EXPECT_EQ(t.GetAttribute(ObAttribute(kObAttrFontName), &readFont, true), 2);
    EXPECT_EQ(Str(readFont), "Courier");
    UInt8 byte = 0;
    EXPECT_EQ(t.GetAttribute(kObAttrLineWidth, &byte, false), 1);
    EXPECT_EQ(byte, 5);
    RGBColor color{};
    EXPECT_EQ(t.GetAttribute(kObAttrFillColor, &color, false), 1);
    EXPECT_TRUE(color == fill);
    // The variable still holds the 5 read for the line width, so the 0 checked next must have been
    // written by this call.
    EXPECT_EQ(t.GetAttribute(ObAttribute(kStatTableAttrFirstRowHeader), &byte, false), 1);
    EXPECT_EQ(byte, 0);
    SInt8 just = 0;
    EXPECT_EQ(t.GetAttribute(ObAttribute(kStatTableAttrHorizJustification), &just, false), 1);
    EXPECT_EQ(just, 2);
    // The header keeps its own style.
    EXPECT_EQ(t.GetStyle().headerText.size, 20);
    EXPECT_EQ(t.GetStyle().headerText.style, bold);

    // The table has no line pattern, so reading reports 0 and writing is refused.
    EXPECT_EQ(t.GetAttribute(kObAttrLinePattern, &byte, false), 0);
    EXPECT_FALSE(t.SetAttribute(kObAttrLinePattern, &byte));
}

// ---- pictures ----

TEST(LayoutStatTablePictures, APictureNowOrAPlaceholderTheBatchCopyReplaces)
{
    FLEStatTable t(nullptr, nullptr);
    // A text column needs no computed statistic, so nothing has to be waited for in either half of
    // the test.
    t.AppendRow(SttRow(1, ""));
    t.AppendColumn(SttColumn(kStatTableText, "text"));
    t.FillStatTable(false);
    t.SetBounds(Rect{10, 20, 40, 80});

    Rect frame{};
    // Without a job the picture is drawn at once. The frame is an output and receives the table's
    // bounds, and the caller owns the returned list.
    std::unique_ptr<PicList> now(t.MakePicture(frame, nullptr, false));
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(frame, (Rect{10, 20, 40, 80}));
    EXPECT_EQ(now->GetType(), OSType('PLst'));
    EXPECT_TRUE(now->IsGrouped());
    ASSERT_EQ(now->GetCount(), 1u);
    SString title;
    // Items of a picture list are counted from 1.
    now->GetItem(1)->GetTitle(title);
    EXPECT_EQ(Str(title), "FLEStat Make pic now");

    // Every cell is known: the copy draws at once and releases the job.
    auto* job = new MultiTaskPlaceHolder(nullptr, nullptr, 0, SString("job"));
    // Taken before the job is used, so that it can show afterwards whether the job still exists.
    MultiTaskProcessor::Ref ref(job);
    std::unique_ptr<PicList> batch(t.MakePicture(frame, job, false));
    ASSERT_EQ(batch->GetCount(), 1u);
    batch->GetItem(1)->GetTitle(title);
    EXPECT_EQ(Str(title), "FBatchedLEStatTable") << "the placeholder was replaced";
    ASSERT_NE(ref.Get(), nullptr);
    // The batch copy did register one task with the job, and finished it before MakePicture
    // returned.
    EXPECT_EQ(job->TotalTasks(), 1);
    EXPECT_EQ(job->PendingTasks(), 0);
    // Finishing its only task did not delete the job, so the test has to.
    delete job;
}

// ---- stored forms ----

TEST(LayoutStatTableStorage, BinaryVersions111And112ArePinned)
{
    FLEStatTable t(nullptr, nullptr);
    SttSmallTable(t);
    const FLEStatTable::Style& s = t.GetStyle();
    SHandleStream head;
    // The qualified call writes only the part that belongs to the base class. Its bytes are taken
    // as they come, so what is pinned below is the table's own part.
    t.ObDraw::PutSelf(&head, nullptr);
    const std::string common = StreamString(head);
    // Titles, rows, columns and strings are preceded by a count or length, while the two size
    // lists are preceded by their length in bytes: 8 for the two heights and 4 for the one width.
    // The colour value 0xBBBB is the 48059 seen in the XML form.
    const std::string content =
        Be32(1) + Be32(1) + "N" +                                            // titles
        Be32(1) + Be32(0) + Be32(0) + Be32(7) + Be32(1) + "A" + '\0' +      // one row
        Be32(1) + Be32(0) + Be32(2) + Be32(5) + "Count" +                   // one column
        std::string("\1\0\0\0", 4) + SttTraits(s.tableText) + SttTraits(s.headerText) +
        Be16(0xFFFF) + Be16(0xFFFF) + Be16(0xFFFF) + Be16(0) + Be16(0) + Be16(0) + Be16(0) + Be16(0) + Be16(0) +
        Be16(0xBBBB) + Be16(0xBBBB) + Be16(0xBBBB) + Be16(0xFFFF) + Be16(0xFFFF) + Be16(0xFFFF) +
        Be16(2) + Be16(2) + Be16(1) + Be16(4) + Be16(0) + "\1\1" +       // widths, justification
        Be32(8) + Be32(20) + Be32(18) + Be32(4) + Be32(50);              // sizes
    // Version 112 is version 111 followed by a byte telling whether the table is static and the
    // length of the static texts, five more bytes for a live table.
    EXPECT_EQ(SttWrite(t, 111), common + content);
    EXPECT_EQ(SttWrite(t, 112), common + content + '\0' + Be32(0)) << "live, no static texts";

    // A count or length larger than the bytes left is bad data: the titles,
    // rows, columns, both size lists and the static texts.
    const std::string full = common + content + '\0' + Be32(0);
    const size_t c = common.size(), end = common.size() + content.size();
    // Offsets of the counts and lengths: the titles take 4 + 4 + 1 = 9 bytes, so the row count is
    // at 9; the rows take 22, so the column count is at 31. The size lists end the content with 12
    // and 8 bytes, and the length of the static texts follows the static byte.
    for (const size_t at : {c, c + 9, c + 31, end - 20, end - 8, end + 1}) {
        std::string bad = full;
        bad.replace(at, 4, Be32(0x7FFFFFF0));
        auto in = SttStream(bad, 112);
        EXPECT_EQ(CodeOf([&] { FLEStatTable back(nullptr, *in, nullptr); }), err_BadStreamData) << "at " << at - c;
    }

    SStringTable frozen(2);
    *(*frozen[1])[0] = "1,5";
    t.UseStaticTable(frozen);
    const std::string v112 = SttWrite(t, 112);
    // The last 13 bytes are the static byte, a 4-byte length and 8 characters. A comma separates
    // entries, so the one inside 1,5 has to be doubled to be read as text.
    EXPECT_EQ(v112.substr(v112.size() - 13), '\1' + Be32(8) + "1,0,1,,5") << "commas doubled";

    for (const SInt32 version : {111, 112}) {
        SCOPED_TRACE(version);
        const std::string bytes = SttWrite(t, version);
        auto in = SttStream(bytes, version);
        // The foundry creates the object from the kind found in the stream, so the kinds must be
        // registered before it reads.
        RegisterLayoutDependentKinds();
        std::unique_ptr<ObDraw> read(ObDrawFoundry::InstantiateFromStream(*in, nullptr));
        auto* back = dynamic_cast<FLEStatTable*>(read.get());
        ASSERT_NE(back, nullptr);
        // Reading has to use up the bytes exactly; a reader that stopped early or late would
        // misplace whatever follows the table in a larger stream.
        EXPECT_EQ(in->GetMarker(), in->GetLength());
        // Version 111 has no place for the static texts, so a static table saved that way comes
        // back live.
        EXPECT_EQ(back->IsLive(), version == 111);
        EXPECT_EQ(StatTableSizes(back->RowHeights()), (std::vector<SInt32>{20, 18}));
        // This holds for 111 as well, since what was lost in reading is not written in that
        // version.
        EXPECT_EQ(SttWrite(*back, version), bytes);
    }
}

TEST(LayoutStatTableStorage, XMLFormIsPinned)
{
    FLEStatTable t(nullptr, nullptr);
    SttSmallTable(t);
    // A value that is stored as a word, Default, so the test covers the translation in both
    // directions.
    t.GetStyle().horizontalJustification = -1;
    t.FillStatTable(false);
    RegisterLayoutDependentKinds();
    std::unique_ptr<SXMLElement> e(ObDrawFoundry::StreamToXML(&t));
    SString text;
    e->StreamTo(text);
    const std::string xml = Str(text);
    // The closing bracket is part of the expected text, so an attribute added after useStaticTable
    // fails the test too.
    const std::string attributes =
        "firstRowHeight=\"20\" firstRowHeader=\"1\" firstColHeader=\"0\" headerFillColor=\"White\" "
        "headerBorderColor=\"Black\" outerBorderColor=\"Black\" stGridColor=\"48059,48059,48059\" "
        "stFillColor=\"White\" headerBorderWidth=\"2\" tableBorderWidth=\"2\" tableGridWidth=\"1\" "
        "horizontalMargin=\"4\" verticalMargin=\"0\" horizontalJustification=\"Default\" "
        "verticalJustification=\"Middle\" useStaticTable=\"0\">";
    EXPECT_NE(xml.find(attributes), std::string::npos) << xml;
    // Children in their order; the first row's height is the header's.
    std::vector<size_t> at;
    for (const char* child : {"<HeaderTitles>", "<String>N</String>", "<Row sampleID=\"7\" gate=\"A\" height=\"18\" />",
                              "<Column type=\"Statistic\" command=\"Count\" width=\"50\" />", "<TableText ",
                              "<HeaderText ", "<StaticTable>"}) {
        // A missing child gives npos, the largest position, which could still pass the sorting
        // check at the end of the list; that is why it is checked by itself.
        at.push_back(xml.find(child));
        EXPECT_NE(at.back(), std::string::npos) << child << " in " << xml;
    }
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end()));

    SXMLElement parsed;
    ASSERT_TRUE(parsed.StreamFrom(text));
    // This table has no rows, titles or sizes beforehand, so the values checked below can only
    // come from the XML.
    FLEStatTable back(nullptr, nullptr);
    back.StreamSelfFromXML(&parsed, SXMLReadContext());
    EXPECT_EQ(back.GetStyle().horizontalJustification, -1);
    EXPECT_EQ(StatTableSizes(back.RowHeights()), (std::vector<SInt32>{20, 18}));
    EXPECT_EQ(StatTableSizes(back.ColumnWidths()), (std::vector<SInt32>{50}));
}

// Widths and margins come from the file: a damaged one with negative or huge
// values must still read, measure and draw without a failed check.
TEST(LayoutStatTableStorage, WidthsAndMarginsOutOfRangeInADamagedFileStillDraw)
{
    // Two values for each of seven fields make 14 cases, each damaging a single field of an
    // otherwise good table.
    std::vector<std::pair<const char*, const char*>> cases;
    for (const char* value : {"-300", "32767"})
        for (const char* field : {"tableBorderWidth", "tableGridWidth", "headerBorderWidth", "horizontalMargin",
                                  "verticalMargin", "<TableText size", "<HeaderText size"})
            cases.emplace_back(field, value);
    for (const auto& [field, value] : cases) {
        SCOPED_TRACE(std::string(field) + "=" + value);
        FLEStatTable t(nullptr, nullptr);
        SttSmallTable(t);
        RegisterLayoutDependentKinds();
        std::unique_ptr<SXMLElement> e(ObDrawFoundry::StreamToXML(&t));
        SString text;
        e->StreamTo(text);
        std::string xml = Str(text);
        // The two text sizes are named together with their element, because size alone would not
        // say which of the two is meant.
        const std::string key = std::string(field) + "=\"";
        const size_t at = xml.find(key);
        ASSERT_NE(at, std::string::npos);
        // Replaces just the characters between the quotes, so a tableBorderWidth of 2 becomes -300
        // and the XML remains well formed.
        xml.replace(at + key.size(), xml.find('"', at + key.size()) - at - key.size(), value);
        SXMLElement parsed;
        SString damaged(xml.c_str());
        ASSERT_TRUE(parsed.StreamFrom(damaged));
        FLEStatTable back(nullptr, nullptr);
        back.StreamSelfFromXML(&parsed, SXMLReadContext());
        // Cleared after the table has been read, so the reports checked at the end come from
        // measuring and drawing alone.
        TheFailedCheckDouble().Reset();
        Rect size{};
        // The measured size must not turn negative even when a width or margin is.
        EXPECT_NO_THROW(back.GetRenderTable().PrepareForRendering(&size));
        EXPECT_GE(size.bottom, 0);
        EXPECT_GE(size.right, 0);
        Pic picture("damaged widths");
        Rect frame{0, 0, 200, 200};
        {
            StPicOpen open(&picture, frame);
            EXPECT_NO_THROW(back.DrawSelf(nullptr, 1, 0, 0));
        }
        EXPECT_TRUE(TheFailedCheckDouble().reports.empty());
    }
}

// Without titles the first saved height is the first data row's and each
// row element carries the height of the row after it.
TEST(LayoutStatTableStorage, RowHeightsOfATableWithoutTitlesReadBackInOrder)
{
    // Three different heights, 11, 12 and 13, so that a shift by one row cannot go unnoticed.
    FLEStatTable t(nullptr, nullptr);
    for (UInt32 i = 1; i <= 3; ++i)
        t.AppendRow(SttRow(i, ""));
    t.AppendColumn(SttColumn(kStatTableText, "x"));
    t.FillStatTable(false);
    for (SInt32 i = 0; i < 3; ++i)
        t.SetDraggedSize(true, i, 11 + i);
    RegisterLayoutDependentKinds();
    std::unique_ptr<SXMLElement> e(ObDrawFoundry::StreamToXML(&t));
    SString text;
    e->StreamTo(text);
    const std::string xml = Str(text);
    EXPECT_NE(xml.find("firstRowHeight=\"11\""), std::string::npos) << xml;
    // The 11 is already in firstRowHeight, so sample 1 carries 12, sample 2 carries 13, and sample
    // 3 carries 0 because no row follows it. An empty path writes no gate attribute, which is why
    // the height comes right after the sample.
    for (const char* row : {"sampleID=\"1\" height=\"12\"", "sampleID=\"2\" height=\"13\"", "sampleID=\"3\" height=\"0\""})
        EXPECT_NE(xml.find(row), std::string::npos) << row << " in " << xml;

    SXMLElement parsed;
    ASSERT_TRUE(parsed.StreamFrom(text));
    FLEStatTable fromXML(nullptr, nullptr);
    fromXML.StreamSelfFromXML(&parsed, SXMLReadContext());
    EXPECT_EQ(StatTableSizes(fromXML.RowHeights()), (std::vector<SInt32>{11, 12, 13}));

    // The binary form keeps the heights together in one list, so it needs no such shift but must
    // give the same order.
    const std::string bytes = SttWrite(t, 112);
    auto in = SttStream(bytes, 112);
    FLEStatTable fromBinary(nullptr, *in, nullptr);
    EXPECT_EQ(StatTableSizes(fromBinary.RowHeights()), (std::vector<SInt32>{11, 12, 13}));
}
