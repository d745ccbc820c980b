// The cell-cycle window's statistics table (its rows grow the window, its
// columns keep the window's size) and the window's copies: table text with
// its header and sound, histogram text, the graph on the clipboard and in
// the notebook.
#include "Platform/PowerPlant/UCursor.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "SClass/Utilities/StPicTextState.h"
#include "Source/UI/GraphWindow/FGraphTable.h"
#include "Source/Documents/Workspace/VavArer.h"
#include "Tests/Source/GraphWindow/GraphPaneTestSupport.h"
#include "Tests/Source/HighLevelAppObjects/AppPreferencesFixture.h"
#include "Tests/Source/Platforms/DNACellCycle/CCWindowTestSupport.h"
#include "Tests/Support/RenderedPicture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace {

using ccwindowtest::CCWindowTest;

// Gives an empty string when the clipboard holds no 'TEXT' at all, so a test can compare the
// result without looking for the flavor first.
std::string CCTableClipText()
{
    auto& flavors = TheClipboardDouble().flavors;
    auto it = flavors.find('TEXT');
    return it != flavors.end() ? it->second : std::string();
}

// Opens the window, silences its controls and makes sure it has a table, so the tests can use
// Table() directly.
class CCTableTest : public CCWindowTest {
protected:
    void SetUp() override
    {
        CCWindowTest::SetUp();
        ASSERT_NE(Open(), nullptr);
        window->StopListening();
        ASSERT_NE(window->Table(), nullptr);
    }
    // A missing pane gives an all-zero rectangle instead of a failure.
    Rect Frame(PaneIDT id)
    {
        Rect r = {0, 0, 0, 0};
        if (LPane* p = Pane(id)) p->CalcPortFrameRect(r);
        return r;
    }
    SInt32 WindowHeight()
    {
        Rect b;
        window->GetGlobalBounds(b);
        return b.bottom - b.top;
    }
    // GetTableSize fills in both counts; the columns are dropped here.
    UInt32 Rows()
    {
        UInt32 rows = 0, cols = 0;
        window->Table()->GetTableSize(rows, cols);
        return rows;
    }
};

TEST_F(CCTableTest, StartsWithOneEmptyRowOfTwoColumns)
{
    UInt32 rows = 0, cols = 0;
    window->Table()->GetTableSize(rows, cols);
    EXPECT_EQ(rows, 1u);
    EXPECT_EQ(cols, 2u);
    // The tests below count the window's growth in this row height: three more rows make 51.
    EXPECT_EQ(window->Table()->GetRowHeight(), 17);
    EXPECT_EQ(window->Table()->GetMinColSize(), 40);
}

// The cases run one after another on the same window, so each change is measured from the row
// count before it: 1 to 4 rows gives 3 * 17 = 51, 4 to 4 gives 0, 4 to 2 gives -34 and 2 to 1
// gives -17.
TEST_F(CCTableTest, RowsGrowTheWindowAndOnlyTheTableTakesTheRoom)
{
    struct Case {
        long rows;
        SInt32 dv;   // expected change of the window's height
    };
    const Case cases[] = {{1, 0}, {4, 51}, {4, 0}, {2, -34}, {1, -17}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        // Height and frames are taken again before each change, because the case before has
        // already moved them.
        const SInt32 height = WindowHeight();
        const Rect scroller = Frame('Scrl'), graph = Frame('GEnc'), enc1 = Frame('Enc1'), enc3 = Frame('Enc3');
        window->SetRowCount(c.rows);
        EXPECT_EQ(Rows(), UInt32(c.rows));
        EXPECT_EQ(WindowHeight() - height, c.dv);
        const Rect s = Frame('Scrl'), g = Frame('GEnc'), e1 = Frame('Enc1'), e3 = Frame('Enc3');
        // The table's scroller keeps its top and takes the rows; the graph
        // and the groups stay as they were on screen.
        EXPECT_EQ(s.top, scroller.top);
        EXPECT_EQ(s.bottom - scroller.bottom, c.dv);
        EXPECT_EQ(g.top, graph.top);
        EXPECT_EQ(g.bottom, graph.bottom);
        EXPECT_EQ(e1.top, enc1.top);
        EXPECT_EQ(e3.top, enc3.top);
    }
}

TEST_F(CCTableTest, ColumnsChangeWithoutResizingTheWindow)
{
    FGraphTable* table = window->Table();
    const SInt32 height = WindowHeight();
    window->SetRowCount(2);
    table->SetCell({2, 1}, "Watson");
    table->SetCell({2, 2}, "55.0");
    const SInt32 grown = WindowHeight();
    // The second row adds its 17 here; from then on the height must stay the same whatever the
    // number of columns.
    EXPECT_EQ(grown - height, 17);
    for (long n : {5L, 3L, 2L}) {
        SCOPED_TRACE(n);
        window->SetColumnCount(n);
        UInt32 rows = 0, cols = 0;
        table->GetTableSize(rows, cols);
        EXPECT_EQ(cols, UInt32(n));
        EXPECT_EQ(WindowHeight(), grown);
        SString text;
        table->GetCell({2, 1}, text);
        EXPECT_EQ(Str(text), "Watson");
        // With two columns the last one holds "55.0", so only a column beyond the second is
        // expected to be empty.
        if (n > 2) {
            table->GetCell({2, UInt32(n)}, text);
            EXPECT_EQ(Str(text), "");
        }
        // The bound is one below the minimum column size of 40 that the table reports.
        for (UInt32 c = 1; c <= cols; ++c) EXPECT_GE(table->GetColWidth(c), 39) << c;
    }
}

