/*
 * Checks the page arithmetic, the stored page format, the header and footer text, and whole print
 * jobs written to PDF files. A job reads its paper from the preferences, so a test that needs a
 * particular paper stores it in mPrefs before it builds the FPrint. Jobs that show the print
 * dialog take their answer from a queue, which has to be filled before the call. The page model is
 * reached through the global gPrinting, which must not outlast the local model it points to.
 * Results are judged from the PDF or from the session's page count.
 */
#include "Tests/Source/Utilities/FPrintFixture.h"

#include "Platform/QuickDraw/QDOffscreen.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "SClass/FunctionLibraries/SSystemUtilities.h"
#include "SClass/Strings/SStringFormat.h"

#include <cstring>
#include <vector>

TEST(FPrintingPageModelTest, StandardPageWithoutAPageModel)
{
    // No fixture resets the global for this test, so it does so itself. Without a model the answer
    // is Letter less its margins, 612 - 72 = 540 by 792 - 36 = 756, for either value of the flag.
    gPrinting = nullptr;
    EXPECT_EQ(FPrinting::GetDefaultPageSize(true), (std::pair<SInt32, SInt32>(540, 756)));
    EXPECT_EQ(FPrinting::GetDefaultPageSize(false), (std::pair<SInt32, SInt32>(540, 756)));
    // The body is the page less a header and a footer band of 30 points: 756 - 60 = 696.
    EXPECT_EQ(FPrinting::GetDefaultBodySize(true), (std::pair<SInt32, SInt32>(540, 696)));
    EXPECT_EQ(FPrinting::GetDefaultHeaderFooterSize(), 30);
    // A square is not portrait: the height has to exceed the width.
    EXPECT_FALSE(FPrinting::IsPortrait(100, 100));
    EXPECT_TRUE(FPrinting::IsPortrait(99, 100));
    // Both directions agree here: 540 / 270 = 2 and 696 / 348 = 2.
    EXPECT_FLOAT_EQ(FPrinting::GetScale(270, 348, false, false), 2.0f);
    // The tighter direction decides: the width gives 540 / 1080 = 0.5, though a height of 100
    // would allow far more.
    EXPECT_FLOAT_EQ(FPrinting::GetScale(1080, 100, true, true), 0.5f);
    // Dividing by the scale gives the room in drawing units. Only one band is taken off with these
    // flags: (756 - 30) / 0.5 = 1452, and 540 / 0.5 = 1080.
    const SDimension32 body = FPrinting::GetBodySize(0.5f, true, false, true);
    EXPECT_EQ(body.width, 1080);
    EXPECT_EQ(body.height, 1452);
    // With these flags the ratio takes the whole page height, not the 696 points between the
    // bands.
    EXPECT_FLOAT_EQ(FPrinting::GetAspectRatio(true, true, true), 756.0f / 540.0f);
}

// Keeps the messages in the order they arrive, so a test can compare the whole sequence and notice
// a repeated message as well as a lost one.
class PrintTestListener : public LListener {
public:
    void ListenToMessage(MessageT inMessage, void*) override { heard.push_back(inMessage); }
    std::vector<MessageT> heard;
};

TEST_F(FPrintTest, PageModelReadsTheStoredFormatAndItsSetup)
{
    PrintTestListener outlines;
    mPrefs.AddListener(&outlines);
    // Starts at a value that is not success, so the zero below shows that the constructor wrote
    // it.
    long error = -1;
    FPrinting model(error, &mPrefs);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(model.pageWidth, 540);
    EXPECT_EQ(model.pageHeight, 756);
    gPrinting = &model;
    // With a model in place, false swaps the sides; without one it gave the same upright page as
    // true.
    EXPECT_EQ(FPrinting::GetDefaultPageSize(false), (std::pair<SInt32, SInt32>(756, 540)));

    // A layout's page setup answers the person's orientation and scale but
    // stores portrait at 100 %.
    ThePrintDialogDouble().answers.Push([](PMPageFormat format, PMPrintSettings) {
        PMSetOrientation(format, kPMReverseLandscape, false);
        PMSetScale(format, 50.0);
        return true;
    });
    // Both start at values the prepared answer does not give, so the checks below can only pass if
    // the dialog's choice was copied out.
    bool portrait = true;
    float scale = 100.0f;
    EXPECT_TRUE(model.PageSetupDialog(portrait, scale));
    EXPECT_FALSE(portrait);
    EXPECT_FLOAT_EQ(scale, 50.0f);
    // One message for one page setup: a second broadcast would fail the comparison too.
    EXPECT_EQ(outlines.heard, std::vector<MessageT>{'PgCg'});
    // A new job reads the format from the preferences again, so it shows what was stored rather
    // than what the dialog returned.
    FPrint job(&mPrefs, nullptr);
    UInt16 orientation = 0;
    double stored = 0;
    ASSERT_EQ(job.GetPageFormatIndividual(orientation, stored), noErr);
    EXPECT_EQ(orientation, kPMPortrait);
    EXPECT_DOUBLE_EQ(stored, 100.0);
    // The global points at the local model, so it has to be cleared before the model is destroyed.
    gPrinting = nullptr;
}

