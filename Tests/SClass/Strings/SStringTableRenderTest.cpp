/*
 * Checks a string table that carries cell formats and draws itself, mostly by looking at pixels. A
 * table is filled and formatted, measured with PrepareForRendering, recorded into a picture and
 * played back over green, so green means nothing was drawn there. Formats refer to shared lists of
 * colours and styles by index, which is why deleting rows, running out of indexes and reading
 * streams each have tests. The last tests write the formatting to bytes, read it back, and damage
 * it to see it refused.
 */
#include "Platform/Toolbox/MacErrors.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SStringTableRender.h"
#include "Platform/Toolbox/Files.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/PicFiles.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/StringTableRenderProbe.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// Green is the backdrop that pictures are played over, so a table drawn in it could not be told
// from an undrawn one.
const RGBColor kTRBlack{0, 0, 0}, kTRRed{0xFFFF, 0, 0}, kTRBlue{0, 0, 0xFFFF}, kTRGreen{0, 0xFFFF, 0},
    kTRYellow{0xFFFF, 0xFFFF, 0}, kTRWhite{0xFFFF, 0xFFFF, 0xFFFF};

// This sets strings and leaves formats alone, so it can run after FixedRenderGrid without losing
// the sizes set there.
void FillRenderStrings(SStringTable& table, const std::vector<std::vector<std::string>>& rows)
{
    table.ExpandTo(static_cast<SInt32>(rows.size()));
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < rows[r].size(); ++c)
            (*table[static_cast<SInt32>(r)])[static_cast<SInt32>(c)]->Assign(rows[r][c].c_str());
}

// An empty grid of rows x cols cells of fixed size, drawn in red lines.
void FixedRenderGrid(SStringTableRender& table, SInt32 rows, SInt32 cols, SInt32 width, SInt32 height)
{
    table.ExpandTo(rows, cols);
    // ExpandTo takes counts, whereas ExpandTCTArrays takes the last row and column index, hence
    // the - 1.
    table.ExpandTCTArrays(rows - 1, cols - 1);
    for (SInt32 c = 0; c < cols; ++c) table.SetColWidth(c, width);
    for (SInt32 r = 0; r < rows; ++r) table.SetRowHeight(r, height);
    table.SetTableBorderColor(kTRRed);
}

// The table recorded into a picture of its own size, played over green.
RenderProbePixels RenderTablePixels(SStringTableRender& table, Rect* sizeOut = nullptr)
{
    Rect size{};
    // Measuring comes first because its result is the frame the picture is opened with.
    table.PrepareForRendering(&size);
    if (sizeOut) *sizeOut = size;
    Pic picture("table");
    {
        // The inner block closes the picture before it is played back below.
        StPicOpen open(&picture, size);
        table.Render(false);
    }
    return RenderProbePixels::Of(picture, size, kTRGreen);
}

std::vector<UInt8> FormattingBytes(SStringTableRender& table)
{
    CommonHandleStream out;
    EXPECT_TRUE(table.StreamFormattingTo(out));
    return StreamBytes(out);
}