TEST_F(CCTableTest, CopyTableHeadsTheTextWithSampleAndNodeAndSoundsUnlessMuted)
{
    FGraphTable* table = window->Table();
    table->SetCell({1, 1}, "Model");
    table->SetCell({1, 2}, "%G1");
    SString descriptor;
    sample->GetDescriptor(descriptor);
    // The first line holds the sample's descriptor and "Cell Cycle", split by a tab. Each table
    // row follows with tabs between its cells, and every line, the last included, ends in a
    // carriage return.
    const std::string expected = Str(descriptor) + "\tCell Cycle\rModel\t%G1\r";
    for (bool muted : {false, true}) {
        SCOPED_TRACE(muted);
        ScopedAppPreferences prefs;
        prefs.Set(QY_MuteSounds)->QY_MuteSounds = muted;
        // Emptied on each pass, so the muted pass cannot succeed on text left from the pass
        // before.
        TheClipboardDouble().Reset();
        // The sound count runs on through the test, so only its difference across the copy tells
        // whether this copy made a sound.
        const SInt32 beeps = GetAlertSoundCount();
        window->CopyTable();
        EXPECT_EQ(CCTableClipText(), expected);
        EXPECT_EQ(GetAlertSoundCount() - beeps, muted ? 0 : 1);
    }
}

TEST_F(CCTableTest, CopyTextPutsTheFittedHistogramOnTheClipboard)
{
    TheClipboardDouble().Reset();
    window->CopyText();
    EXPECT_EQ(CCTableClipText(), "");   // nothing computed yet
    CCModelsOptions o = node->GetModelsOptions();
    // A model has to be switched on before CalcModels, so that there is a fitted histogram to
    // copy.
    o.show[kCCShowDeanJettFox] = 1;
    node->SetModelsOptions(o);
    node->CalcModels();
    ASSERT_NE(node->GetModelsInfo()->histogram, nullptr);
    window->CopyText();
    const std::string text = CCTableClipText();
    EXPECT_FALSE(text.empty());
    // Carriage returns and line feeds are both counted, so the check for at least 256 lines holds
    // with either line ending.
    EXPECT_GE(std::count(text.begin(), text.end(), '\r') + std::count(text.begin(), text.end(), '\n'), 256);
}

TEST_F(CCTableTest, GraphCopiesGoToTheClipboardAndTheNotebook)
{
    TheClipboardDouble().Reset();
    window->DoCopy(false);
    EXPECT_TRUE(TheClipboardDouble().Has('PICT'));
    EXPECT_TRUE(TheClipboardDouble().Has('QYNL'));   // the node rides along

    // The answer must be waiting before the copy starts, since the copy asks for the entry's name
    // while it runs.
    StDialogHandler::PrepareAnswer('AddS');   // the entry's name, as the window's title
    window->CopyToVavArer(false);
    VavArer* notebook = workspace.GetVavArer();
    ASSERT_NE(notebook, nullptr);
    EXPECT_EQ(notebook->GetCount(), 1);
}

TEST_F(CCTableTest, WithoutATableNothingIsSizedOrCopied)
{
    auto* table = window->Table();
    table->PutInside(nullptr);   // out of the window: InitializeTable finds none
    // Emptied first, so the single report counted below can only come from InitializeTable.
    TheFailedCheckDouble().reports.clear();
    try {
        window->InitializeTable();
        ADD_FAILURE() << "no failed check";
    } catch (const LException& e) {
        EXPECT_EQ(e.GetErrorCode(), err_AssertionFailed);
    }
    // Taken out of the window, the table is no longer deleted along with it, so the test does this
    // itself.
    delete table;
    EXPECT_EQ(window->Table(), nullptr);
    ASSERT_EQ(TheFailedCheckDouble().reports.size(), 1u);
    EXPECT_EQ(TheFailedCheckDouble().reports[0].expression, "fTable");
    TheFailedCheckDouble().reports.clear();
    const SInt32 height = WindowHeight();
    window->SetRowCount(6);
    window->SetColumnCount(6);
    EXPECT_EQ(WindowHeight(), height);
    TheClipboardDouble().Reset();
    window->CopyTable();
    // Not even a clear is counted: without a table CopyTable returns before it touches the
    // clipboard, so what a user had copied would stay there.
    EXPECT_EQ(TheClipboardDouble().clears, 0);
    PicItem* item = nullptr;
    EXPECT_FALSE(window->InstallTable(item));
}