TEST_F(FPrintTest, StoredFormatThatCannotBeReadGivesTheDefault)
{
    // 64 equal bytes stand in for a flattened page format that cannot be unpacked. The job has to
    // fall back to the default page and still report no error.
    Handle junk = NewHandle(64);
    std::memset(*junk, 0x5A, 64);
    mPrefs.SavePageFormat(junk);
    long error = -1;
    FPrint job(&mPrefs, &error);
    EXPECT_EQ(error, 0);
    ASSERT_TRUE(job.HasSession());
    const SDimension32 page = job.GetCurrentPageSize();
    EXPECT_EQ(page.width, 540);
    EXPECT_EQ(page.height, 756);
}

// The replacement is static and needs no job or session. Tokens are case-sensitive, so #Date
// stays, and a token that occurs twice is replaced twice. #page and #totalPages are left in the
// text at this stage.
TEST(FPrintTokensTest, FillTimeTokens)
{
    SString user, longUser, machine, date;
    GetUserName(user, true);
    GetUserName(longUser, false);
    GetMachineName(machine);
    GetDateStr(date, kShortDateForm);
    struct Row {
        const char* field;
        std::string expected;
    } rows[] = {
        {"#userName", StdOfSString(user)},
        {"#longUserName", StdOfSString(longUser)},
        {"#machineName", StdOfSString(machine)},
        {"#date/#date", StdOfSString(date) + "/" + StdOfSString(date)},
        {"#Date", "#Date"},
        {"#batchname in #group", "Layout: Plate 3 in Group: Ctrl"},
        {"#file", ""},
        {"#page of #totalPages", "#page of #totalPages"},
    };
    // A field keeps the index of its row, so the last loop can compare the two by position.
    SStringArray fields;
    for (size_t i = 0; i < std::size(rows); ++i) *fields[static_cast<SInt32>(i)] = SString(rows[i].field);
    SString layout("Layout: Plate 3"), group("Group: Ctrl");
    // The caller passes the names with their words already in front; they are inserted whole. With
    // a null second argument, #file becomes empty text.
    FPrint::ReplaceLayoutInfoFields(fields, nullptr, layout, group);
    for (size_t i = 0; i < std::size(rows); ++i)
        EXPECT_EQ(StdOfSString(*fields[static_cast<SInt32>(i)]), rows[i].expected) << rows[i].field;
}

TEST_F(FPrintTest, LayoutAndGroupNamesGetTheirWordOnlyWhenMissing)
{
    // The two tokens are put into the preferences, so DefaultLayout has to copy the header fields
    // and also fill them in before the names can be read back.
    SStringArray header;
    *header[0] = SString("#batchname");
    *header[1] = SString("#group");
    mPrefs.OwnRecord().PR_HeaderFields = header;
    // "My layout" stays as it is although its word is in lower case and not in front. An empty
    // name stays empty instead of becoming a bare "Layout: ".
    struct Row {
        const char* layout;
        const char* group;
        const char* shownLayout;
        const char* shownGroup;
    } rows[] = {
        {"My layout", "all groups", "My layout", "all groups"},
        {"Plate 3", "Ctrl", "Layout: Plate 3", "Group: Ctrl"},
        {"", "", "", ""},
    };
    for (const Row& r : rows) {
        PageLayout layout;
        SString name(r.layout), group(r.group);
        FPrint::DefaultLayout(layout, &mPrefs, nullptr, name, group);
        EXPECT_EQ(StdOfSString(*layout.headerFields[0]), r.shownLayout);
        EXPECT_EQ(StdOfSString(*layout.headerFields[1]), r.shownGroup);
        EXPECT_EQ(layout.headerHeight, 30);
        EXPECT_EQ(layout.footerHeight, 30);
    }
}