// A table that uses every kind of format: styles, colours, pens, margins,
// justification, fixed and automatic sizes, a minimum and an outer border.
void DressRenderTable(SStringTableRender& table)
{
    // The carriage return splits one cell into two lines, which brings multi-line measuring into
    // the test.
    FillRenderStrings(table, {{"Sample", "CD3", "CD4"}, {"A1", "12.5", "7"}, {"B2\rtwo lines", "3", "1000.25"}});
    table.SetTableOuterBorderWidth(2);
    table.SetTableOuterBorderColor(kTRBlack);
    table.SetTableBackgroundColor(kTRWhite);
    table.SetTableBorderColor(kTRBlue);
    // The four values run top, left, bottom, right, as the border tests below show for pens.
    STCF_4ValueF margins{{3, 5, 3, 5}};
    table.SetTableTextMargins(margins);
    table.SetTableJustificationVertical(1);
    TextTraitsRecord bold{};
    // The traits in force are fetched first, so the row differs from the table just in style and
    // size.
    table.GetTraitsForCell(0, 0, bold);
    bold.style = 1;
    bold.size = 14;
    table.SetRowTextTraits(0, &bold);
    table.SetCellBackgroundColor(1, 1, &kTRYellow);
    table.SetCellBackgroundColor(2, 2, &kTRRed);
    // A value of -1 leaves a side as it is, so this changes the bottom line alone.
    STCF_4ValueF rule{{-1, -1, 3, -1}};
    table.SetRowBorderPenWidth(0, rule);
    table.SetRowBorderColor(0, SStringTableRender::kSideBottom, &kTRBlack);
    const SInt8 bottom = 2;
    // A null pointer leaves that direction as it is; here just the vertical setting changes.
    table.SetCellJustification(2, 1, nullptr, &bottom);
    // Measuring first gives the columns automatic sizes; column 2 is then fixed at 90, so the
    // table holds both kinds.
    table.PrepareForRendering(nullptr);
    table.SetColWidth(2, 90);
}

}  // namespace

// ---- drawing -----------------------------------------------------------------------------------

TEST(SStringTableRenderTest, ANewTableMeasuresEmptyAndOneCellIsItsTextPlusMarginsAndPens)
{
    SStringTableRender empty;
    // The ones make sure that the zeros below are written by the call and not left over.
    Rect size{1, 1, 1, 1};
    empty.PrepareForRendering(&size);
    EXPECT_EQ(size.top, 0);
    EXPECT_EQ(size.left, 0);
    EXPECT_EQ(size.bottom, 0);
    EXPECT_EQ(size.right, 0);

    QyEnsureGuiApplication();
    SStringTableRender one;
    FillRenderStrings(one, {{"Lymphocytes"}});
    one.PrepareForRendering(&size);
    TextTraitsRecord traits{};
    one.GetTraitsForCell(0, 0, traits);
    SInt32 width = 0, height = 0;
    SString("Lymphocytes").MultiLineDimensions(traits, width, height);
    ASSERT_GT(width, 0);
    // A margin of 2 and a pen of 1 on each side are the defaults, which adds 6 to the text both
    // ways.
    EXPECT_EQ(size.bottom, height + 2 + 2 + 1 + 1);
    EXPECT_EQ(size.right, width + 2 + 2 + 1 + 1);
    // The same strings again measure nothing new; a longer text widens the column.
    one.PrepareForRendering(&size);
    EXPECT_EQ(size.right, width + 6);
    (*one[0])[0]->Assign("Lymphocytes and more");
    one.PrepareForRendering(&size);
    EXPECT_GT(size.right, width + 6);

    // Fixed sizes are taken as they are, the total capped at 32000.
    SStringTableRender wide;
    // Two columns of 20000 would make 40000, more than the 16-bit coordinates of a Rect can hold.
    // The height stays 10, so margins and pens are not added to a fixed size.
    FixedRenderGrid(wide, 1, 2, 20000, 10);
    wide.PrepareForRendering(&size);
    EXPECT_EQ(size.right, 32000);
    EXPECT_EQ(size.bottom, 10);
}

