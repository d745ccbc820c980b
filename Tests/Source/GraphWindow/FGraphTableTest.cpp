// The results table of platform graph windows: its text copies (whole
// table and selection), column widths that follow the frame, legend
// swatches in the rows' colours (picture left as
// <build>/screenshots/graph-table-*.png), and a double click asking the
// window to edit the row. One table is filled from a real file.
#include "Source/UI/GraphWindow/FGraphTable.h"

#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/URegistrar.h"
#include "Platform/PowerPlant/UReanimator.h"
#include "Platform/Toolbox/Files.h"
#include "SClass/Utilities/Pic.h"
#include "Source/UI/GraphWindow/GParentGraphWindow.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Tests/Source/GraphWindow/GraphPaneTestSupport.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/RenderedPicture.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

// The length comes from the string itself, not from a terminating zero, so the comparison covers
// exactly the bytes the table wrote, tabs and returns included.
std::string TableText(const SString& s) { return std::string(s.Data(), size_t(s.Length())); }

// A graph window of no node that records the rows it is asked to edit.
class RowEditWindow : public GParentGraphWindow {
public:
    // The same four characters are passed to MakeTable as the window class, and the layout text
    // finds the class through them. They must match the ID registered in SetUp, or no
    // RowEditWindow is built.
    enum { class_ID = 'TRwE' };
    explicit RowEditWindow(LStream* stream) : GParentGraphWindow(stream) {}
    FGraphNode* GetGraphNode() override { return nullptr; }
    GGraphPane* GetGraphPane() override { return nullptr; }
    void SetAxesPopups() override {}
    void NextSample(bool, void*) override {}
    // Records instead of opening an editor, so a test sees both which row was asked for and how
    // often.
    void EditRow(short row) override { edited.push_back(row); }
    std::vector<short> edited;
};

class FGraphTableTest : public AppWindowsTest {
protected:
    // The class has to be registered before a layout naming 'TRwE' is built, so this happens here
    // for all tests, once the base fixture has set up its own part.
    void SetUp() override
    {
        AppWindowsTest::SetUp();
        TRegistrar<RowEditWindow>::Register(RowEditWindow::class_ID);
    }
    // Each pass deletes the front window and reads the list afresh, so the loop relies on a
    // deleted window leaving the list. The windows go before the base fixture is torn down.
    void TearDown() override
    {
        while (!LWindow::WindowList().empty()) delete LWindow::WindowList().front();
        AppWindowsTest::TearDown();
    }
    // A shown window holding one table 'Tabl' of rows x cols in a frame of that width.
    FGraphTable* MakeTable(UInt32 rows, UInt32 cols, SInt16 width = 300, const char* windowClass = "wind")
    {
        // The layout is text: the third number of the frame is its width, and each column starts
        // 60 wide. The result is null when no window was built, when 'Tabl' is not found or when
        // the pane is not an FGraphTable. A second call overwrites mWindow, so a test that needs
        // the earlier window must keep its own pointer.
        const std::string layout = std::string("PPob 1\n'") + windowClass +
                                   "' title=\"Table\" bounds=100,60,520,400 {\n"
                                   "    'GrfT' id='Tabl' frame=10,10," +
                                   std::to_string(width) + ",200 rows=" + std::to_string(rows) +
                                   " cols=" + std::to_string(cols) + " colwidth=60\n}\n";
        mWindow = BuildShownWindow(layout);
        return mWindow != nullptr ? dynamic_cast<FGraphTable*>(mWindow->FindPaneByID('Tabl')) : nullptr;
    }
    // Writes the texts row by row from cell (1, 1), since rows and columns count from 1. Only the
    // cells named in the lists are touched; a shorter list leaves the rest of the table as it was.
    static void Fill(FGraphTable& table, std::initializer_list<std::initializer_list<const char*>> rows)
    {
        UInt32 r = 1;
        for (const auto& row : rows) {
            UInt32 c = 1;
            for (const char* text : row) table.SetCell({r, c++}, text);
            ++r;
        }
    }
    LWindow* mWindow = nullptr;
};

