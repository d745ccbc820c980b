/*
 * Prints picture lists and table printouts into PDF files and judges them by page counts, page
 * sizes and rendered grays. A tile test has AcceptPrintInto prepare the dialog's answer, fills a
 * PicList with solid gray blocks, runs an FPrint job, then reads the grays back with
 * TilePrintCells to learn which picture landed where. The table tests check orientation, title
 * placement and row cutting as arithmetic, and one of them also prints whole pages.
 * FTabularPrintoutTest sets the global gPrinting for its tests and clears it afterwards; the row
 * cutting test runs without it.
 */
#include "Tests/Source/Utilities/FPrintFixture.h"

#include "Source/Data/Utilities/FTabularPrintout.h"

#include <map>

namespace {

// Picture i of a tiles test is a solid block of its own gray, so a rendered
// page tells which picture landed in which cell.
UInt16 TilePrintGrayOf(int inPicture) { return static_cast<UInt16>(20 + 30 * inPicture); }

// Records one filled rectangle as a picture. Rect takes top, left, bottom, right, so the height
// comes before the width in the frame although the parameters name the width first.
std::unique_ptr<Pic> TilePrintGrayPicture(SInt16 inWidth, SInt16 inHeight, UInt16 inGray)
{
    auto pic = std::make_unique<Pic>("tile");
    Rect frame{0, 0, inHeight, inWidth};
    {
        // The inner block ends the recorder's life before the picture is returned, so nobody
        // receives a picture that is still being recorded.
        StPicOpen recording(pic.get(), frame);
        // Widens an 8-bit gray to the 16-bit range of RGBColor: 255 * 257 = 65535, and picture 1's
        // gray 50 becomes 12850. The renderer's 8-bit output then comes back to the same gray.
        const UInt16 level = static_cast<UInt16>(inGray * 257);
        sPicGraph.PaintRect(frame, RGBColor{level, level, level});
    }
    return pic;
}

// Adds pictures numbered from 1, the number TilePrintCells later reports. Grays run from 50 for
// picture 1 to 230 for picture 7; an eighth would need 260, beyond 8 bits, so a list here can hold
// seven at most.
void TilePrintFillList(PicList& ioList, int inCount, SInt16 inWidth, SInt16 inHeight)
{
    // release() gives up the unique_ptr's ownership because the list deletes the pictures it
    // holds.
    for (int i = 1; i <= inCount; ++i)
        ioList.AddPic(TilePrintGrayPicture(inWidth, inHeight, TilePrintGrayOf(i)).release(),
                      Rect{0, 0, inHeight, inWidth}, 0x7FFFFFFF);
}

// The cell (column, row) of every picture whose gray covers a real area of
// the page, counted from the top-left picture in steps of a picture's size.
// Lines with less than half the most pixels of a gray (edges of text,
// blending) do not count.
std::map<int, std::pair<int, int>> TilePrintCells(const exttools::GrayPage& inPage, int inPictures)
{
    // Where one picture was found on the page, in pixels, with the right and bottom edges already
    // turned into sizes.
    struct Box {
        int left, top, width, height;
    };
    std::map<int, Box> boxes;
    for (int i = 1; i <= inPictures; ++i) {
        // Matching pixels are counted per column and per row, so a solid block shows up as a run
        // of high counts in both. The tolerance of 2 absorbs rounding in the rendering and cannot
        // mix two pictures, whose grays lie 30 apart.
        std::vector<int> columns(static_cast<size_t>(inPage.width)), rows(static_cast<size_t>(inPage.height));
        for (int y = 0; y < inPage.height; ++y)
            for (int x = 0; x < inPage.width; ++x)
                if (std::abs(inPage.gray(x, y) - TilePrintGrayOf(i)) <= 2) {
                    ++columns[static_cast<size_t>(x)];
                    ++rows[static_cast<size_t>(y)];
                }
        // Finds the first and last line holding at least half the highest count. With a highest
        // count of 200, a line needs 100 pixels to qualify. Below 40 the loop never starts, first
        // stays -1 and the gray counts as absent. Weak lines between first and last are not
        // noticed, which is why the filled area is tested afterwards.
        auto span = [](const std::vector<int>& counts, int& first, int& last) {
            const int most = *std::max_element(counts.begin(), counts.end());
            first = -1;
            for (int k = 0; most >= 40 && k < static_cast<int>(counts.size()); ++k)
                if (counts[static_cast<size_t>(k)] * 2 >= most) {
                    if (first < 0) first = k;
                    last = k;
                }
            return first >= 0;
        };
        int left = 0, right = 0, top = 0, bottom = 0;
        // A gray missing from the page is left out of the map rather than reported as an error;
        // the callers compare whole maps or ask for the count of a picture.
        if (!span(columns, left, right) || !span(rows, top, bottom)) continue;
        // A picture is a solid block; scattered edge pixels of text that
        // happen to share its gray are not one.
        long inside = 0;
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x)
                if (std::abs(inPage.gray(x, y) - TilePrintGrayOf(i)) <= 2) ++inside;
        // At least four fifths of the box must have the gray. A box of 100 x 50 has 5000 pixels
        // and needs 4000 of them: 4000 * 5 equals 4 * 5000. Integers avoid a rounded ratio.
        if (inside * 5 >= 4L * (right - left + 1) * (bottom - top + 1))
            boxes[i] = Box{left, top, right - left + 1, bottom - top + 1};
    }
    std::map<int, std::pair<int, int>> cells;
    if (boxes.empty()) return cells;
    // Both start above any page coordinate so that the first box replaces them. They may end up
    // coming from different boxes, since the grid's corner need not hold a picture.
    int left = 1 << 30, top = 1 << 30;
    for (const auto& [i, b] : boxes) {
        left = std::min(left, b.left);
        top = std::min(top, b.top);
    }
    // The map is ordered by picture number, so the step is the size of the lowest numbered picture
    // found. This supposes that the pictures on the page are of equal size.
    const Box& size = boxes.begin()->second;
    // Rounding to the nearest step allows for gaps between the pictures and a blended edge: an
    // offset of 160 at a width of 150 is 1.07 steps and gives column 1. A picture alone on its
    // page is always cell (0, 0), wherever it stands.
    for (const auto& [i, b] : boxes)
        cells[i] = {static_cast<int>(std::lround(double(b.left - left) / size.width)),
                    static_cast<int>(std::lround(double(b.top - top) / size.height))};
    return cells;
}

