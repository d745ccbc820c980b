// The table grid and its title bar: conditional formats, labels, column
// selection, copies, widths, printing rectangles; breaking column labels,
// sorting and fitting columns from the titles.
#include "Source/UI/Tables/FTableView.h"

#include "Platform/PowerPlant/LWindow.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "Source/UI/Tables/FTableViewTitles.h"
#include "Source/UI/Tables/FTableViewer.h"
#include "SClass/Utilities/Pic.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Tests/Source/Utilities/PicTestSupport.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

FTableColumnFormatSpecification GridFormat(UInt8 comparator, float first, float second, bool tScore, SInt16 style)
{
    FTableColumnFormatSpecification format;
    format.comparator = comparator;
    format.firstValue = first;
    format.secondValue = second;
    format.useTScore = tScore ? 1 : 0;
    format.style = style;
    // Each format made here has the same two colours, so tests tell formats apart by their style.
    format.textColor = {65535, 0, 0};
    format.cellColor = {0, 0, 65535};
    return format;
}

// A grid alone, 3 rows by 4 columns, columns 60 wide.
class GridAloneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The frame is smaller than the table on purpose: four columns of 60 need 240 across and
        // three rows of 16 need 48 down, so the rectangle tests have cells outside it.
        SPaneInfo pane;
        pane.width = 200;
        pane.height = 40;
        SViewInfo view;
        view.imageSize = {200, 40};
        fGrid = std::make_unique<FTableView>(pane, view);
        // Geometry, selector and storage go in before the rows and columns, because the table
        // passes each insertion on to them; installed later, they would not know the 3 by 4 cells.
        fGrid->SetTableGeometry(new LTableMultiGeometry(fGrid.get(), 60, 16));
        fGrid->SetTableSelector(new LTableMultiSelector(fGrid.get()));
        fGrid->SetTableStorage(new LTableArrayStorage(fGrid.get(), sizeof(FTableViewCellData)));
        fGrid->InsertRows(3, 0);
        fGrid->InsertCols(4, 0);
    }
    // Formats for column 2 (defined column 0); column 3 hidden.
    void Formats(std::vector<FTableColumnFormatSpecification> given)
    {
        TSArray<FTableColumnFormatSet> formats;
        FTableColumnFormatSet set;
        // A set has four slots and is tried from the first. Slots not given get a default
        // specification, and formats past the fourth are dropped.
        for (size_t i = 0; i < 4; ++i) set.spec[i] = i < given.size() ? given[i] : FTableColumnFormatSpecification();
        // One set against two hidden flags: grid column 4 is left with neither, which is how the
        // tests get a column without formats.
        formats[0] = set;
        TSArray<bool> hidden;
        hidden[0] = false;
        hidden[1] = true;
        fGrid->SetColumnFormats(formats, hidden);
    }
    SInt16 StyleOf(float value, float tScore, SInt32 column = 2, UInt8 numeric = 1)
    {
        FTableViewCellData cell;
        cell.numeric = numeric;
        cell.value = value;
        cell.tScore = tScore;
        // Starts at -1, a style no test expects, so a call that left the style unset would not
        // pass as normal. The colour pointers may be null when just the style is wanted.
        SInt16 style = -1;
        bool hidden = false;
        fGrid->GetCellFormat(cell, column, style, hidden, nullptr, nullptr);
        return style;
    }
    std::unique_ptr<FTableView> fGrid;
};

TEST_F(GridAloneTest, ComparatorsJudgeValueOrTScore)
{
    struct Case {
        UInt8 comparator;
        float first, second;
        bool tScore;
        float x;
        bool matches;
    };
    // Between includes both ends, so -1 and 1 match and 1.01 does not; not between is its exact
    // opposite, so 1 fails and -1.5 matches. None and an unknown comparator such as 9 match
    // nothing, even where the value equals the stored 0.
    const Case cases[] = {
        {kTableFormatEqual, 2, 0, false, 2, true},
        {kTableFormatEqual, 2, 0, false, 2.5f, false},
        {kTableFormatNotEqual, 2, 0, false, 2.5f, true},
        {kTableFormatGreater, 2, 0, false, 2, false},
        {kTableFormatGreaterOrEqual, 2, 0, false, 2, true},
        {kTableFormatLess, 2, 0, false, 1.9f, true},
        {kTableFormatLessOrEqual, 2, 0, false, 2.1f, false},
        {kTableFormatBetween, -1, 1, true, -1, true},
        {kTableFormatBetween, -1, 1, true, 1, true},
        {kTableFormatBetween, -1, 1, true, 1.01f, false},
        {kTableFormatNotBetween, -1, 1, true, 1, false},
        {kTableFormatNotBetween, -1, 1, true, -1.5f, true},
        {kTableFormatNone, 0, 0, false, 0, false},
        {9, 0, 0, false, 0, false},
    };
    for (const Case& c : cases) {
        // The trace number names the case: comparator times 100 plus x times 10.
        SCOPED_TRACE(int(c.comparator) * 100 + int(c.x * 10));
        Formats({GridFormat(c.comparator, c.first, c.second, c.tScore, bold)});
        // The other of value and T-score is set so that it never decides.
        const float other = 1000;
        // For between -1 and 1 on the T-score, x = 1 is passed with the value 1000: judged by the
        // value it would fall outside, so the expected match shows which of the two was read.
        EXPECT_EQ(StyleOf(c.tScore ? other : c.x, c.tScore ? c.x : other), c.matches ? bold : normal);
    }
}