TEST(SStringTableRenderTest, BordersAreDrawnThinnestFirstSoTheThickerCrossesTheCorner)
{
    struct Case {
        const char* what;
        float top, left;
        RGBColor corner;
    } cases[] = {
        {"thick top over thin left", 3, 1, kTRRed},
        {"thick left over thin top", 1, 3, kTRBlue},
    };
    for (const Case& c : cases) {
        SStringTableRender table;
        FixedRenderGrid(table, 1, 1, 40, 30);
        // The bottom and right pens are 0, so the middle of the cell and its far edges stay clear.
        STCF_4ValueF pens{{c.top, c.left, 0, 0}};
        table.SetCellBorderPenWidth(0, 0, pens);
        table.SetCellBorderColor(0, 0, SStringTableRender::kSideTop, &kTRRed);
        table.SetCellBorderColor(0, 0, SStringTableRender::kSideLeft, &kTRBlue);
        const RenderProbePixels shown = RenderTablePixels(table);
        // Both lines cover the corner pixel, so its colour tells which was drawn last. The next
        // two probes sit on one line each and the last on neither.
        EXPECT_TRUE(RenderProbeSame(shown.At(0, 0), c.corner)) << c.what;
        EXPECT_TRUE(RenderProbeSame(shown.At(20, 0), kTRRed)) << c.what;
        EXPECT_TRUE(RenderProbeSame(shown.At(0, 15), kTRBlue)) << c.what;
        EXPECT_TRUE(RenderProbeSame(shown.At(20, 15), kTRGreen)) << c.what;
    }
}