class FPrintTilesTest : public FPrintTest {
protected:
    // GTEST_SKIP needs a function returning void. It returns at the first tool that is not found,
    // so the message names that one only.
    static void SkipWithoutTools()
    {
        for (const char* tool : {"qpdf", "pdfinfo", "pdftoppm"})
            if (!exttools::HasTool(tool)) GTEST_SKIP() << tool << " not on PATH";
    }
};

}  // namespace

TEST_F(FPrintTilesTest, SevenPicturesFourToAPageFillTheGridInOrder)
{
    using Cells = std::map<int, std::pair<int, int>>;
    // The maps go from picture number to (column, row). Seven pictures at four a page leave three
    // for page 2. Filling down puts picture 2 at (0, 1), below picture 1, where filling across
    // puts it at (1, 0).
    struct Case {
        const char* name;
        bool fillAcross;
        Cells page1, page2;
    } cases[] = {
        {"across", true, {{1, {0, 0}}, {2, {1, 0}}, {3, {0, 1}}, {4, {1, 1}}}, {{5, {0, 0}}, {6, {1, 0}}, {7, {0, 1}}}},
        {"down", false, {{1, {0, 0}}, {2, {0, 1}}, {3, {1, 0}}, {4, {1, 1}}}, {{5, {0, 0}}, {6, {0, 1}}, {7, {1, 0}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = exttools::OutputDir("print-test") / (std::string("tiles-") + c.name + ".pdf");
        AcceptPrintInto(file);
        // The list's rectangle is 200 high and 150 wide, the same size as the pictures, which the
        // next call gives as width, then height.
        PicList list(Rect{0, 0, 200, 150}, "tiles");
        TilePrintFillList(list, 7, 150, 200);
        TileArrangement arrangement;
        arrangement.panels = 4;
        arrangement.dimension = 2;
        arrangement.fillAcross = arrangement.fillAcrossShown = c.fillAcross;
        // The layout is made anew for each case, so nothing a print job may write into it reaches
        // the next one.
        PageLayout layout = DecoratedLayout();
        FPrint job(&mPrefs, nullptr);
        EXPECT_TRUE(job.PrintSeparatePages(&list, arrangement, layout));
        EXPECT_EQ(QySessionPageCount(job.GetSession()), 2);
        CheckPrintedPdf(file, 2, "612 x 792 pts");
        // A fatal failure or a skip inside a helper leaves only that helper. Without this check
        // the test would go on to render a file that may not be there.
        if (HasFatalFailure() || IsSkipped()) return;
        // Both pages are searched for all seven grays, so a picture printed on the wrong page, or
        // on both, shows up as an extra entry and fails the comparison.
        EXPECT_EQ(TilePrintCells(exttools::RenderPage(file, 1), 7), c.page1);
        EXPECT_EQ(TilePrintCells(exttools::RenderPage(file, 2), 7), c.page2);
    }
}

TEST_F(FPrintTilesTest, PanelCountsAndRangesGiveThePagesExpected)
{
    SkipWithoutTools();
    // Pages are the seven pictures divided by the panels, rounded up: three a page gives 3 + 3 +
    // 1, so 3 pages. Two a page gives 4, of which the range 2 to 3 leaves 2 in the file.
    struct Case {
        const char* name;
        SInt32 panels;
        UInt32 first, last;  // the range chosen in the dialog; 0: all
        int pages;
    } cases[] = {
        {"no panels count as one", 0, 1, 0, 7},
        {"negative panels count as one", -3, 1, 0, 7},
        {"three a page", 3, 1, 0, 3},
        {"pages 2 to 3 of 4", 2, 2, 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = exttools::OutputDir("print-test") / "tiles-count.pdf";
        AcceptPrintInto(file, c.first, c.last);
        PicList list(Rect{0, 0, 100, 80}, "tiles");
        TilePrintFillList(list, 7, 80, 100);
        TileArrangement arrangement;
        arrangement.panels = c.panels;
        arrangement.dimension = 1;
        PageLayout layout;
        FPrint::NoHeadersLayout(layout, &mPrefs);
        FPrint job(&mPrefs, nullptr);
        EXPECT_TRUE(job.PrintSeparatePages(&list, arrangement, layout));
        // The count is taken from the file and not from the session, since it is the file that
        // must hold just the chosen range.
        EXPECT_EQ(exttools::PdfPageCount(file), c.pages);
    }
}

TEST_F(FPrintTilesTest, NothingToPrintOrNoSessionAsksNothing)
{
    // No dialog answer is prepared: a dialog would fail the test.
    PageLayout layout = DecoratedLayout();
    TileArrangement arrangement;
    PicList empty(Rect{0, 0, 100, 100}, "none");
    {
        // An empty list and a null list are both refused, and the session's count shows that no
        // page was begun on the way.
        FPrint job(&mPrefs, nullptr);
        EXPECT_FALSE(job.PrintSeparatePages(&empty, arrangement, layout));
        EXPECT_FALSE(job.PrintSeparatePagesContinuous(&empty, arrangement, layout));
        EXPECT_FALSE(job.PrintSeparatePages(nullptr, arrangement, layout));
        EXPECT_EQ(QySessionPageCount(job.GetSession()), 0);
    }
    PicList list(Rect{0, 0, 100, 100}, "one");
    // This list does hold a picture, so the refusals below can only come from the failed session
    // and not from an empty list.
    TilePrintFillList(list, 1, 100, 100);
    // The error is in force only while the job is constructed. Both print calls come after it is
    // cleared and must still fail, so the job has to remember that it got no session.
    QySetSessionCreationError(kPMNoDefaultPrinter);
    FPrint refused(&mPrefs, nullptr);
    QySetSessionCreationError(noErr);
    EXPECT_FALSE(refused.PrintSeparatePages(&list, arrangement, layout));
    EXPECT_FALSE(refused.PrintSeparatePagesContinuous(&list, arrangement, layout));
}

TEST_F(FPrintTilesTest, EachPictureContinuedOverItsPages)
{
    SkipWithoutTools();
    // Pages are counted across and down and rounded up: 900 / 500 gives 2 and 600 / 700 gives 1,
    // so two pictures take 4 pages. When the whole picture is the step, each picture takes one
    // page.
    struct Case {
        const char* name;
        SInt32 pageWidth, pageHeight;
        int pages;
    } cases[] = {
        // 900 x 600 pictures on pages of 500 x 700: two pages each.
        {"two pages each", 500, 700, 4},
        // A layout page of no size steps by the whole picture.
        {"no page size", 0, 0, 2},
        {"negative page size", -5, -5, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = exttools::OutputDir("print-test") / "tiles-continuous.pdf";
        AcceptPrintInto(file);
        PicList list(Rect{0, 0, 600, 900}, "wide");
        TilePrintFillList(list, 2, 900, 600);
        TileArrangement arrangement;
        arrangement.panels = -1;
        PageLayout layout = DecoratedLayout();
        // Replaces the page size of the decorated layout; the size is the step by which a picture
        // is cut into pages.
        layout.pageWidth = c.pageWidth;
        layout.pageHeight = c.pageHeight;
        FPrint job(&mPrefs, nullptr);
        EXPECT_TRUE(job.PrintSeparatePagesContinuous(&list, arrangement, layout));
        EXPECT_EQ(QySessionPageCount(job.GetSession()), c.pages);
        // The 500 x 700 page is taller than wide and prints upright. Without a usable size the 900
        // x 600 picture itself decides, and the paper turns to landscape.
        CheckPrintedPdf(file, c.pages, c.pageWidth > 0 ? "612 x 792 pts" : "792 x 612 pts");
        if (HasFatalFailure() || IsSkipped()) return;
        // The second page of the first picture shows its right part, the
        // first page of the second picture its left part.
        if (c.pages == 4) {
            // Only the presence of the gray is asked for: a single picture on a page always
            // reports cell (0, 0), so its cell would prove nothing.
            EXPECT_EQ(TilePrintCells(exttools::RenderPage(file, 2), 2).count(1), 1u);
            EXPECT_EQ(TilePrintCells(exttools::RenderPage(file, 3), 2).count(2), 1u);
        }
    }
}

// ---- table printouts --------------------------------------------------------------------

class FTabularPrintoutTest : public FPrintTest {
protected:
    // A page model with the standard page: portrait body 540 x 696,
    // landscape body 756 x 480.
    void SetUp() override
    {
        FPrintTest::SetUp();
        // Starts as a failure, so the assertion passes only if the constructor itself writes 0.
        long error = -1;
        mModel = std::make_unique<FPrinting>(error, &mPrefs);
        ASSERT_EQ(error, 0);
        // The global only borrows the model, which mModel goes on owning.
        gPrinting = mModel.get();
    }
    void TearDown() override
    {
        // Cleared while the model is still alive: mModel is destroyed with the fixture, after
        // TearDown, so the global never points at a deleted model.
        gPrinting = nullptr;
        FPrintTest::TearDown();
    }
    std::unique_ptr<FPrinting> mModel;
};

TEST_F(FTabularPrintoutTest, OrientationAndScaleByOption)
{
    // A scale is table size over body size, so 1134 / 756 = 1.5 means the table must shrink by
    // that factor. Option 4 takes the larger of the two ratios for each orientation and picks the
    // smaller result: 1080 x 960 needs 2 upright (1080 / 540) and 2 in landscape (960 / 480), the
    // tie in the table.
    struct Case {
        SInt32 maxW, totalH;
        TablePrintOptions option;
        bool portrait;
        float scale;
    } cases[] = {
        {300, 400, 0, true, 1.0f},
        {1134, 400, 0, false, 1.5f},       // 1.5 landscape widths: shrunk
        {600, 400, 0, false, 1.0f},        // wider than portrait, fits landscape
        {600, 960, 0, false, 600 / 756.0f},  // taller than landscape: scaled to the width
        {300, 400, 1, true, 1.0f},
        {600, 960, 1, false, 1.0f},
        {1134, 400, 1, false, 1.5f},
        {600, 960, 7, false, 1.0f},        // above 4 reads as 1
        {300, 400, 2, true, 1.0f},
        {1080, 400, 2, true, 2.0f},
        {300, 400, 3, false, 1.0f},
        {1512, 400, 3, false, 2.0f},
        {540, 1392, 4, true, 2.0f},        // portrait needs 2, landscape 2.9
        {756, 480, 4, false, 1.0f},        // landscape needs 1, portrait 1.4
        {1080, 960, 4, false, 2.0f},       // a tie goes to landscape
        {0, 0, 4, false, 1.0f},            // an empty table keeps a page of size
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.maxW << " x " << c.totalH << " option " << int(c.option));
        // Both results start at values no case expects, so an output left unwritten fails the
        // test.
        bool portrait = !c.portrait;
        float scale = 0;
        FTabularPrintout::ChooseOrientation(c.maxW, c.totalH, c.option, portrait, scale);
        EXPECT_EQ(portrait, c.portrait);
        EXPECT_FLOAT_EQ(scale, c.scale);
    }
}

TEST_F(FTabularPrintoutTest, TitlePlacedAboveTheTableOnThePage)
{
    // The centred case: title and table are 120 high together, so the top is (696 - 120) / 2 = 288
    // and the left (540 - 300) / 2 = 120. The title ends at 308, which leaves 696 - 308 = 388 for
    // rows. In the wide case the landscape body grows to 756 * 1.5 = 1134 by 480 * 1.5 = 720.
    struct Case {
        const char* name;
        SDimension32 title, table;
        SInt32 pageWidth, pageHeight;
        Rect titleRect;
        long firstPageHeight;
    } cases[] = {
        // Short and narrow: centred both ways on the portrait body.
        {"centred", {300, 20}, {280, 100}, 540, 696, {288, 120, 308, 420}, 388},
        // Longer than a page: the title stays at the top.
        {"long", {300, 20}, {280, 2000}, 540, 696, {0, 120, 20, 420}, 676},
        // 1.5 landscape widths: landscape body scaled by 1.5.
        {"wide", {1134, 20}, {1000, 2000}, 1134, 720, {0, 0, 20, 1134}, 700},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        long firstPageHeight = -1;
        FTabularPrintout printout(c.title, c.table, 0, firstPageHeight);
        EXPECT_EQ(printout.pageWidth, c.pageWidth);
        EXPECT_EQ(printout.pageHeight, c.pageHeight);
        EXPECT_EQ(firstPageHeight, c.firstPageHeight);
        const Rect& t = printout.titleRect;
        EXPECT_EQ((std::vector<int>{t.top, t.left, t.bottom, t.right}),
                  (std::vector<int>{c.titleRect.top, c.titleRect.left, c.titleRect.bottom, c.titleRect.right}));
        // The table starts where the title ends, runs to the bottom of the page and takes the
        // title's width, even where the table itself is narrower.
        const Rect& b = printout.tableRect;
        EXPECT_EQ((std::vector<int>{b.top, b.left, b.bottom, b.right}),
                  (std::vector<int>{t.bottom, t.left, c.pageHeight, t.right}));
        const Rect& p = printout.pageRect;
        EXPECT_EQ((std::vector<int>{p.top, p.left, p.bottom, p.right}),
                  (std::vector<int>{t.top, t.left, c.pageHeight, t.right}));
        ASSERT_NE(printout.pages, nullptr);
        EXPECT_EQ(printout.pages->GetCount(), 0u);
        SString name;
        printout.pages->GetTitle(name);
        EXPECT_EQ(StdOfSString(name), "tab printlist");
    }
}

TEST_F(FTabularPrintoutTest, EachPageHoldsACopyOfTheTitleAndItsPagePicture)
{
    long firstPageHeight = 0;
    FTabularPrintout printout(SDimension32{300, 20}, SDimension32{280, 100}, 0, firstPageHeight);
    printout.AddTitlePict(PrintTestPicture(300, 20).release());
    for (int i = 0; i < 2; ++i) {
        // The rows' picture as the table drew it: 100 down from its top.
        auto rows = PrintTestPicture(280, 50);
        // Kept before release() so that the item found in the page's list can be compared by
        // identity: the page picture is handed over, not copied.
        PicItem* rowsItem = rows.get();
        // The second picture comes from 150 down in the table, the first from 100, yet both must
        // land at the same place on their own page.
        printout.AddPagePict(rows.release(), Rect{SInt16(100 + 50 * i), 7, SInt16(150 + 50 * i), 287});
        ASSERT_EQ(printout.pages->GetCount(), static_cast<UInt32>(i + 1));
        auto* page = dynamic_cast<PicList*>(printout.pages->GetItem(i + 1));
        ASSERT_NE(page, nullptr);
        SString name;
        page->GetTitle(name);
        EXPECT_EQ(StdOfSString(name), "tab page");
        EXPECT_EQ(page->GetType(), OSType('PLst'));
        const Rect frame = page->TileSize();
        EXPECT_EQ((std::vector<int>{frame.top, frame.left, frame.bottom, frame.right}),
                  (std::vector<int>{288, 120, 696, 420}));
        ASSERT_EQ(page->GetCount(), 2u);
        // First the title, a copy of its own (every list deletes what it holds).
        PicItem* title = page->GetItem(1);
        EXPECT_NE(title, printout.titlePict);
        const Rect t = title->GetListRect();
        EXPECT_EQ((std::vector<int>{t.top, t.left, t.bottom, t.right}), (std::vector<int>{288, 120, 308, 420}));
        // Then the page picture, its top-left moved to the table's.
        EXPECT_EQ(page->GetItem(2), rowsItem);
        // Only the position changes, not the size: 280 x 50 moved to the table's corner at (120,
        // 308) ends at 400 and 358.
        const Rect r = rowsItem->GetListRect();
        EXPECT_EQ((std::vector<int>{r.top, r.left, r.bottom, r.right}), (std::vector<int>{308, 120, 358, 400}));
    }
}

TEST_F(FTabularPrintoutTest, PrintsOnePagePictureAPageBelowTheTitle)
{
    struct Case {
        const char* name;
        SInt16 width;
        const char* pageSize;
    } cases[] = {
        {"narrow: portrait", 400, "612 x 792 pts"},
        {"1.5 landscape widths: landscape, shrunk", 1134, "792 x 612 pts"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = exttools::OutputDir("print-test") / "table.pdf";
        AcceptPrintInto(file);
        long firstPageHeight = 0;
        FTabularPrintout printout(SDimension32{c.width, 40}, SDimension32{c.width, 1500}, 0, firstPageHeight);
        // The loop below advances by this height and would never end if it were 0.
        ASSERT_GT(firstPageHeight, 0);
        printout.AddTitlePict(PrintTestPicture(c.width, 40).release());
        int pages = 0;
        // Cuts the table as its drawing code would. The narrow case has 696 - 40 = 656 a page, so
        // 1500 gives 656, 656 and 188: three pages. The wide case has 720 - 40 = 680, which also
        // gives three.
        for (long top = 0; top < 1500; top += firstPageHeight, ++pages) {
            const SInt16 height = static_cast<SInt16>(std::min<long>(firstPageHeight, 1500 - top));
            printout.AddPagePict(PrintTestPicture(c.width, height).release(),
                                 Rect{SInt16(top), 0, SInt16(top + height), c.width});
        }
        ASSERT_EQ(printout.pages->GetCount(), static_cast<UInt32>(pages));
        PageLayout layout = DecoratedLayout();
        EXPECT_TRUE(printout.Print(layout, &mPrefs));
        // Print must put the printout's own page size into the caller's layout, replacing what the
        // decorated layout held.
        EXPECT_EQ(layout.pageWidth, printout.pageWidth);
        EXPECT_EQ(layout.pageHeight, printout.pageHeight);
        CheckPrintedPdf(file, pages, c.pageSize);
        if (HasFatalFailure() || IsSkipped()) return;
    }
}

TEST(FTabularPrintoutRowsTest, RowsCutIntoPages)
{
    // Rows a page are the page height over the row height, rounded up and at least 1: 200 / 16 =
    // 12.5 gives 13, and 25 rows then need 2 pages. With no rows there are no pages, though the
    // rows a page are still worked out.
    struct Case {
        SInt32 rows, rowHeight;
        long pageHeight;
        SInt32 perPage, pages;
    } cases[] = {
        {25, 16, 200, 13, 2},  // a row begun on a page stays on it
        {24, 16, 192, 12, 2},
        {5, 16, 10, 1, 5},     // a row taller than the page: one a page
        {5, 16, 0, 1, 5},      // a title that fills the page
        {5, 16, -40, 1, 5},    // ... or is taller than it
        {5, 0, 100, 100, 1},   // rows of no height count as 1
        {0, 16, 200, 13, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows of " << c.rowHeight << ", page " << c.pageHeight);
        SInt32 perPage = -1, pages = -1;
        FTabularPrintout::PageRows(c.rows, c.rowHeight, c.pageHeight, perPage, pages);
        EXPECT_EQ(perPage, c.perPage);
        EXPECT_EQ(pages, c.pages);
    }
}