TEST_F(GridAloneTest, TheFirstMatchingFormatWinsAndGivesItsColours)
{
    // 10 passes both the second and the third test and gets the second's bold. 3 fails "greater
    // than 5" and falls through to the third, and 0.5 matches none of them.
    Formats({GridFormat(kTableFormatLess, 0, 0, false, italic), GridFormat(kTableFormatGreater, 5, 0, false, bold),
             GridFormat(kTableFormatGreater, 1, 0, false, italic | bold)});
    EXPECT_EQ(StyleOf(10, 0), bold);
    EXPECT_EQ(StyleOf(3, 0), italic | bold);
    EXPECT_EQ(StyleOf(0.5f, 0), normal);
    FTableViewCellData cell;
    cell.numeric = 1;
    cell.value = 10;
    SInt16 style = 0;
    // Starts as the opposite of the expected answer, to show that the call writes it.
    bool hidden = true;
    RGBColor text = {}, fill = {};
    fGrid->GetCellFormat(cell, 2, style, hidden, &text, &fill);
    EXPECT_FALSE(hidden);
    EXPECT_EQ(text, (RGBColor{65535, 0, 0}));
    EXPECT_EQ(fill, (RGBColor{0, 0, 65535}));
}

TEST_F(GridAloneTest, LabelsHiddenAndNonNumericCellsAreNeverFormatted)
{
    // The test "at least 0" would match the value 1 used below, so a normal style means the cell
    // was never judged.
    Formats({GridFormat(kTableFormatGreaterOrEqual, 0, 0, false, bold)});
    EXPECT_EQ(StyleOf(1, 0, 1), normal);        // the row labels
    EXPECT_EQ(StyleOf(1, 0, 2, 0), normal);     // not numeric
    EXPECT_EQ(StyleOf(1, 0, 4), normal);        // a column without formats
    FTableViewCellData cell;
    cell.numeric = 1;
    SInt16 style = 0;
    bool hidden = false;
    fGrid->GetCellFormat(cell, 3, style, hidden, nullptr, nullptr);
    EXPECT_TRUE(hidden);
    EXPECT_TRUE(fGrid->IsHidden(3));
    EXPECT_FALSE(fGrid->IsHidden(1));
    // A column number beyond the table is answered with false, not treated as an error.
    EXPECT_FALSE(fGrid->IsHidden(9));
}

TEST_F(GridAloneTest, LabelsAreTabSeparatedFields)
{
    // The last step sets label 2 again: it replaces that field alone and leaves its neighbours A
    // and C.
    const std::vector<std::pair<SInt32, const char*>> steps = {{1, "A"}, {2, "B"}, {3, "C"}, {2, "Second"}};
    for (auto [n, text] : steps) fGrid->SetColumnLabel(n, SString(text));
    std::vector<std::string> labels;
    for (SInt32 n = 1; n <= fGrid->NColumns(); ++n) {
        SString out;
        fGrid->GetColumnLabel(n, out);
        labels.push_back(Str(out));
    }
    // Each label is followed by one tab: a fourth, empty field.
    EXPECT_EQ(labels, (std::vector<std::string>{"A", "Second", "C", ""}));
    fGrid->InitializeColumns(nullptr);
    SString text("x\ty\t\tz");
    fGrid->InitializeColumns(&text);
    // Two tabs in a row do not add a column here: the text counts as three.
    EXPECT_EQ(fGrid->NColumns(), 3);
}

