/*
 * Exercises the printing calls from page geometry to finished output. A fixture gives each test a
 * new session, page format and print settings filled with defaults, and the tests change these and
 * check what comes back. They cover the rectangles worked out from orientation and scale, the byte
 * form of a page format and its refusal when damaged, a two-page document drawn through ports into
 * a PDF, and dialogs answered from a queue. Printing follows a strict order: destination,
 * document, page, drawing, end of page, end of document.
 */
#include "Platform/PowerPlant/UPrinting.h"
#include "Platform/QuickDraw/QDOffscreen.h"
#include "Platform/Toolbox/MacMemory.h"

#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

class PrintingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The session comes first because both default calls below take it. A failed assertion
        // here skips the test body, but TearDown still runs.
        ASSERT_EQ(PMCreateSession(&mSession), noErr);
        ASSERT_EQ(PMCreatePageFormat(&mFormat), noErr);
        ASSERT_EQ(PMCreatePrintSettings(&mSettings), noErr);
        PMSessionDefaultPageFormat(mSession, mFormat);
        PMSessionDefaultPrintSettings(mSession, mSettings);
    }
    void TearDown() override
    {
        PMRelease(mFormat);
        PMRelease(mSettings);
        PMRelease(mSession);
    }
    // These start null so that TearDown, after a create that failed in SetUp, passes null and not
    // an indeterminate pointer.
    PMPrintSession mSession = nullptr;
    PMPageFormat mFormat = nullptr;
    PMPrintSettings mSettings = nullptr;
};

// The length comes from the handle and not from a terminator, so zero bytes inside the data are
// kept. The result is a copy and outlives the handle.
std::string HandleBytes(Handle h) { return std::string(*h, static_cast<size_t>(GetHandleSize(h))); }

}  // namespace

TEST_F(PrintingTest, PageRectanglesFollowOrientationAndScale)
{
    // Rectangles are top, left, bottom, right, with the origin at the printable corner, so the
    // paper starts at negative coordinates. The default sheet is 612 by 792 with margins of 18
    // above and below and 36 at the sides: 792 - 36 = 756 high, 612 - 72 = 540 wide. Landscape
    // swaps sides and margins. Scale divides: at 50 percent 756 becomes 1512, at 200 percent 378.
    struct Row {
        PMOrientation orientation;
        double scale;
        PMRect page, paper;
    } rows[] = {
        {kPMPortrait, 100, {0, 0, 756, 540}, {-18, -36, 774, 576}},
        {kPMLandscape, 100, {0, 0, 540, 756}, {-36, -18, 576, 774}},
        {kPMPortrait, 50, {0, 0, 1512, 1080}, {-36, -72, 1548, 1152}},
        {kPMReversePortrait, 200, {0, 0, 378, 270}, {-9, -18, 387, 288}},
    };
    for (const Row& r : rows) {
        ASSERT_EQ(PMSetOrientation(mFormat, r.orientation, false), noErr);
        ASSERT_EQ(PMSetScale(mFormat, r.scale), noErr);
        PMRect page, paper;
        PMGetAdjustedPageRect(mFormat, &page);
        PMGetAdjustedPaperRect(mFormat, &paper);
        EXPECT_DOUBLE_EQ(page.bottom, r.page.bottom) << r.orientation << " " << r.scale;
        EXPECT_DOUBLE_EQ(page.right, r.page.right) << r.orientation << " " << r.scale;
        EXPECT_DOUBLE_EQ(paper.top, r.paper.top);
        EXPECT_DOUBLE_EQ(paper.left, r.paper.left);
        EXPECT_DOUBLE_EQ(paper.bottom, r.paper.bottom);
        EXPECT_DOUBLE_EQ(paper.right, r.paper.right);
    }
    EXPECT_EQ(PMSetOrientation(mFormat, 5, false), kPMInvalidParameter);
    EXPECT_EQ(PMSetScale(mFormat, 0), kPMInvalidParameter);
    // NaN compares false with everything, so a plain test for zero or less would let it through.
    EXPECT_EQ(PMSetScale(mFormat, NAN), kPMInvalidParameter);
}