TEST(FPrintBandPictTest, JustificationsAndPositions)
{
    // A Rect is written top, left, bottom, right, so this band is 30 high and 300 wide.
    const Rect band{0, 0, 30, 300};
    struct Case {
        const char* name;
        Rect frame;
        // With 0 the smaller ratio is used: a 10 by 20 frame grows by 30 / 10 = 3 to 30 by 60, and
        // one 600 wide shrinks by 300 / 600 = 0.5 to 5 by 300. 2 fits the height alone, 3 the
        // width alone, and 1 and 4 fill the band.
        PageJustification fill;
        // Positions run row by row over a three by three grid: 0 is top left, 4 the centre, 8
        // bottom right. Centred, a picture 60 wide starts at (300 - 60) / 2 = 120; at the right it
        // starts at 300 - 60 = 240.
        long position;
        Rect expected;
    } cases[] = {
        {"fitted, enlarged", {0, 0, 10, 20}, 0, 0, {0, 0, 30, 60}},
        {"fitted, centred", {0, 0, 10, 20}, 0, 4, {0, 120, 30, 180}},
        {"fitted, bottom right, shrunk", {0, 0, 10, 600}, 0, 8, {25, 0, 30, 300}},
        {"stretched", {0, 0, 10, 20}, 1, 8, {0, 0, 30, 300}},
        {"band height", {0, 0, 10, 20}, 2, 2, {0, 240, 30, 300}},
        {"band width", {0, 0, 10, 600}, 3, 7, {25, 0, 30, 300}},
        {"4 stretched", {0, 0, 10, 20}, 4, 0, {0, 0, 30, 300}},
        {"above 4 draws as 4", {0, 0, 10, 20}, 9, 0, {0, 0, 30, 300}},
        {"position above 8 centres", {0, 0, 10, 20}, 0, 12, {0, 120, 30, 180}},
        {"empty picture: nothing", {0, 0, 0, 20}, 0, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Rect r = FPrint::LayoutPictRect(c.frame, c.fill, c.position, band);
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.bottom, c.expected.bottom);
        EXPECT_EQ(r.right, c.expected.right);
    }
}

TEST_F(FPrintTest, OnePageWithHeaderAndFooterIntoAPdf)
{
    const fs::path file = exttools::OutputDir("print-test") / "one-page.pdf";
    AcceptPrintInto(file);
    auto pic = PrintTestPicture(300, 400);
    PageLayout layout = DecoratedLayout();
    FPrint job(&mPrefs, nullptr);
    EXPECT_TRUE(job.PrintOnePage(pic.get(), 4, layout, true));
    CheckPrintedPdf(file, 1, "612 x 792 pts");
}

TEST_F(FPrintTest, OrientationFollowsThePicture)
{
    // A wide picture turns the page; reverse portrait turns to reverse landscape.
    struct Row {
        // The orientation kept in the preferences, which the job must also have again after
        // printing.
        PMOrientation stored;
        SInt16 width, height;
        const char* pageSize;
    } rows[] = {
        {kPMPortrait, 400, 300, "792 x 612 pts"},
        {kPMPortrait, 300, 400, "612 x 792 pts"},
        {kPMReversePortrait, 400, 300, "792 x 612 pts"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.width);
        FPrint setter(&mPrefs, nullptr);
        setter.SetPageFormatIndividual(r.stored, 100.0);
        Handle flat = nullptr;
        // The format has to be flattened and saved before the printing job is built, since that
        // job reads it from the preferences.
        ASSERT_EQ(PMFlattenPageFormat(setter.GetPageFormat(), &flat), noErr);
        mPrefs.SavePageFormat(flat);
        const fs::path file = exttools::OutputDir("print-test") / "orientation.pdf";
        AcceptPrintInto(file);
        auto pic = PrintTestPicture(r.width, r.height);
        PageLayout layout = DecoratedLayout();
        FPrint job(&mPrefs, nullptr);
        EXPECT_TRUE(job.PrintOnePage(pic.get(), 4, layout, true));
        // The job's own format is back at the stored orientation.
        UInt16 orientation = 0;
        double scale = 0;
        job.GetPageFormatIndividual(orientation, scale);
        EXPECT_EQ(orientation, r.stored);
        // The last argument leaves out the ink checks; only the file, its page count and its page
        // size matter here.
        CheckPrintedPdf(file, 1, r.pageSize, false);
    }
}