TEST_F(GridAloneTest, WidthsAndCellRectangles)
{
    fGrid->SetColWidth(100, 2, 2);
    struct Case {
        SInt32 first, last, width;
    };
    // With column 2 widened the widths are 60, 100, 60 and 60. Ends outside the table are cut to
    // it: 0-2 gives 60 + 100 and 3-99 gives 60 + 60. A reversed range, 4-1, gives the width of one
    // column, not zero.
    for (const Case& c : {Case{1, 4, 280}, Case{2, 2, 100}, Case{0, 2, 160}, Case{3, 99, 120}, Case{4, 1, 60}})
        EXPECT_EQ(fGrid->CumulativeWidth(c.first, c.last), c.width) << c.first << "-" << c.last;

    Rect r;
    EXPECT_TRUE(fGrid->GetLocalCellRect({2, 2}, r));
    // A Rect is top, left, bottom, right: row 2 spans 16 to 32 and the widened column 2 spans 60
    // to 160.
    EXPECT_EQ(r, (Rect{16, 60, 32, 160}));
    // Row 3 lies below the 40-pixel frame: only printing gets it.
    EXPECT_FALSE(fGrid->GetLocalCellRect({3, 4}, r));
    // The cell starts at 220, past the right edge of the 200-wide frame. A refused call clears the
    // rectangle, so the one from the call before cannot be used by mistake.
    EXPECT_EQ(r, (Rect{0, 0, 0, 0}));
    fGrid->SetPrinting(true);
    EXPECT_TRUE(fGrid->GetLocalCellRect({3, 4}, r));
    EXPECT_EQ(r, (Rect{32, 220, 48, 280}));
    // Printing lifts the limit of the frame, not that of the table: row 4 does not exist.
    EXPECT_FALSE(fGrid->GetLocalCellRect({4, 1}, r));
}

TEST_F(GridAloneTest, ColumnSelectionReplacesOrExtends)
{
    fGrid->SelectColumn(2, 0);
    EXPECT_TRUE(fGrid->CellIsSelected({3, 2}));
    // A column's selection covers all three rows, so it is not a single cell.
    EXPECT_FALSE(fGrid->SingleCellSelected());
    fGrid->SelectColumn(4, 0x0200);   // shift: added
    EXPECT_TRUE(fGrid->CellIsSelected({1, 2}));
    EXPECT_TRUE(fGrid->CellIsSelected({1, 4}));
    fGrid->SelectColumn(3, 0x0100);   // command: added
    EXPECT_TRUE(fGrid->CellIsSelected({1, 3}));
    fGrid->SelectColumn(1, 0);        // plain: replaces
    EXPECT_FALSE(fGrid->CellIsSelected({1, 2}));
    EXPECT_TRUE(fGrid->CellIsSelected({2, 1}));
    // Columns 0 and 5 lie outside 1 to 4. Such a call returns without clearing, although a plain
    // click would otherwise replace the selection.
    fGrid->SelectColumn(0, 0);
    fGrid->SelectColumn(5, 0);
    EXPECT_TRUE(fGrid->CellIsSelected({2, 1}));

    fGrid->UnselectAllCells();
    EXPECT_FALSE(fGrid->AnySelectedCells());
    fGrid->SelectCell({2, 3});
    EXPECT_TRUE(fGrid->AnySelectedCells());
    EXPECT_TRUE(fGrid->SingleCellSelected());
}

// The steps a picture records while the grid draws.
std::string GridListing(const std::function<void()>& draw)
{
    pictest::World world(200, 100);
    Pic pic("grid");
    Rect frame{0, 0, 100, 200};
    {
        // The inner block ends the recording before the picture is rendered as text.
        StPicOpen open(&pic, frame);
        draw();
    }
    SString listing;
    pic.RenderAsText(frame, listing);
    return Str(listing);
}