TEST_F(PrintingTest, FlattenedFormatIsPinnedAndBadBytesAreRefused)
{
    PMSetOrientation(mFormat, kPMLandscape, false);
    PMSetScale(mFormat, 50);
    Handle flat = nullptr;
    ASSERT_EQ(PMFlattenPageFormat(mFormat, &flat), noErr);
    const std::string bytes = HandleBytes(flat);
    // Big-endian layout: a four-byte tag, version at offset 4, orientation at 6, then seven
    // doubles from offset 8, 8 + 7 * 8 = 64 bytes. Paper size and margins are stored upright and
    // unscaled even though the format is landscape at 50 percent. The explicit length is needed
    // because a C string would end at the first zero byte.
    const std::string expected(
        "QYPF\x00\x01\x00\x02"
        "\x40\x49\x00\x00\x00\x00\x00\x00"   // 50.0
        "\x40\x83\x20\x00\x00\x00\x00\x00"   // 612.0
        "\x40\x88\xC0\x00\x00\x00\x00\x00"   // 792.0
        "\x40\x32\x00\x00\x00\x00\x00\x00"   // 18.0
        "\x40\x42\x00\x00\x00\x00\x00\x00"   // 36.0
        "\x40\x32\x00\x00\x00\x00\x00\x00"
        "\x40\x42\x00\x00\x00\x00\x00\x00",
        64);
    EXPECT_EQ(bytes, expected);

    PMPageFormat back = nullptr;
    ASSERT_EQ(PMUnflattenPageFormat(flat, &back), noErr);
    PMOrientation o = 0;
    double scale = 0;
    PMGetOrientation(back, &o);
    PMGetScale(back, &scale);
    EXPECT_EQ(o, kPMLandscape);
    EXPECT_EQ(scale, 50.0);
    PMRelease(back);

    // Preferences bytes from anywhere: each fault is refused, nothing made.
    struct Row {
        const char* why;
        size_t offset;
        std::string patch;  // replaces the bytes at offset; "cut" shortens
    } rows[] = {
        {"wrong magic", 0, "QYPX"},
        {"unknown version", 4, std::string("\x00\x02", 2)},
        {"orientation 9", 6, std::string("\x00\x09", 2)},
        {"scale 0", 8, std::string(8, '\0')},
        {"scale NaN", 8, std::string("\x7F\xF8\x00\x00\x00\x00\x00\x00", 8)},
        {"paper of no width", 16, std::string(8, '\0')},
        {"margins wider than the paper", 40, std::string("\x40\x84\x00\x00\x00\x00\x00\x00", 8)},
        {"short", 63, "cut"},
    };
    for (const Row& r : rows) {
        std::string bad = expected;
        if (r.patch == "cut") bad.resize(r.offset);
        else bad.replace(r.offset, r.patch.size(), r.patch);
        Handle h = NewHandle(static_cast<Size>(bad.size()));
        std::memcpy(*h, bad.data(), bad.size());
        // A non-null start value makes the null check below prove that the failing call cleared
        // the output.
        PMPageFormat f = reinterpret_cast<PMPageFormat>(1);
        EXPECT_EQ(PMUnflattenPageFormat(h, &f), kPMInvalidPageFormat) << r.why;
        EXPECT_EQ(f, nullptr) << r.why;
        DisposeHandle(h);
    }
    DisposeHandle(flat);
}