// The window with two models fitted to the synthetic events, every group
// open: the table holds a header row and a row per model, the window grew
// by their rows. Left as <build>/screenshots/cell-cycle-window-table.png.
TEST_F(CCWindowTest, FittedModelsFillTheTableAndGrowTheWindow)
{
    // Sets exactly these three flags, which leaves the hidden-group bits at 0 and so every group
    // open.
    node->SetFeatureFlags(kCCDrawComponents | kCCDrawSum | kCCFillModels);
    CCModelsOptions o = node->GetModelsOptions();
    o.show[kCCShowWatson] = 1;
    o.show[kCCShowDeanJettFox] = 1;
    node->SetModelsOptions(o);
    window = GCCWindow::CreateCCWindow(sample, &workspace, node, false);
    ASSERT_NE(window, nullptr);
    window->Show();
    Rect before;
    // Measured before the models are calculated, while the table still has its single row; the two
    // model rows then add 2 * 17 = 34.
    window->GetGlobalBounds(before);
    node->CalcModels();
    window->AdjustCellCycleFields();
    window->InvalidateGraph();
    EXPECT_TRUE(graphpanetest::DrawUntilPlotted(*window, *window->GetGraphPane(), 40));

    UInt32 rows = 0, cols = 0;
    window->Table()->GetTableSize(rows, cols);
    EXPECT_EQ(rows, 3u);
    EXPECT_GT(cols, 4u);
    Rect after;
    window->GetGlobalBounds(after);
    EXPECT_EQ((after.bottom - after.top) - (before.bottom - before.top), 2 * 17);
    // Row 1 is the header, so the models start at row 2.
    for (UInt32 r = 2; r <= rows; ++r) {
        SString model, g1;
        window->Table()->GetCell({r, 1}, model);
        window->Table()->GetCell({r, 2}, g1);
        EXPECT_FALSE(model.IsEmpty()) << r;
        EXPECT_FALSE(g1.IsEmpty()) << r;
    }
    TheClipboardDouble().Reset();
    window->CopyTable();
    const std::string copied = CCTableClipText();
    EXPECT_EQ(std::count(copied.begin(), copied.end(), '\r'), 4);   // header line and three rows
    // On the printed page the table is closed by its outline.
    PicItem* printed = nullptr;
    ASSERT_TRUE(window->InstallTable(printed));
    // InstallTable hands the picture over to the caller, and the unique_ptr deletes it even if a
    // later check ends the test.
    std::unique_ptr<PicItem> printedTable(printed);
    const Rect r = printed->BoundingRect(false);
    // The paper is exactly as large as the picture's bounds, so its first and last pixel columns
    // are where the table's outline must lie.
    RenderedPicture paper(printed, SInt16(r.right - r.left), SInt16(r.bottom - r.top));
    for (SInt16 v = 0; v < paper.height; ++v) {
        // A low green value stands for a dark pixel. Both edges must be dark at every height, so a
        // gap anywhere in the outline fails the test.
        EXPECT_LT(paper.At(0, v).green, 0x2000) << v;
        EXPECT_LT(paper.At(paper.width - 1, v).green, 0x2000) << v;
    }
    const auto png = ScreenshotDir() / "cell-cycle-window-table.png";
    EXPECT_TRUE(window->WriteImagePNG(png.string().c_str()));
}

}  // namespace

// Fits that fail (G2 tied to 4 times G1, where no event lies) say why in
// the RMS columns, which grow to show the reason whole; the shares stay
// empty and gating is off.
TEST_F(CCWindowTest, FailedFitsShowTheirReasonInColumnsWideEnough)
{
    CCModelsOptions o = node->GetModelsOptions();
    o.show[kCCShowWatson] = 1;
    o.show[kCCShowDeanJettFox] = 1;
    // The impossible tie is stored in the node before the window opens, so the window shows it
    // from the start and the fits run with it.
    o.slot[kCCSlotG2Mean].kind = BasedOnOther;
    o.slot[kCCSlotG2Mean].value = 4.0f;
    node->SetModelsOptions(o);
    ASSERT_NE(Open(), nullptr);
    node->CalcModels();

    FGraphTable* table = window->Table();
    ASSERT_NE(table, nullptr);
    UInt32 rows = 0, cols = 0;
    table->GetTableSize(rows, cols);
    // A failed fit still takes its row: one header and two models make three.
    ASSERT_EQ(rows, 3u);
    for (UInt32 r = 2; r <= rows; ++r) {
        SString rms, g1;
        table->GetCell({r, 2}, rms);
        table->GetCell({r, 4}, g1);
        EXPECT_EQ(Str(rms), "Failed (no G2 peak)") << r;
        EXPECT_TRUE(g1.IsEmpty()) << r;
        // Keeps the text settings and puts them back at the end of each pass, so the font set here
        // does not leak into later drawing.
        StPicTextState keep;
        sPicGraph.TextFont(1);
        sPicGraph.TextSize(9);
        // TextWidth measures in the current font and size, so both must be set before this line
        // for the comparison with the column to mean anything.
        EXPECT_GT(table->GetColWidth(2), TextWidth(rms.Data(), 0, SInt16(rms.Length())));
    }
    LPane* gate = window->FindPaneByID(kCCPaneGate);
    ASSERT_NE(gate, nullptr);
    EXPECT_FALSE(gate->IsEnabled());
}
