#include "Source/Utilities/FPrinting.h"

#include "Platform/QuickDraw/QDOffscreen.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "SClass/FunctionLibraries/SSystemUtilities.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringFormat.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "Platform/Framework/LListener.h"
#include "Source/Preferences/QyntelAppPreferences.h"
#include "Tests/Support/ServiceDoubles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

fs::path PrintTestDir()
{
    auto dir = fs::read_symlink("/proc/self/exe").parent_path() / "print-test";
    fs::create_directories(dir);
    return dir;
}

bool PrintTestHasTool(const std::string& inTool)
{
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && ::access((fs::path(dir) / inTool).c_str(), X_OK) == 0) return true;
    return false;
}

// Runs a tool with an argument vector; its standard output goes to outText.
int PrintTestRunTool(const std::vector<std::string>& inArgs, std::string& outText)
{
    const fs::path out = PrintTestDir() / "tool-output.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& a : inArgs) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    int status = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    outText = text.str();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The value of a "Name:   value" line of pdfinfo's report.
std::string PrintTestInfoField(const std::string& inReport, const std::string& inName)
{
    std::stringstream lines(inReport);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(inName, 0) == 0) {
            const size_t start = line.find_first_not_of(' ', inName.size());
            return start == std::string::npos ? std::string() : line.substr(start);
        }
    return std::string();
}

// A page rendered by pdftoppm -gray: a binary PGM.
struct PrintTestGrayPage {
    int width = 0, height = 0;
    std::vector<unsigned char> pixels;
    bool isNull() const { return pixels.empty(); }
    int gray(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

PrintTestGrayPage PrintTestReadPgm(const fs::path& inFile)
{
    PrintTestGrayPage page;
    std::ifstream in(inFile, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    in >> magic >> page.width >> page.height >> maxValue;
    in.get();
    if (magic != "P5" || maxValue != 255 || page.width <= 0 || page.height <= 0) return PrintTestGrayPage{};
    page.pixels.resize(static_cast<size_t>(page.width) * page.height);
    in.read(reinterpret_cast<char*>(page.pixels.data()), static_cast<std::streamsize>(page.pixels.size()));
    if (!in) page.pixels.clear();
    return page;
}

// A recorded picture: a black block with a white inset, w by h points.
std::unique_ptr<Pic> PrintTestPicture(SInt16 inWidth, SInt16 inHeight)
{
    auto pic = std::make_unique<Pic>("print test");
    Rect frame{0, 0, inHeight, inWidth};
    {
        StPicOpen recording(pic.get(), frame);
        sPicGraph.PaintRect(&frame);
    }
    return pic;
}

class FPrintTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ThePrintDialogDouble().Reset();
        gPrinting = nullptr;
    }
    void TearDown() override { ThePrintDialogDouble().Reset(); }

    // The print dialog is accepted and sends the document to inFile.
    static void AcceptPrintInto(const fs::path& inFile, UInt32 inFirst = 1, UInt32 inLast = 0)
    {
        fs::remove(inFile);
        ThePrintDialogDouble().answers.Push([inFile, inFirst, inLast](PMPageFormat, PMPrintSettings settings) {
            QySetPrintSettingsFile(settings, inFile.string());
            PMSetFirstPage(settings, inFirst, false);
            if (inLast > 0) PMSetLastPage(settings, inLast, false);
            return true;
        });
    }

    PageLayout DecoratedLayout()
    {
        PageLayout layout;
        SString none;
        FPrint::DefaultLayout(layout, &mPrefs, nullptr, none, none);
        layout.headerFields = SStringArray();
        layout.footerFields = SStringArray();
        const char* header[] = {"HEADER LEFT WWWW", "#page", "HEADER RIGHT"};
        const char* footer[] = {"", "", "", "FOOTER WWWW", "Page #page of #totalPages", "FOOTER"};
        for (int i = 0; i < 3; ++i) *layout.headerFields[i] = SString(header[i]);
        for (int i = 0; i < 6; ++i) *layout.footerFields[i] = SString(footer[i]);
        layout.textTraits.size = 14;
        layout.textTraits.color = RGBColor{0, 0, 0};
        return layout;
    }

    // Checks a printed PDF with the real tools: qpdf, the page count and
    // page size pdfinfo reports, and ink in header, body and footer of page 1.
    void CheckPrintedPdf(const fs::path& inFile, int inPages, const char* inPageSize, bool inDecorated = true)
    {
        ASSERT_TRUE(fs::exists(inFile));
        std::string text;
        for (const char* tool : {"qpdf", "pdfinfo", "pdftoppm"})
            if (!PrintTestHasTool(tool)) GTEST_SKIP() << tool << " not on PATH";
        EXPECT_EQ(PrintTestRunTool({"qpdf", "--check", inFile.string()}, text), 0) << text;
        ASSERT_EQ(PrintTestRunTool({"pdfinfo", inFile.string()}, text), 0);
        EXPECT_EQ(PrintTestInfoField(text, "Pages:"), std::to_string(inPages));
        EXPECT_EQ(PrintTestInfoField(text, "Page size:").rfind(inPageSize, 0), 0u) << PrintTestInfoField(text, "Page size:");
        const fs::path stem = inFile.parent_path() / (inFile.stem().string() + "-page");
        ASSERT_EQ(PrintTestRunTool({"pdftoppm", "-r", "72", "-f", "1", "-l", "1", "-singlefile", "-gray",
                                    inFile.string(), stem.string()},
                                   text),
                  0);
        const PrintTestGrayPage page = PrintTestReadPgm(stem.string() + ".pgm");
        ASSERT_FALSE(page.isNull());
        if (!inDecorated) return;
        auto darkIn = [&](int top, int bottom) {
            int dark = 0;
            for (int y = std::max(0, top); y < std::min(page.height, bottom); ++y)
                for (int x = 0; x < page.width; ++x)
                    if (page.gray(x, y) < 96) ++dark;
            return dark;
        };
        // Bands of 30 points inside margins of 18 (portrait US Letter; landscape the same margins at the top).
        const int h = page.height;
        EXPECT_GT(darkIn(18, 48), 20) << "header";
        EXPECT_GT(darkIn(60, h - 60), 1000) << "body";
        EXPECT_GT(darkIn(h - 48, h - 18), 20) << "footer";
    }

    GenericPreferences mPrefs;
};

}  // namespace