size_t GridCount(const std::string& text, const std::string& what)
{
    size_t n = 0;
    // The search goes on one character after each hit, so overlapping hits count too.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST_F(GridAloneTest, BordersFollowTheirFlags)
{
    struct Case {
        bool horizontal, vertical;
        size_t lines;
    };
    // Each flag accounts for two LineTo steps, independently of the other: both give 4, neither
    // gives 0.
    for (const Case& c : {Case{true, true, 4}, Case{true, false, 2}, Case{false, true, 2}, Case{false, false, 0}}) {
        fGrid->SetBorders(c.horizontal, c.vertical);
        const std::string listing = GridListing([&] { fGrid->DrawCellBorders({1, 1}, Rect{10, 20, 26, 80}); });
        EXPECT_EQ(GridCount(listing, "LineTo"), c.lines) << c.horizontal << c.vertical << "\n" << listing;
    }
}

// ---- with a viewer's text -------------------------------------------------------------------------

class GridInWindowTest : public AppWindowsTest {
protected:
    void SetUp() override
    {
        AppWindowsTest::SetUp();
        // The manager is a global, so the one found is kept and put back in TearDown; otherwise
        // later tests would meet a deleted object.
        fSavedManager = gTaskManager;
        gTaskManager = new TaskManager;
        TheClipboardDouble().Reset();
    }
    void TearDown() override
    {
        // The viewer goes first, while the test's task manager is still in place, and the base
        // class comes last, undoing SetUp in reverse. Deleting a null viewer is harmless if a test
        // never called Table.
        delete fViewer;
        delete gTaskManager;
        gTaskManager = fSavedManager;
        AppWindowsTest::TearDown();
    }
    // Call this once per test: TearDown deletes the viewer held in fViewer, and a second call
    // would overwrite that pointer. The handle has exactly the text's length, with no closing
    // zero.
    FTableView* Table(const std::string& text)
    {
        Handle h = NewHandle(static_cast<Size>(text.size()));
        std::memcpy(*h, text.data(), text.size());
        SString name("Grid");
        fViewer = new FTableViewer(h, name, nullptr);
        return fViewer->GetTableView();
    }
    // Needs a viewer, so Table must run first. The result is null when no pane of that type is
    // found, which is why most tests assert on it.
    FTableViewTitles* Titles() { return dynamic_cast<FTableViewTitles*>(fViewer->GetWindow()->FindPaneByID('TITL')); }
    static std::string Clipboard()
    {
        auto it = TheClipboardDouble().flavors.find('TEXT');
        // The marker sets "nothing was put there" apart from an empty text that was copied.
        return it == TheClipboardDouble().flavors.end() ? "<empty>" : it->second;
    }

    FTableViewer* fViewer = nullptr;
    TaskManager* fSavedManager = nullptr;
};

TEST_F(GridInWindowTest, CopiesTheSelectionByRowsAndNeighbours)
{
    FTableView* grid = Table("Sample\tA\tB\tC\rS1\ta1\tb1\tc1\rS2\t2\tb2\tc2\r");
    struct Case {
        std::vector<STableCell> cells;
        const char* copied;
    };
    // Cells are numbered from the first data line, titles not counted, so row 2, column 2 is the
    // "2" of S2. Neighbours in a row are joined by a tab; a gap, as between columns 2 and 4, gives
    // a carriage return like a new row. An empty selection leaves the clipboard alone.
    const Case cases[] = {
        {{{2, 2}, {2, 4}}, "2\rc2\r"},
        {{{2, 2}, {2, 3}}, "2\tb2\r"},
        {{{1, 4}, {2, 1}}, "c1\rS2\r"},
        {{}, "<empty>"},
    };
    for (const Case& c : cases) {
        TheClipboardDouble().Reset();
        grid->UnselectAllCells();
        for (const STableCell& cell : c.cells) grid->SelectCell(cell);
        grid->CopySelection();
        EXPECT_EQ(Clipboard(), c.copied);
    }
}

TEST_F(GridInWindowTest, ContentWidthsFollowTheTextAndSkipHiddenColumns)
{
    FTableView* grid = Table("Sample\tShort\tLonger\rS1\t1\ta much longer text\r");
    const SInt32 shortWidth = grid->MaxColumnContentWidth(2);
    const SInt32 longWidth = grid->MaxColumnContentWidth(3);
    EXPECT_GT(shortWidth, 8);
    EXPECT_GT(longWidth, shortWidth + 40);

    // Fitting every column: never narrower than the heading.
    FTableViewTitles* titles = Titles();
    ASSERT_NE(titles, nullptr);
    // The content widths were measured before this call, so the expected column widths come from
    // the text and not from the fitted columns.
    titles->ResizeColumn(-1);
    EXPECT_EQ(grid->GetColWidth(3), std::max(longWidth, titles->GetLongestColumnHead(3)));
    EXPECT_EQ(grid->GetColWidth(2), std::max(shortWidth, titles->GetLongestColumnHead(2)));
}

TEST_F(GridInWindowTest, DoubleClickingAHeadingSortsAndAgainRestores)
{
    Table("Sample\tCount\rS1\t5\rS2\t9\rS3\t1\r");
    FTableViewTitles* titles = Titles();
    ASSERT_NE(titles, nullptr);
    auto samples = [this] {
        std::string order;
        for (UInt32 r = 1; r <= 3; ++r) {
            SString s;
            fViewer->GetCellString({r, 1}, s);
            order += Str(s);
        }
        return order;
    };
    struct Step {
        SInt32 column;
        UInt32 modifiers;
        bool doubleClick;
        const char* order;
        SInt32 sortIndex;
    };
    // The steps build on each other, so their order matters. Counts 5, 9 and 1 sort upwards to S3,
    // S1, S2; the second double click sets the index back to 0, and the third sorts downwards from
    // there. The single click leaves both order and index as they were.
    const Step steps[] = {
        {2, 0, true, "S3S1S2", 2},
        {2, 0, true, "S1S2S3", 0},         // the sorted column again: source order
        {2, 0x0800, true, "S2S1S3", 2},    // option: descending
        {1, 0, false, "S2S1S3", 2},        // a single click selects
    };
    for (const Step& s : steps) {
        titles->ClickInColumnHead(s.column, s.doubleClick, s.modifiers);
        EXPECT_EQ(samples(), s.order);
        EXPECT_EQ(fViewer->GetSortIndex(), s.sortIndex);
    }
    // Looks at what the last step left behind: the single click selected column 1 down to its
    // third row.
    EXPECT_TRUE(fViewer->GetTableView()->CellIsSelected({3, 1}));
}

TEST_F(GridInWindowTest, TheTitlesScrollWithTheGrid)
{
    std::string text = "Sample";
    // Thirty-one columns make the grid wide enough to scroll 80 pixels sideways.
    for (int c = 0; c < 30; ++c) text += "\tC" + std::to_string(c);
    text += "\rS1";
    for (int c = 0; c < 30; ++c) text += "\t" + std::to_string(c);
    FTableView* grid = Table(text + "\r");
    grid->ScrollPinnedImageBy(80, 30, false);
    SPoint32 gridScroll, titleScroll;
    grid->GetScrollPosition(gridScroll);
    Titles()->GetScrollPosition(titleScroll);
    EXPECT_EQ(gridScroll.h, 80);
    EXPECT_EQ(titleScroll.h, 80);
    // The scroll had a vertical part of 30 as well; the titles follow sideways but must stay put
    // vertically, or the headings would leave their bar.
    EXPECT_EQ(titleScroll.v, 0);
}

TEST_F(GridInWindowTest, TheBarWaitsForTheFirstFill)
{
    // The comparison table's bar is active from the start; one made by the
    // table editor only once its grid has columns.
    Table("Sample\tCount\rS1\t5\r");
    EXPECT_TRUE(Titles()->fActive);
    EXPECT_EQ(Titles()->fEditor, nullptr);
}

// ---- titles ----------------------------------------------------------------------------------

TEST(TableTitlesTest, LabelsBreakIntoFourLines)
{
    struct Case {
        const char* label;
        const char* ancestry;
        const char* subset;
        const char* valueType;
        const char* forText;
    };
    // The first piece is split at its last slash, so "All/Live/CD3" gives "All/Live" and "CD3";
    // without a slash it is all subset. A doubled comma stands for a literal one in any piece.
    // After the second separating comma the rest stays whole, commas included, as in "rest,more".
    const Case cases[] = {
        {"Lymphocytes/CD4,Median,FL1-H", "Lymphocytes", "CD4", "Median", "FL1-H"},
        {"All/Live/CD3,Freq. of Parent", "All/Live", "CD3", "Freq. of Parent", ""},
        {"Sample", "", "Sample", "", ""},
        {"A,,B/C,Mean,,x,rest,more", "A,B", "C", "Mean,x", "rest,more"},
        {"", "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FTableTitleLines lines;
        FTableViewTitles::BreakLabel(SString(c.label), lines);
        EXPECT_EQ(Str(lines.ancestry), c.ancestry);
        EXPECT_EQ(Str(lines.subset), c.subset);
        EXPECT_EQ(Str(lines.valueType), c.valueType);
        EXPECT_EQ(Str(lines.forText), c.forText);
    }
}

TEST_F(GridInWindowTest, FrequencyIsShortenedOnlyWhenItDoesNotFit)
{
    Table("Sample\tCount\rS1\t5\r");
    FTableViewTitles* titles = Titles();
    // TextWidth measures in the current font and size, so these are set first to make the measured
    // width and the one inside SmartAbbreviate agree.
    sPicGraph.TextFont(0);
    sPicGraph.TextSize(10);
    const SInt32 full = SString("Frequency").TextWidth();
    // The limit is exact: a width equal to the text's own still fits, and one pixel less brings
    // the short form. Taking the width from a measurement keeps the test independent of the font's
    // real sizes.
    EXPECT_EQ(Str(titles->SmartAbbreviate(SString("Frequency"), full)), "Frequency");
    EXPECT_EQ(Str(titles->SmartAbbreviate(SString("Frequency"), full - 1)), "Freq.");
    // A word with no short form comes back whole however narrow the column is, so callers cannot
    // count on the result fitting.
    EXPECT_EQ(Str(titles->SmartAbbreviate(SString("Median"), 1)), "Median");
}

}  // namespace