TEST_F(FPrintTest, EnlargingOnlyWhenAllowed)
{
    // A 54 x 72 picture on the 540-point body: 9.8 times when allowed.
    for (bool enlarge : {false, true}) {
        const fs::path file = exttools::OutputDir("print-test") / "enlarge.pdf";
        auto pic = PrintTestPicture(54, 72);
        PageLayout layout;
        FPrint::NoHeadersLayout(layout, &mPrefs);
        FPrint job(&mPrefs, nullptr);
        // The file is set in the job's own settings, because this call is made without a prepared
        // dialog answer.
        QySetPrintSettingsFile(job.GetPrintSettings(), file.string());
        ASSERT_TRUE(job.PrintPicOnOnePage(pic.get(), 0, layout, enlarge, 1, 1));
        if (!exttools::HasTool("pdftoppm")) GTEST_SKIP() << "pdftoppm (poppler-utils) not on PATH";
        const exttools::GrayPage page = exttools::RenderFirstPage(file);
        ASSERT_FALSE(page.isNull());
        // The block starts at the page's top left (margins 36, 18).
        int darkRow = 0;
        // Row 40 crosses the block in both cases: it starts at 18 and is at least 72 high.
        // Unenlarged, the dark run is the picture's own 54 points, give or take its edges.
        for (int x = 0; x < page.width; ++x)
            if (page.gray(x, 40) < 96) ++darkRow;
        if (enlarge) EXPECT_GT(darkRow, 400);
        else EXPECT_NEAR(darkRow, 54, 3);
    }
}

TEST_F(FPrintTest, OnePicturePerPageFromAList)
{
    const fs::path file = exttools::OutputDir("print-test") / "per-page.pdf";
    AcceptPrintInto(file);
    PicList list(Rect{0, 0, 400, 300}, "pages");
    for (int i = 0; i < 3; ++i) {
        auto pic = PrintTestPicture(300, 400);
        // The unique_ptr gives up the picture here, so it must not delete it when the loop body
        // ends.
        list.AddPic(pic.release(), Rect{0, 0, 400, 300}, 0);
    }
    PageLayout layout = DecoratedLayout();
    FPrint job(&mPrefs, nullptr);
    EXPECT_TRUE(job.PrintMultiplePages(&list, 4, layout, true));
    CheckPrintedPdf(file, 3, "612 x 792 pts");
}

TEST_F(FPrintTest, ContinuousLayoutDropsAnAlmostEmptyColumn)
{
    // 2.05 pages of 500 wide and one page high: 2 across.
    const fs::path file = exttools::OutputDir("print-test") / "continuous.pdf";
    AcceptPrintInto(file);
    auto pic = PrintTestPicture(1025, 650);
    PageLayout layout = DecoratedLayout();
    // The page size is set by hand to make the sum plain: 1025 / 500 = 2.05 columns. The leftover
    // 0.05 is below the 0.1 passed to PrintContinuous, so no third page is printed.
    layout.pageWidth = 500;
    layout.pageHeight = 700;
    FPrint job(&mPrefs, nullptr);
    EXPECT_TRUE(job.PrintContinuous(pic.get(), layout, 0.1f, nullptr));
    CheckPrintedPdf(file, 2, "612 x 792 pts");
}

TEST_F(FPrintTest, RefusalsPrintNothing)
{
    auto pic = PrintTestPicture(300, 400);
    PageLayout layout = DecoratedLayout();
    {
        // A cancelled print dialog.
        ThePrintDialogDouble().answers.Push([](PMPageFormat, PMPrintSettings) { return false; });
        FPrint job(&mPrefs, nullptr);
        EXPECT_FALSE(job.PrintOnePage(pic.get(), 4, layout, true));
    }
    {
        // A page that cannot be begun (far beyond any page the port can
        // hold): false, and the document is ended, so the next one prints.
        const fs::path file = exttools::OutputDir("print-test") / "after-refusal.pdf";
        fs::remove(file);
        // 30000 still fits the picture's SInt16 sides, so the refusal comes from the page and not
        // from an overflowing size.
        auto huge = PrintTestPicture(30000, 30000);
        FPrint job(&mPrefs, nullptr);
        QySetPrintSettingsFile(job.GetPrintSettings(), file.string());
        EXPECT_FALSE(job.PrintPicOnOnePage(huge.get(), 4, layout, false, 1, 1));
        EXPECT_EQ(QySessionPageCount(job.GetSession()), 0);
        // The same job is used again on purpose: a document left open by the refusal would show up
        // here.
        EXPECT_TRUE(job.PrintPicOnOnePage(pic.get(), 4, layout, false, 1, 1));
        EXPECT_EQ(QySessionPageCount(job.GetSession()), 1);
    }
}