TEST(FPrintingPageModelTest, StandardPageWithoutAPageModel)
{
    gPrinting = nullptr;
    EXPECT_EQ(FPrinting::GetDefaultPageSize(true), (std::pair<SInt32, SInt32>(540, 756)));
    EXPECT_EQ(FPrinting::GetDefaultPageSize(false), (std::pair<SInt32, SInt32>(540, 756)));
    EXPECT_EQ(FPrinting::GetDefaultBodySize(true), (std::pair<SInt32, SInt32>(540, 696)));
    EXPECT_EQ(FPrinting::GetDefaultHeaderFooterSize(), 30);
    EXPECT_FALSE(FPrinting::IsPortrait(100, 100));
    EXPECT_TRUE(FPrinting::IsPortrait(99, 100));
    EXPECT_FLOAT_EQ(FPrinting::GetScale(270, 348, false, false), 2.0f);
    EXPECT_FLOAT_EQ(FPrinting::GetScale(1080, 100, true, true), 0.5f);
    const SDimension32 body = FPrinting::GetBodySize(0.5f, true, false, true);
    EXPECT_EQ(body.width, 1080);
    EXPECT_EQ(body.height, 1452);
    EXPECT_FLOAT_EQ(FPrinting::GetAspectRatio(true, true, true), 756.0f / 540.0f);
}

class PrintTestListener : public LListener {
public:
    void ListenToMessage(MessageT inMessage, void*) override { heard.push_back(inMessage); }
    std::vector<MessageT> heard;
};

TEST_F(FPrintTest, PageModelReadsTheStoredFormatAndItsSetup)
{
    PrintTestListener outlines;
    mPrefs.AddListener(&outlines);
    long error = -1;
    FPrinting model(error, &mPrefs);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(model.pageWidth, 540);
    EXPECT_EQ(model.pageHeight, 756);
    gPrinting = &model;
    EXPECT_EQ(FPrinting::GetDefaultPageSize(false), (std::pair<SInt32, SInt32>(756, 540)));

    // A layout's page setup answers the person's orientation and scale but
    // stores portrait at 100 %.
    ThePrintDialogDouble().answers.Push([](PMPageFormat format, PMPrintSettings) {
        PMSetOrientation(format, kPMReverseLandscape, false);
        PMSetScale(format, 50.0);
        return true;
    });
    bool portrait = true;
    float scale = 100.0f;
    EXPECT_TRUE(model.PageSetupDialog(portrait, scale));
    EXPECT_FALSE(portrait);
    EXPECT_FLOAT_EQ(scale, 50.0f);
    EXPECT_EQ(outlines.heard, std::vector<MessageT>{'PgCg'});
    FPrint job(&mPrefs, nullptr);
    UInt16 orientation = 0;
    double stored = 0;
    ASSERT_EQ(job.GetPageFormatIndividual(orientation, stored), noErr);
    EXPECT_EQ(orientation, kPMPortrait);
    EXPECT_DOUBLE_EQ(stored, 100.0);
    gPrinting = nullptr;
}

TEST_F(FPrintTest, StoredFormatThatCannotBeReadGivesTheDefault)
{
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
    SStringArray fields;
    for (size_t i = 0; i < std::size(rows); ++i) *fields[static_cast<SInt32>(i)] = SString(rows[i].field);
    SString layout("Layout: Plate 3"), group("Group: Ctrl");
    FPrint::ReplaceLayoutInfoFields(fields, nullptr, layout, group);
    for (size_t i = 0; i < std::size(rows); ++i)
        EXPECT_EQ(StdOfSString(*fields[static_cast<SInt32>(i)]), rows[i].expected) << rows[i].field;
}