TEST_F(PrintingTest, PagesDrawnThroughAPortReachAPDFFile)
{
    // The process id keeps test processes running at the same time from writing to one file.
    std::filesystem::path file = std::filesystem::temp_directory_path() /
                                 ("qyntel-print-" + std::to_string(::getpid()) + ".pdf");
    std::filesystem::remove(file);
    ASSERT_EQ(QySessionSetDestination(mSession, mSettings, kPMDestinationFile, file.string()), noErr);
    // Pages only inside a document.
    EXPECT_EQ(PMSessionBeginPage(mSession, mFormat, nullptr), kPMOutOfScope);
    ASSERT_EQ(PMSessionBeginDocument(mSession, mSettings, mFormat), noErr);
    // The refused second begin must leave the open document usable, since the pages below are
    // drawn into it.
    EXPECT_EQ(PMSessionBeginDocument(mSession, mSettings, mFormat), kPMOutOfScope);
    for (int page = 0; page < 2; ++page) {
        ASSERT_EQ(PMSessionBeginPage(mSession, mFormat, nullptr), noErr);
        GrafPtr port = nullptr;
        ASSERT_EQ(PMSessionGetGraphicsContext(mSession, &port), noErr);
        ASSERT_NE(port, nullptr);
        CGrafPtr savedPort;
        GDHandle savedDevice;
        GetGWorld(&savedPort, &savedDevice);
        SetGWorld(port, nullptr);
        // The right edge moves from 100 to 200, so the two pages differ in content.
        Rect r = {10, 10, 100, static_cast<SInt16>(100 + 100 * page)};
        PaintRect(&r);
        // The page's port spans the printable page in points.
        Rect bounds;
        GetPortBounds(port, &bounds);
        EXPECT_EQ(bounds.right - bounds.left, 540);
        EXPECT_EQ(bounds.bottom - bounds.top, 756);
        // The earlier port is put back before the page ends, so the page's own port is no longer
        // current by then.
        SetGWorld(savedPort, savedDevice);
        ASSERT_EQ(PMSessionEndPage(mSession), noErr);
    }
    EXPECT_EQ(PMSessionEndPage(mSession), kPMOutOfScope);
    ASSERT_EQ(PMSessionEndDocument(mSession), noErr);
    EXPECT_EQ(QySessionPageCount(mSession), 2);

    // Read only after the document has ended, in binary so that no byte is translated.
    std::ifstream in(file, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    std::string pdf = content.str();
    EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
    size_t pages = 0;
    for (size_t at = pdf.find("/Type /Page"); at != std::string::npos; at = pdf.find("/Type /Page", at + 1))
        if (pdf.compare(at, 12, "/Type /Pages") != 0) ++pages;
    EXPECT_EQ(pages, 2u);
    std::filesystem::remove(file);
}

TEST_F(PrintingTest, DialogsAnswerThroughTheService)
{
    // Answers are used in the order pushed: page setup, print, then a refused page setup. The flag
    // starts true and is expected true after the first dialog, so the false at the end has to be
    // written by a call.
    Boolean accepted = true;
    ThePrintDialogDouble().answers.Push([](PMPageFormat f, PMPrintSettings) {
        PMSetOrientation(f, kPMLandscape, false);
        return true;
    });
    ThePrintDialogDouble().answers.Push([](PMPageFormat, PMPrintSettings s) {
        PMSetFirstPage(s, 2, false);
        PMSetLastPage(s, 3, false);
        return true;
    });
    ThePrintDialogDouble().answers.Push([](PMPageFormat, PMPrintSettings) { return false; });
    ASSERT_EQ(PMSessionPageSetupDialog(mSession, mFormat, &accepted), noErr);
    EXPECT_TRUE(accepted);
    PMOrientation o = 0;
    PMGetOrientation(mFormat, &o);
    EXPECT_EQ(o, kPMLandscape);
    ASSERT_EQ(PMSessionPrintDialog(mSession, mSettings, mFormat, &accepted), noErr);
    UInt32 first = 0, last = 0;
    PMGetFirstPage(mSettings, &first);
    PMGetLastPage(mSettings, &last);
    EXPECT_EQ(first, 2u);
    EXPECT_EQ(last, 3u);
    PMSessionPageSetupDialog(mSession, mFormat, &accepted);
    EXPECT_FALSE(accepted);
    // Released objects are refused.
    PMPageFormat gone = nullptr;
    PMCreatePageFormat(&gone);
    PMRelease(gone);
    // The variable keeps its old non-null value after the release, so both calls here must
    // recognise a stale reference and not just a null one.
    EXPECT_EQ(PMRelease(gone), kPMInvalidParameter);
    EXPECT_EQ(PMSetScale(gone, 100), kPMInvalidParameter);
}