TEST(SStringTableRenderTest, EdgesBetweenCellsAreDrawnOnceByTheCellAboveAndToTheLeft)
{
    SStringTableRender table;
    // Rows cover 0-19 and 20-39, columns 0-29 and 30-59, each line being one pixel wide.
    FixedRenderGrid(table, 2, 2, 30, 20);
    Rect size{};
    const RenderProbePixels shown = RenderTablePixels(table, &size);
    ASSERT_EQ(size.right, 60);
    ASSERT_EQ(size.bottom, 40);
    // Down column 10: the top line, then the upper row's bottom line at 19
    // and no second line at 20 where the lower row begins.
    struct Probe {
        SInt16 h, v;
        bool line;
    } probes[] = {
        {10, 0, true},  {10, 1, false}, {10, 18, false}, {10, 19, true}, {10, 20, false}, {10, 21, false},
        {10, 39, true}, {28, 10, false}, {29, 10, true},  {30, 10, false}, {59, 10, true},  {0, 30, true},
        {45, 30, false}, {45, 19, true},  {45, 20, false},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(RenderProbeSame(shown.At(p.h, p.v), kTRRed), p.line) << p.h << ", " << p.v;
}

TEST(SStringTableRenderTest, AnOuterBorderReplacesTheOutermostCellBordersAndWidensTheTable)
{
    SStringTableRender table;
    FixedRenderGrid(table, 2, 2, 30, 20);
    table.SetTableOuterBorderWidth(2);
    table.SetTableOuterBorderColor(kTRBlack);
    Rect size{};
    const RenderProbePixels shown = RenderTablePixels(table, &size);
    // The border adds its 2 pixels on both sides, hence 4 in each direction.
    EXPECT_EQ(size.right, 60 + 4);
    EXPECT_EQ(size.bottom, 40 + 4);
    // The grid is shifted by 2: column 0 covers 2-31 and row 0 covers 2-21, so their inner lines
    // lie at 31 and 21. The last column ends at 61 and the last row at 41, where the cells' own
    // lines are now left out.
    struct Probe {
        const char* what;
        SInt16 h, v;
        RGBColor expected;
    } probes[] = {
        {"outer top-left", 0, 0, kTRBlack},
        {"outer, second pixel", 1, 1, kTRBlack},
        {"outer bottom", 30, 43, kTRBlack},
        {"outer right", 63, 20, kTRBlack},
        {"first cell's top, no line", 15, 2, kTRGreen},
        {"first cell's left, no line", 2, 10, kTRGreen},
        {"inner line right of column 0", 31, 10, kTRRed},
        {"inner line under row 0", 15, 21, kTRRed},
        {"last column's right, no line", 61, 10, kTRGreen},
        {"last row's bottom, no line", 15, 41, kTRGreen},
    };
    for (const Probe& p : probes) EXPECT_TRUE(RenderProbeSame(shown.At(p.h, p.v), p.expected)) << p.what;
}

TEST(SStringTableRenderTest, CellBackgroundsAndTextAreDrawnInsideTheirCells)
{
    SStringTableRender table;
    FixedRenderGrid(table, 1, 2, 60, 30);
    // Filling after the grid keeps the fixed sizes, so column 1 still covers 60-119.
    FillRenderStrings(table, {{"", "WWW"}});
    table.SetCellBackgroundColor(0, 0, &kTRYellow);
    TextTraitsRecord traits{};
    table.GetTraitsForCell(0, 1, traits);
    traits.color = kTRBlue;
    traits.size = 18;
    table.SetCellTextTraits(0, 1, &traits);
    const RenderProbePixels shown = RenderTablePixels(table);
    EXPECT_TRUE(RenderProbeSame(shown.At(30, 15), kTRYellow));
    // Between the cell's left margin (no pen: column 0 draws the edge) and
    // its right pen and margin.
    bool blueInside = false, blueOutside = false;
    for (SInt16 v = 0; v < shown.height; ++v)
        for (SInt16 h = 0; h < shown.width; ++h) {
            const RGBColor c = shown.At(h, v);
            // The limits are loose because smoothed letter edges blend with the green backdrop.
            // Text may lie from 62, after a margin of 2, up to 116, before a margin of 2 and a pen
            // of 1. The conditional picks which of the two flags is set.
            if (c.blue > 0xC000 && c.green < 0x4000) (h >= 60 + 2 && h < 120 - 3 ? blueInside : blueOutside) = true;
        }
    EXPECT_TRUE(blueInside);
    EXPECT_FALSE(blueOutside);
}

// ---- formats -----------------------------------------------------------------------------------

TEST(SStringTableRenderTest, CellSettersKeepTheirRangesAndLeaveOtherSidesAlone)
{
    SStringTableRender table;
    STCF_4ValueF set{{3, 4, 5, 6}};
    // Setting a cell that does not exist yet grows the formats to reach it: cell 1, 1 makes two
    // rows and two columns.
    table.SetCellBorderPenWidth(1, 1, set);
    EXPECT_EQ(table.GetFormatRows(), 2);
    EXPECT_EQ(table.GetFormatColumns(), 2);
    struct Case {
        STCF_4ValueF pens;
        SInt16 expected[4];
    } cases[] = {
        {{{-1, -1, 2, -1}}, {300, 400, 200, 600}},
        {{{-2, -1, -1, -1}}, {-1, 400, 200, 600}},
        {{{0.5f, -2, -1, -2}}, {50, -1, 200, -1}},
    };
    STableCellFormat f;
    for (Case& c : cases) {
        table.SetCellBorderPenWidth(1, 1, c.pens);
        table.GetFormat(1, 1, f);
        for (int s = 0; s < 4; ++s) EXPECT_EQ(f.borderWidth.value[s], c.expected[s]) << s;
    }

    const SInt8 five = 5, minusSeven = -7, one = 1;
    // Values out of range are pulled to the nearest end of -1 to 2, so 5 becomes 2 and -7 becomes
    // -1.
    table.SetCellJustification(0, 0, &five, &minusSeven);
    table.GetFormat(0, 0, f);
    EXPECT_EQ(f.hJustification, 2);
    EXPECT_EQ(f.vJustification, -1);
    table.SetCellJustification(0, 0, nullptr, &one);
    table.GetFormat(0, 0, f);
    EXPECT_EQ(f.hJustification, 2);
    EXPECT_EQ(f.vJustification, 1);

    // The table's own justification takes 0-2 only; -1 in a cell defers to it.
    short h = 9, v = 9;
    table.SetTableJustificationVertical(-1);
    table.SetTableJustificationHorizontal(2);
    table.GetFormat(1, 0, f);
    table.GetCurrentJustification(f, h, v);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(v, 0);
    table.SetTableJustificationVertical(3);
    table.GetCurrentJustification(f, h, v);
    EXPECT_EQ(v, 0);

    // A negative margin becomes 0, and 1.5 is cut to 1 when turned into pixels.
    STCF_4ValueF margins{{-3, 1.5f, 2, 0}};
    table.SetTableTextMargins(margins);
    Rect m, p;
    table.GetCurrentDrawDimensions(0, 0, f, m, p);
    EXPECT_EQ(m.top, 0);
    EXPECT_EQ(m.left, 1);
    EXPECT_EQ(m.bottom, 2);
}

TEST(SStringTableRenderTest, ColoursAndStylesAreSharedAndUnusedOnesGoWithTheirLastRow)
{
    SStringTableRender table;
    FillRenderStrings(table, {{"a", "b"}, {"c", "d"}, {"e", "f"}});
    table.SetCellBackgroundColor(0, 0, &kTRRed);
    // The same red again reuses the entry already in the list, so two cells count as one colour.
    table.SetCellBackgroundColor(2, 1, &kTRRed);
    EXPECT_EQ(table.GetColorCount(), 1);
    table.SetRowBackgroundColor(1, &kTRBlue);
    table.SetCellBorderColor(2, 0, SStringTableRender::kSideRight, &kTRYellow);
    EXPECT_EQ(table.GetColorCount(), 3);

    // Row 1 alone uses blue: deleting it drops blue and yellow moves up.
    table.DeleteRow(1);
    EXPECT_EQ(table.GetColorCount(), 2);
    EXPECT_EQ(table.GetFormatRows(), 2);
    STableCellFormat f;
    RGBColor c;
    // Old row 2 is now row 1. Its cells must still show yellow and red although their list indexes
    // may have changed.
    table.GetFormat(1, 0, f);
    table.GetCurrentBorderColor(f, SStringTableRender::kSideRight, c);
    EXPECT_TRUE(RenderProbeSame(c, kTRYellow));
    table.GetFormat(1, 1, f);
    table.GetCurrentBackgroundColor(f, c);
    EXPECT_TRUE(RenderProbeSame(c, kTRRed));
    EXPECT_EQ(Str(*table.GetCell(1, 0)), "e");

    // The column variant reaches every string row.
    TextTraitsRecord traits{};
    table.GetTraitsForCell(0, 0, traits);
    traits.size = 24;
    // The strings now have three rows and the formats two, so the column setter has to create the
    // missing format row.
    table.ExpandTo(3);
    table.SetColTextTraits(0, &traits);
    EXPECT_EQ(table.GetStyleCount(), 1);
    for (SInt32 r = 0; r < 3; ++r) {
        TextTraitsRecord got{};
        table.GetTraitsForCell(r, 0, got);
        EXPECT_EQ(got.size, 24) << r;
    }
}

TEST(SStringTableRenderTest, AColourBeyondTheListsByteIndexFirstCollectsThenFallsBackToTheTables)
{
    SStringTableRender table;
    // This makes 16 by 16 cells, one more than the 255 colours a byte index can name when 0 stands
    // for the table's own colour.
    table.ExpandTCTArrays(15, 15);
    auto shade = [](int i) { return RGBColor{UInt16(i * 200), UInt16(7), UInt16(9)}; };
    for (int i = 0; i < 255; ++i) {
        // The steps of 200 keep the shades distinct. They fill cells 0 to 254 and leave 15, 15 as
        // the one cell without a colour.
        const RGBColor c = shade(i);
        table.SetCellBackgroundColor(i / 16, i % 16, &c);
    }
    ASSERT_EQ(table.GetColorCount(), 255);
    const RGBColor extra = shade(300);
    table.SetCellBackgroundColor(15, 15, &extra);
    STableCellFormat f;
    table.GetFormat(15, 15, f);
    // Each of the 255 colours is in use, so collecting frees none and the cell is left with the
    // table's colour. The check below shows that this is not reported as a failure.
    EXPECT_EQ(f.backgroundColor, 0);
    EXPECT_TRUE(TheFailedCheckDouble().reports.empty());

    // Once a cell lets go of its colour there is room again, and the others
    // keep theirs through the renumbering.
    table.SetCellBackgroundColor(0, 0, nullptr);
    table.SetCellBackgroundColor(15, 15, &extra);
    table.GetFormat(15, 15, f);
    // One colour was dropped and one added, so the count is 255 again and the new colour takes the
    // last index.
    EXPECT_EQ(f.backgroundColor, 255);
    EXPECT_EQ(table.GetColorCount(), 255);
    // The first surviving colour, one from the middle and the last one show that the indexes were
    // renumbered together with the list.
    for (int i : {1, 100, 254}) {
        RGBColor c;
        table.GetFormat(i / 16, i % 16, f);
        table.GetCurrentBackgroundColor(f, c);
        EXPECT_TRUE(RenderProbeSame(c, shade(i))) << i;
    }
}

// ---- structure ---------------------------------------------------------------------------------

TEST(SStringTableRenderTest, RowsKeepTheirFormatsAndHeightsWhenColumnsGrowAndRowsMove)
{
    SStringTableRender table;
    FillRenderStrings(table, {{"r0"}, {"r1"}, {"r2"}});
    const RGBColor colours[] = {kTRRed, kTRBlue, kTRYellow};
    for (SInt32 r = 0; r < 3; ++r) {
        table.SetCellBackgroundColor(r, 0, &colours[r]);
        table.SetRowHeight(r, 10 + r);
    }
    // The colour is resolved through the format, so a cell without one of its own gives the
    // table's, here the no-fill colour.
    auto background = [&table](SInt32 r, SInt32 c) {
        STableCellFormat f;
        table.GetFormat(r, c, f);
        RGBColor got;
        table.GetCurrentBackgroundColor(f, got);
        return got;
    };
    auto height = [&table](SInt32 r) {
        LArray* widths = nullptr;
        LArray* heights = nullptr;
        // The call hands back the table's arrays through the two pointers, and the row is then
        // read from the heights.
        table.GetTableDimensions(widths, heights, false);
        return RenderProbeSize(*heights, r);
    };
    // Growing to three columns puts the new formats after each row's own.
    table.ExpandTCTArrays(0, 2);
    for (SInt32 r = 0; r < 3; ++r) {
        EXPECT_TRUE(RenderProbeSame(background(r, 0), colours[r])) << r;
        EXPECT_TRUE(RenderProbeSame(background(r, 2), gColorOfNoFill)) << r;
    }

    // Row 0 ends up at index 2 and the others move up by one; from names the old row now at each
    // place.
    table.MoveRow(0, 2);
    const char* order[] = {"r1", "r2", "r0"};
    const int from[] = {1, 2, 0};
    for (SInt32 r = 0; r < 3; ++r) {
        EXPECT_EQ(Str(*table.GetCell(r, 0)), order[r]);
        EXPECT_TRUE(RenderProbeSame(background(r, 0), colours[from[r]])) << r;
        EXPECT_EQ(height(r), 10 + from[r]) << r;
    }

    table.InsertRow(1);
    EXPECT_EQ(table.GetFormatRows(), 4);
    EXPECT_TRUE(RenderProbeSame(background(1, 0), gColorOfNoFill));
    // The new row at 1 pushes "r2" to row 2, which must arrive with its yellow and its height of
    // 10 + 2.
    EXPECT_TRUE(RenderProbeSame(background(2, 0), colours[2]));
    EXPECT_EQ(height(2), 12);

    // Copying a row is refused with a failed assertion, unlike moving or inserting one, and
    // exactly one report is expected.
    EXPECT_EQ(CodeOf([&] { table.CopyRow(0, 1); }), kAssertionFailedException);
    ASSERT_EQ(TheFailedCheckDouble().reports.size(), 1u);
    EXPECT_EQ(TheFailedCheckDouble().reports[0].expression, "false");

    // Clear keeps the table's defaults and drops everything else.
    const SInt32 before = table.GetSize();
    EXPECT_GT(before, 12);
    table.Clear();
    EXPECT_EQ(table.GetSize(), 0);
    EXPECT_EQ(table.GetFormatRows(), 0);
    EXPECT_EQ(table.GetColorCount(), 0);
}

TEST(SStringTableRenderTest, TheCellUnderAPointIsFoundFromTheTopLeftCorner)
{
    SStringTableRender table;
    // The sevens show that -1 is really written when the table has no cells.
    SInt32 row = 7, col = 7;
    Rect r = table.GetCellRectAt(P(5, 5), row, col);
    EXPECT_EQ(row, -1);
    EXPECT_EQ(col, -1);
    EXPECT_EQ(r.bottom, 0);
    EXPECT_EQ(r.right, 0);

    FixedRenderGrid(table, 3, 2, 30, 20);
    struct Case {
        SInt16 h, v;
        SInt32 row, col;
        Rect rect;
    } cases[] = {
        {1, 1, 0, 0, {0, 0, 20, 30}},
        {30, 20, 0, 0, {0, 0, 20, 30}},    // an edge belongs to the cell before it
        {31, 21, 1, 1, {20, 30, 40, 60}},
        {10, 500, 2, 0, {40, 0, 60, 30}},  // below the last row: the last row
        {500, 0, 2, 1, {40, 30, 60, 60}},  // on the top edge: no row starts before it
    };
    for (const Case& c : cases) {
        r = table.GetCellRectAt(P(c.h, c.v), row, col);
        EXPECT_EQ(row, c.row) << c.h << ", " << c.v;
        EXPECT_EQ(col, c.col) << c.h << ", " << c.v;
        EXPECT_TRUE(r == c.rect) << c.h << ", " << c.v;
    }
}

// ---- the formatting stream ---------------------------------------------------------------------

TEST(SStringTableRenderTest, AFormattingStreamRoundTripRendersTheSamePixels)
{
    QyEnsureGuiApplication();
    SStringTableRender original;
    DressRenderTable(original);
    Rect size{};
    const RenderProbePixels before = RenderTablePixels(original, &size);
    const std::vector<UInt8> bytes = FormattingBytes(original);

    SStringTableRender copy;
    // The strings are copied on their own, since the stream carries the formatting and not the
    // texts.
    copy.CopyArray(original);
    CommonHandleStream in;
    in.WriteBlock(bytes.data(), SInt32(bytes.size()));
    // Writing leaves the marker at the end, so it goes back to the start before reading.
    in.SetMarker(0, streamFrom_Start);
    EXPECT_TRUE(copy.StreamFormattingFrom(in));
    // Writing the copy out again must give the same bytes, which also catches differences that no
    // pixel would show.
    EXPECT_EQ(FormattingBytes(copy), bytes);
    Rect copySize{};
    const RenderProbePixels after = RenderTablePixels(copy, &copySize);
    // Equal sizes are required first, because the pixels are compared index by index.
    ASSERT_TRUE(copySize == size);
    ASSERT_EQ(after.pixels.size(), before.pixels.size());
    size_t differing = 0;
    for (size_t i = 0; i < before.pixels.size(); ++i)
        if (!RenderProbeSame(before.pixels[i], after.pixels[i])) ++differing;
    EXPECT_EQ(differing, 0u);

    Pic picture("table");
    {
        StPicOpen open(&picture, copySize);
        copy.Render(false);
    }
    // The path is taken from the running program through Linux's /proc, so the image lands beside
    // the test binary whatever the working directory.
    const auto shots = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "screenshots";
    std::filesystem::create_directories(shots);
    FSSpec spec{};
    FSPathMakeFSSpec((shots / "string-table-render.png").string(), &spec);
    EXPECT_TRUE(SavePictToFile(spec, &picture, 'ogle', 'PNGf'));
}

TEST(SStringTableRenderTest, DamagedFormattingStreamsAreRefusedAsBadData)
{
    SStringTableRender source;
    DressRenderTable(source);
    const std::vector<UInt8> good = FormattingBytes(source);
    // The fixed fields take 342 bytes; rows and columns sit at 334 and 338,
    // the cell formats' byte count at 342.
    constexpr size_t kRowsAt = 334, kFormatsAt = 342;
    // Numbers are stored high byte first, so the first byte written is v shifted down by 24.
    auto put32 = [](std::vector<UInt8>& b, size_t at, UInt32 v) {
        for (int k = 0; k < 4; ++k) b[at + size_t(k)] = UInt8(v >> (24 - 8 * k));
    };
    struct Case {
        const char* what;
        std::function<void(std::vector<UInt8>&)> damage;
    } cases[] = {
        {"empty", [](std::vector<UInt8>& b) { b.clear(); }},
        {"cut in the fixed fields", [](std::vector<UInt8>& b) { b.resize(200); }},
        {"cut before the formats", [](std::vector<UInt8>& b) { b.resize(kFormatsAt); }},
        {"cut inside the formats", [](std::vector<UInt8>& b) { b.resize(kFormatsAt + 40); }},
        {"last byte missing", [](std::vector<UInt8>& b) { b.pop_back(); }},
        {"format count beyond the data", [&](std::vector<UInt8>& b) { put32(b, kFormatsAt, 0x7FFFFFF0); }},
        {"format count not whole records", [&](std::vector<UInt8>& b) { put32(b, kFormatsAt, 9 * 32 - 1); }},
        {"negative format count", [&](std::vector<UInt8>& b) { put32(b, kFormatsAt, UInt32(-5)); }},
        {"rows not matching the formats", [&](std::vector<UInt8>& b) { put32(b, kRowsAt, 4); }},
        {"negative rows", [&](std::vector<UInt8>& b) { put32(b, kRowsAt, UInt32(-3)); }},
        {"columns not matching the widths",
         [&](std::vector<UInt8>& b) {
             // One row by nine columns still matches the nine formats, so the cell count alone
             // would let it pass; the three stored widths must give it away.
             put32(b, kRowsAt, 1);
             put32(b, kRowsAt + 4, 9);
         }},
    };
    for (const Case& c : cases) {
        std::vector<UInt8> bytes = good;
        c.damage(bytes);
        SStringTableRender table;
        // The table starts with two rows and two columns of formats, so the zeros below show that
        // a refused stream leaves it emptied and not half read.
        table.ExpandTCTArrays(1, 1);
        CommonHandleStream in;
        // An emptied vector may have no data pointer, so nothing is written and the stream stays
        // empty.
        if (!bytes.empty()) in.WriteBlock(bytes.data(), SInt32(bytes.size()));
        in.SetMarker(0, streamFrom_Start);
        EXPECT_EQ(CodeOf([&] { table.StreamFormattingFrom(in); }), err_BadStreamData) << c.what;
        EXPECT_EQ(table.GetFormatRows(), 0) << c.what;
        EXPECT_EQ(table.GetFormatColumns(), 0) << c.what;
        Rect size{};
        // The table must still be usable after the refusal, and it measures as empty.
        table.PrepareForRendering(&size);
        EXPECT_EQ(size.right, 0) << c.what;
    }

    // An index past its list reads as the table's own colour.
    std::vector<UInt8> bytes = good;
    // The 4 bytes skipped are the byte count; the background index is the first byte of the first
    // record. The colour list is far shorter than 200.
    bytes[kFormatsAt + 4] = 200;   // the first cell's background index
    SStringTableRender table;
    CommonHandleStream in;
    in.WriteBlock(bytes.data(), SInt32(bytes.size()));
    in.SetMarker(0, streamFrom_Start);
    // Unlike the damage above, this stream is accepted, and the one index falls back to 0.
    ASSERT_TRUE(table.StreamFormattingFrom(in));
    STableCellFormat f;
    table.GetFormat(0, 0, f);
    EXPECT_EQ(f.backgroundColor, 0);
}