TEST_F(FPrintTest, WithoutASessionEveryCallRefuses)
{
    // Sessions created from here on fail, so both jobs and the model have to be built before the
    // error is cleared.
    QySetSessionCreationError(kPMNoDefaultPrinter);
    long error = 0;
    FPrint job(&mPrefs, &error);
    // The error pointer may be null; the failure then shows only through HasSession and the
    // refused calls.
    FPrint silent(&mPrefs, nullptr);
    long modelError = 0;
    FPrinting model(modelError, &mPrefs);
    const bool setUp = model.PageSetupDialog();
    // Cleared before the checks, so later tests can print. The jobs below still refuse, so a
    // missing session is not created afterwards.
    QySetSessionCreationError(noErr);
    EXPECT_FALSE(setUp);
    EXPECT_EQ(error, kPMNoDefaultPrinter);
    EXPECT_EQ(modelError, kPMNoDefaultPrinter);
    EXPECT_EQ(model.pageWidth, 0);
    EXPECT_EQ(model.pageHeight, 0);
    // A page model without a printer still answers the standard page.
    gPrinting = &model;
    // The model's sizes are zero, so it is passed over: the page is upright even for false, as
    // with no model at all.
    EXPECT_EQ(FPrinting::GetDefaultPageSize(false), (std::pair<SInt32, SInt32>(540, 756)));
    gPrinting = nullptr;

    auto pic = PrintTestPicture(100, 100);
    PicList list(Rect{0, 0, 100, 100}, "pages");
    list.AddPic(PrintTestPicture(100, 100).release(), Rect{0, 0, 100, 100}, 0);
    PageLayout layout = DecoratedLayout();
    for (FPrint* j : {&job, &silent}) {
        EXPECT_FALSE(j->HasSession());
        EXPECT_FALSE(j->PrintOnePage(pic.get(), 4, layout, true));
        EXPECT_FALSE(j->PrintPicOnOnePage(pic.get(), 4, layout, true, 1, 1));
        EXPECT_FALSE(j->PrintMultiplePages(&list, 4, layout, true));
        EXPECT_FALSE(j->PrintContinuous(pic.get(), layout, 0.1f, nullptr));
        EXPECT_FALSE(j->PageSetupDialog());
        EXPECT_EQ(j->GetCurrentPageSize().width, 0);
    }
}

TEST_F(FPrintTest, PrintedPagesAreCounted)
{
    // The counters live in a shared double, so they are cleared before the job and again after the
    // checks.
    TheTaskApplicationDouble().Reset();
    const fs::path file = exttools::OutputDir("print-test") / "counted.pdf";
    // Only pages 2 to 3 of the four are asked for, so 3 - 2 + 1 = 2 pages are printed, and the
    // counters must show those rather than the length of the list.
    AcceptPrintInto(file, 2, 3);
    PicList list(Rect{0, 0, 100, 100}, "pages");
    for (int i = 0; i < 4; ++i) list.AddPic(PrintTestPicture(100, 100).release(), Rect{0, 0, 100, 100}, 0);
    PageLayout layout = DecoratedLayout();
    FPrint job(&mPrefs, nullptr);
    EXPECT_TRUE(job.PrintMultiplePages(&list, 4, layout, true));
    EXPECT_EQ(QySessionPageCount(job.GetSession()), 2);
    EXPECT_DOUBLE_EQ(TheTaskApplicationDouble().statistics["Pages printed"], 2.0);
    EXPECT_FLOAT_EQ(TheTaskApplicationDouble().usage[68], 2.0f);
    TheTaskApplicationDouble().Reset();
}