// The copied form is one line for each row, cells parted by tabs and each line ended by a return.
// The header, when there is one, is a line of its own before the rows.
TEST_F(FGraphTableTest, TextCopiesOfTheTableAndOfTheSelection)
{
    FGraphTable* table = MakeTable(2, 2);
    ASSERT_NE(table, nullptr) << "'GrfT' is not a registered class";
    Fill(*table, {{"a", "b"}, {"c", "d"}});
    struct Case {
        const char* what;
        std::vector<STableCell> selected;
        const char* header;
        const char* expected;
    };
    // An empty selection means the whole table. With a selection the header is dropped and
    // unselected cells leave no tab behind: cells (1,1) and (2,2) give "a" and "d" on separate
    // lines, not "a\t" and "\td". A header of two spaces counts as none.
    const Case cases[] = {
        {"whole, with header", {}, "Stats", "Stats\ra\tb\rc\td\r"},
        {"whole, blank header", {}, "  ", "a\tb\rc\td\r"},
        {"diagonal selection", {{1, 1}, {2, 2}}, "Stats", "a\rd\r"},
        {"cells side by side", {{1, 1}, {1, 2}}, "Stats", "a\tb\r"},
        {"a column", {{1, 2}, {2, 2}}, "", "b\rd\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one table, so the cells of the previous case must be let go first.
        // Otherwise the diagonal would still be selected in the case after it.
        table->UnselectAllCells();
        for (const STableCell& cell : c.selected) table->SelectCell(cell, true);
        // The target starts with other text so that the comparison also proves that CopyTable
        // replaces the string and does not append to it.
        SString text("junk");
        table->CopyTable(SString(c.header), text);
        EXPECT_EQ(TableText(text), c.expected);
    }
    // An empty table copies nothing, not even its header.
    FGraphTable* empty = MakeTable(0, 3);
    SString text("junk");
    empty->CopyTable(SString("Stats"), text);
    EXPECT_EQ(TableText(text), "");
}

TEST_F(FGraphTableTest, CellsKeepTextUpToItsEndAndNumbersInTheirForms)
{
    FGraphTable* table = MakeTable(3, 3);
    ASSERT_NE(table, nullptr);
    // With a text the last argument is a length: 3 keeps "abc" of "abcdef", although the text goes
    // on.
    table->SetCell({1, 1}, "abcdef", 3);
    table->SetCell({1, 2}, 12345L);
    // With a fraction the last argument counts significant digits, not decimals: 3 turns 3.14159
    // into "3.14", where three decimals would give "3.142".
    table->SetCell({1, 3}, 3.14159f, 3);
    table->SetCell({2, 1}, std::string(300, 'x').c_str());
    table->SetCell({9, 9}, "outside");   // ignored
    SString text;
    table->GetCell({1, 1}, text);
    EXPECT_EQ(TableText(text), "abc");
    table->GetCell({1, 2}, text);
    EXPECT_EQ(TableText(text), "12345");
    table->GetCell({1, 3}, text);
    EXPECT_EQ(TableText(text), "3.14");
    table->GetCell({2, 1}, text);
    EXPECT_EQ(text.Length(), 255) << "reading gives at most 255 bytes";
    // ClearRow and ClearCol leave the last column and row as they are.
    Fill(*table, {{"a", "b", "c"}, {"d", "e", "f"}, {"g", "h", "i"}});
    // ClearRow(1) empties a and b but not c, which is in the last column. ClearCol(3) then empties
    // c and f but not i, which is in the last row. Together they leave a blank first row, d and e
    // in the second and all of the third.
    table->ClearRow(1);
    table->ClearCol(3);
    table->ClearRow(7);   // outside: nothing
    SString all;
    table->CopyTable(SString(), all);
    EXPECT_EQ(TableText(all), "\t\t\rd\te\t\rg\th\ti\r");
}

TEST_F(FGraphTableTest, RemovingRowsAndColumnsKeepsTheOtherCellsInPlace)
{
    struct Case {
        const char* what;
        bool rows;
        UInt32 howMany, from;
        const char* expected;
    };
    // howMany counts from the row or column in from, that one included, and is cut at the end of
    // the table: 9 rows from row 2 of three removes rows 2 and 3. A start of 4 or of 0 lies
    // outside and removes nothing.
    const Case cases[] = {
        {"last row", true, 1, 3, "a\tb\tc\rd\te\tf\r"},
        {"middle row", true, 1, 2, "a\tb\tc\rg\th\ti\r"},
        {"more rows than there are", true, 9, 2, "a\tb\tc\r"},
        {"first column", false, 1, 1, "b\tc\re\tf\rh\ti\r"},
        {"last two columns", false, 2, 2, "a\rd\rg\r"},
        {"past the end", true, 1, 4, "a\tb\tc\rd\te\tf\rg\th\ti\r"},
        {"none before the first", false, 1, 0, "a\tb\tc\rd\te\tf\rg\th\ti\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removing changes the table for good, so each case builds a new one and the expected
        // texts do not depend on the order of the cases.
        FGraphTable* table = MakeTable(3, 3);
        ASSERT_NE(table, nullptr);
        Fill(*table, {{"a", "b", "c"}, {"d", "e", "f"}, {"g", "h", "i"}});
        // Only column 3 gets the width 90, the others stay at 60. Once the first column is
        // removed, the old third column is the second, and its width shows whether it came along.
        table->SetColWidth(90, 3, 3);
        if (c.rows) table->RemoveRows(c.howMany, c.from);
        else table->RemoveCols(c.howMany, c.from);
        SString text;
        table->CopyTable(SString(), text);
        EXPECT_EQ(TableText(text), c.expected);
        if (!c.rows && c.from == 1) {
            EXPECT_EQ(table->GetColWidth(2), 90);   // widths move with their columns
        }
    }
}

TEST_F(FGraphTableTest, ColumnWidthsFollowTheFrame)
{
    // Widths of columns 1..3 are 60 each as laid out.
    FGraphTable* table = MakeTable(2, 3, 300);
    ASSERT_NE(table, nullptr);
    // Ends outside the table are pulled in, so 0..9999 is all three columns, 180. When the first
    // column lies after the last, as in 3..1 or 5..2, the answer is the width of a single column.
    // All columns are equally wide here, so the numbers do not tell which one.
    struct Span {
        unsigned long first, last;
        long width;
    } spans[] = {{0, 9999, 180}, {5, 2, 60}, {2, 3, 120}, {1, 1, 60}, {3, 1, 60}};
    for (const Span& s : spans) EXPECT_EQ(table->CumulativeWidth(s.first, s.last), s.width) << s.first << ".." << s.last;

    Fill(*table, {{"Population", "Count", "%"}, {"Lymphocytes", "1000", "50"}});
    struct Case {
        const char* what;
        SInt16 frameWidth;
        bool fixedLabel;
        bool fillsFrame;
        SInt16 dataWidth;   // -1: only that the frame is filled
    };
    // The cases run on the same table, so each starts from the widths the one before it left.
    // Filling the frame means one less than its width: a frame of 400 gives columns adding up to
    // 399.
    const Case cases[] = {
        {"wide frame: the columns fill it", 400, false, true, -1},
        {"narrower than the labels: minimum width", 40, false, false, 64},
        // Too narrow to fill: the labels keep their own width, never less.
        {"fixed label column, narrow frame", 40, true, false, 44},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        table->ResizeFrameTo(c.frameWidth, 200, false);
        table->AdaptToNewSurroundings(c.fixedLabel);
        if (c.dataWidth >= 0) {
            EXPECT_EQ(table->GetColWidth(2), c.dataWidth);
            EXPECT_EQ(table->GetColWidth(3), c.dataWidth);
        }
        // The two data columns are equal in every case, so whatever does not divide evenly must go
        // to the label column.
        EXPECT_EQ(table->GetColWidth(2), table->GetColWidth(3));
        if (c.fillsFrame) {
            EXPECT_EQ(table->CumulativeWidth(1, 3), c.frameWidth - 1);
        }
        EXPECT_GT(table->GetColWidth(1), 0);
    }
    // One column: nothing changes.
    FGraphTable* single = MakeTable(2, 1, 300);
    // 77 is neither the 60 of the layout nor the 299 that would fill the frame, so a change in
    // either direction would show.
    single->SetColWidth(77, 1, 1);
    single->AdaptToNewSurroundings(false);
    EXPECT_EQ(single->GetColWidth(1), 77);
}

TEST_F(FGraphTableTest, LegendRowsShowSwatchesInTheirColours)
{
    FGraphTable* table = MakeTable(5, 2, 200);
    ASSERT_NE(table, nullptr);
    table->SetColWidth(90, 1, 2);
    Fill(*table, {{"Curve", "Peak"}, {"G1", "41.2"}, {"S", "17.5"}, {"G2", "30.1"}, {"Debris", "11.2"}});
    const RGBColor red{0xFFFF, 0, 0}, green{0, 0xC000, 0}, blue{0, 0, 0xFFFF};
    // A row's colour is stored at the index equal to its row number. Setting row 4 therefore makes
    // an array of five, with indices 0 and 1 standing for rows that were never given a colour.
    table->SetFirstLegendRow(2);
    table->SetRowColor(2, red);
    table->SetRowColor(3, green);
    table->SetRowColor(4, blue);
    EXPECT_EQ(table->GetRowColors().GetCount(), 5) << "indices 0..4";
    // The window must be drawn before its pixels are read, and after the colours and the first
    // legend row are set.
    mWindow->UpdatePort();
    graphpanetest::WindowPixels pixels(*mWindow);
    ASSERT_TRUE(mWindow->WriteImagePNG((ScreenshotDir() / "graph-table-legend.png").string().c_str()));
    Rect frame;
    table->CalcPortFrameRect(frame);
    // Cell rectangles are in the table's local coordinates but the pixels are looked up by port
    // coordinates, so the point is converted first. The mask drops the top byte and leaves eight
    // bits each of red, green and blue: the stored green 0xC000 reads as 0xC0.
    auto swatchPixel = [&](UInt32 row) {
        const Rect cell = table->GetLocalCellRect({row, 1});
        // Left of where any label starts (left + 4).
        Point at{SInt16((cell.top + cell.bottom) / 2), SInt16(cell.left + 2)};
        Point port = at;
        table->LocalToPortPoint(port);
        return pixels.At(port.h, port.v) & 0xFFFFFFu;
    };
    EXPECT_EQ(swatchPixel(2), 0xFF0000u);
    EXPECT_EQ(swatchPixel(3), 0x00C000u);
    EXPECT_EQ(swatchPixel(4), 0x0000FFu);
    EXPECT_EQ(swatchPixel(5), 0xFFFFFFu) << "no colour stored: no swatch";
    EXPECT_EQ(swatchPixel(1), 0xFFFFFFu) << "above the first legend row";
    // The labels moved right past the swatch: nothing dark in the swatch
    // column of row 5, text in the swatch rows only after it.
    const Rect r2 = table->GetLocalCellRect({2, 1});
    // The scan must begin beyond the swatch. It looks only at the lowest byte, blue, and the pure
    // red of row 2 has a blue of 0, so swatch pixels would be counted as dark text.
    Point textStart{SInt16(r2.top), SInt16(r2.left + 12 + 4)};
    table->LocalToPortPoint(textStart);
    int dark = 0;
    for (SInt16 v = textStart.v; v < textStart.v + 16; ++v)
        for (SInt16 h = textStart.h; h < textStart.h + 12; ++h) dark += (pixels.At(h, v) & 0xFF) < 0x80 ? 1 : 0;
    EXPECT_GT(dark, 0) << "the label is drawn after the swatch";

    // Removing a colour moves the later ones down from index row + 2 on;
    // the array keeps its length.
    table->SetRowColor(5, RGBColor{1, 1, 1});
    // Before the call indices 2 to 5 hold red, green, blue and the near black of row 5. Row 1 plus
    // 2 is index 3, so green is overwritten by blue, blue by near black, and index 5 keeps its
    // value as a duplicate.
    table->RemoveRowColor(1);
    const TSArray<RGBColor>& colors = table->GetRowColors();
    ASSERT_EQ(colors.GetCount(), 6);
    EXPECT_EQ(colors[2].red, red.red);        // below row + 2: unchanged
    EXPECT_EQ(colors[3].blue, blue.blue);     // took index 4's
    EXPECT_EQ(colors[4].red, 1);              // took index 5's
    EXPECT_EQ(colors[5].red, 1);              // the last stays
}

TEST_F(FGraphTableTest, PictureHoldsTheWholeTableAndDoubleClickEditsTheRowAboveTheLabels)
{
    FGraphTable* table = MakeTable(3, 2, 300, "TRwE");
    ASSERT_NE(table, nullptr);
    auto* window = dynamic_cast<RowEditWindow*>(mWindow);
    ASSERT_NE(window, nullptr);
    Fill(*table, {{"Phase", "%"}, {"G1", "55"}, {"S", "45"}});
    // The caller owns the returned picture, hence the unique_ptr. Its size must come from the
    // cells and not from the frame: two columns of 60 are narrower than the frame of 300.
    std::unique_ptr<Pic> picture(table->GetPict());
    ASSERT_NE(picture, nullptr);
    const Rect bounds = picture->BoundingRect(false);
    EXPECT_EQ(bounds.right - bounds.left, table->CumulativeWidth(1, 9999));
    EXPECT_EQ(bounds.bottom - bounds.top, 3 * table->GetRowHeight());

    // A single click selects; a second one in the same place edits row - 2.
    const Rect cell = table->GetLocalCellRect({2, 2});
    SMouseDownEvent click{};
    // Both forms of the position must name the same point. The port form starts as a copy of the
    // local one and is converted in place, four pixels inside the cell.
    click.whereLocal = Point{SInt16(cell.top + 4), SInt16(cell.left + 4)};
    click.wherePort = click.whereLocal;
    table->LocalToPortPoint(click.wherePort);
    click.macEvent.what = mouseDown;
    click.macEvent.when = 1000;
    click.macEvent.where = click.wherePort;
    table->Click(click);
    EXPECT_TRUE(window->edited.empty());
    EXPECT_EQ(table->GetFirstSelectedCell(), (STableCell{2, 2}));
    // The time is in ticks. Five ticks later at an unchanged position makes this the second half
    // of a double click; row 2 then gives index 0, the first row below the labels.
    click.macEvent.when = 1005;
    table->Click(click);
    ASSERT_EQ(window->edited.size(), 1u);
    EXPECT_EQ(window->edited[0], 0);
}

// On paper the table is closed by a black outline round all its cells; the
// screen picture keeps only the light grid lines.
TEST_F(FGraphTableTest, ThePrintedTableIsFramedByItsOutline)
{
    FGraphTable* table = MakeTable(3, 3, 300);
    ASSERT_NE(table, nullptr);
    Fill(*table, {{"Phase", "%", "n"}, {"G1", "55", "550"}, {"S", "45", "450"}});
    // Both pictures are made from the same table without a change in between, so any difference
    // between them comes from printing.
    std::unique_ptr<Pic> printed(table->GetPrintPict());
    std::unique_ptr<Pic> screen(table->GetPict());
    ASSERT_NE(printed, nullptr);
    ASSERT_NE(screen, nullptr);
    const Rect bounds = printed->BoundingRect(false);
    const SInt16 w = SInt16(bounds.right - bounds.left), h = SInt16(bounds.bottom - bounds.top);
    EXPECT_EQ(w, table->CumulativeWidth(1, 9999));
    EXPECT_EQ(h, 3 * table->GetRowHeight());
    RenderedPicture paper(printed.get(), w, h);
    RenderedPicture shown(screen.get(), w, h);
    paper.WritePNG("graph-table-printed.png");
    // Components run to 0xFFFF, so this accepts only nearly black ink and does not count the light
    // grid lines.
    auto black = [](RGBColor c) { return c.red < 0x2000 && c.green < 0x2000 && c.blue < 0x2000; };
    // Every point of the four edges, away from the texts.
    const struct {
        // Each edge is a starting point, a step and a number of points. The right edge starts at x
        // = w - 1 and steps down h times; the last column and row are w - 1 and h - 1 because the
        // points count from 0.
        const char* edge;
        SInt16 h0, v0, dh, dv, n;
    } edges[] = {{"top", 0, 0, 1, 0, w},
                 {"bottom", 0, SInt16(h - 1), 1, 0, w},
                 {"left", 0, 0, 0, 1, h},
                 {"right", SInt16(w - 1), 0, 0, 1, h}};
    for (const auto& e : edges) {
        SCOPED_TRACE(e.edge);
        int paperInk = 0, screenInk = 0;
        for (SInt16 i = 0; i < e.n; ++i) {
            const SInt32 x = e.h0 + i * e.dh, y = e.v0 + i * e.dv;
            paperInk += black(paper.At(x, y)) ? 1 : 0;
            screenInk += black(shown.At(x, y)) ? 1 : 0;
        }
        EXPECT_EQ(paperInk, e.n);
        EXPECT_EQ(screenInk, 0);
    }
    // Inside, the printed cells are the screen's.
    for (SInt16 v = 1; v < h - 1; ++v)
        for (SInt16 x = 1; x < w - 1; ++x) {
            const RGBColor a = paper.At(x, v), b = shown.At(x, v);
            // An ASSERT rather than an EXPECT: it stops at the first differing point instead of
            // reporting thousands.
            ASSERT_TRUE(a.red == b.red && a.green == b.green && a.blue == b.blue) << x << "," << v;
        }
}

TEST_F(FGraphTableTest, TableOfARealFilesParameters)
{
    const std::string path = RealDataDir() + "/fcs/Data001.fcs";
    if (RealDataDir().empty() || !std::filesystem::exists(path)) QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");
    // Declared before the sample, which is given its address, so that the workspace is destroyed
    // after it.
    FWorkspace workspace;
    FSSpec spec;
    FSPathMakeFSSpec(path, &spec);
    auto sample = std::make_unique<FSample>(spec, &workspace);
    ASSERT_EQ(sample->Reload(true), 0);
    const SInt16 parameters = sample->GetNParms();
    ASSERT_GE(parameters, 2);
    // One row more than there are parameters, for the labels in row 1.
    FGraphTable* table = MakeTable(UInt32(parameters) + 1, 2, 300);
    ASSERT_NE(table, nullptr);
    table->SetCell({1, 1}, "Parameter");
    table->SetCell({1, 2}, "Events");
    std::string expected = "Data001\rParameter\tEvents\r";
    for (SInt16 p = 1; p <= parameters; ++p) {
        SString name;
        // Parameters count from 0 while table rows count from 1 and start with the labels, so
        // parameter p - 1 goes into row p + 1.
        sample->GetParm(SInt16(p - 1), false)->GetDescriptor(name);
        table->SetCell({UInt32(p) + 1, 1}, name);
        table->SetCell({UInt32(p) + 1, 2}, long(sample->GetNRows()));
        expected += TableText(name) + "\t" + std::to_string(sample->GetNRows()) + "\r";
    }
    table->AdaptToNewSurroundings(false);
    EXPECT_EQ(table->CumulativeWidth(1, 2), 299);
    SString text;
    table->CopyTable(SString("Data001"), text);
    EXPECT_EQ(TableText(text), expected);
    mWindow->UpdatePort();
    graphpanetest::WindowPixels pixels(*mWindow);
    Rect frame;
    table->CalcPortFrameRect(frame);
    EXPECT_GT(pixels.CountIn(frame, [](UInt32 px) { return (px & 0xFF) < 0x80; }), 50) << "no text drawn";
    EXPECT_TRUE(mWindow->WriteImagePNG((ScreenshotDir() / "graph-table-data001.png").string().c_str()));
}

}  // namespace