TEST_F(FPrintTest, LayoutAndGroupNamesGetTheirWordOnlyWhenMissing)
{
    SStringArray header;
    *header[0] = SString("#batchname");
    *header[1] = SString("#group");
    mPrefs.OwnRecord().PR_HeaderFields = header;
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
    const Rect band{0, 0, 30, 300};
    struct Case {
        const char* name;
        Rect frame;
        PageJustification fill;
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
    const fs::path file = PrintTestDir() / "one-page.pdf";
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
        ASSERT_EQ(PMFlattenPageFormat(setter.GetPageFormat(), &flat), noErr);
        mPrefs.SavePageFormat(flat);
        const fs::path file = PrintTestDir() / "orientation.pdf";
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
        CheckPrintedPdf(file, 1, r.pageSize, false);
    }
}

TEST_F(FPrintTest, EnlargingOnlyWhenAllowed)
{
    // A 54 x 72 picture on the 540-point body: 9.8 times when allowed.
    for (bool enlarge : {false, true}) {
        const fs::path file = PrintTestDir() / "enlarge.pdf";
        auto pic = PrintTestPicture(54, 72);
        PageLayout layout;
        FPrint::NoHeadersLayout(layout, &mPrefs);
        FPrint job(&mPrefs, nullptr);
        QySetPrintSettingsFile(job.GetPrintSettings(), file.string());
        ASSERT_TRUE(job.PrintPicOnOnePage(pic.get(), 0, layout, enlarge, 1, 1));
        std::string text;
        if (!PrintTestHasTool("pdftoppm")) GTEST_SKIP() << "pdftoppm (poppler-utils) not on PATH";
        const fs::path stem = PrintTestDir() / "enlarge-page";
        ASSERT_EQ(PrintTestRunTool({"pdftoppm", "-r", "72", "-singlefile", "-gray", file.string(), stem.string()}, text), 0);
        const PrintTestGrayPage page = PrintTestReadPgm(stem.string() + ".pgm");
        ASSERT_FALSE(page.isNull());
        // The block starts at the page's top left (margins 36, 18).
        int darkRow = 0;
        for (int x = 0; x < page.width; ++x)
            if (page.gray(x, 40) < 96) ++darkRow;
        if (enlarge) EXPECT_GT(darkRow, 400);
        else EXPECT_NEAR(darkRow, 54, 3);
    }
}

TEST_F(FPrintTest, OnePicturePerPageFromAList)
{
    const fs::path file = PrintTestDir() / "per-page.pdf";
    AcceptPrintInto(file);
    PicList list(Rect{0, 0, 400, 300}, "pages");
    for (int i = 0; i < 3; ++i) {
        auto pic = PrintTestPicture(300, 400);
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
    const fs::path file = PrintTestDir() / "continuous.pdf";
    AcceptPrintInto(file);
    auto pic = PrintTestPicture(1025, 650);
    PageLayout layout = DecoratedLayout();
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
        const fs::path file = PrintTestDir() / "after-refusal.pdf";
        fs::remove(file);
        auto huge = PrintTestPicture(30000, 30000);
        FPrint job(&mPrefs, nullptr);
        QySetPrintSettingsFile(job.GetPrintSettings(), file.string());
        EXPECT_FALSE(job.PrintPicOnOnePage(huge.get(), 4, layout, false, 1, 1));
        EXPECT_EQ(QySessionPageCount(job.GetSession()), 0);
        EXPECT_TRUE(job.PrintPicOnOnePage(pic.get(), 4, layout, false, 1, 1));
        EXPECT_EQ(QySessionPageCount(job.GetSession()), 1);
    }
}

TEST_F(FPrintTest, WithoutASessionEveryCallRefuses)
{
    QySetSessionCreationError(kPMNoDefaultPrinter);
    long error = 0;
    FPrint job(&mPrefs, &error);
    FPrint silent(&mPrefs, nullptr);
    long modelError = 0;
    FPrinting model(modelError, &mPrefs);
    const bool setUp = model.PageSetupDialog();
    QySetSessionCreationError(noErr);
    EXPECT_FALSE(setUp);
    EXPECT_EQ(error, kPMNoDefaultPrinter);
    EXPECT_EQ(modelError, kPMNoDefaultPrinter);
    EXPECT_EQ(model.pageWidth, 0);
    EXPECT_EQ(model.pageHeight, 0);
    // A page model without a printer still answers the standard page.
    gPrinting = &model;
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
    TheTaskApplicationDouble().Reset();
    const fs::path file = PrintTestDir() / "counted.pdf";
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
