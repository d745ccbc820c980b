/*
 * Gives print tests a fixture that steers the print dialog into a PDF file and then inspects that
 * file with command-line tools. A test queues an answer with AcceptPrintInto, runs its job and
 * calls CheckPrintedPdf, which runs the tools, parses their text and counts dark pixels on the
 * rendered first page. The fixture's preferences are what the layouts are made from. Tool output
 * and PDFs share one directory beside the test program.
 */
#pragma once
// Printing into PDF files in tests: prepared print-dialog answers, the
// real PDF tools run with an argument vector, and rendered pages read back.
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

// POSIX leaves this declaration to the program; it passes the test's own environment on to the
// tools.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// Found through the running program's own link, so the place does not depend on the current
// directory. An existing directory is no error.
inline fs::path PrintTestDir()
{
    auto dir = fs::read_symlink("/proc/self/exe").parent_path() / "print-test";
    fs::create_directories(dir);
    return dir;
}

// Tries the PATH entries in turn for a file that may be executed. Empty entries are skipped, and
// an unset PATH counts as having no tools.
inline bool PrintTestHasTool(const std::string& inTool)
{
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && ::access((fs::path(dir) / inTool).c_str(), X_OK) == 0) return true;
    return false;
}

// Runs a tool with an argument vector; its standard output goes to outText.
inline int PrintTestRunTool(const std::vector<std::string>& inArgs, std::string& outText)
{
    // One file per process: the suites run side by side.
    const fs::path out = PrintTestDir() / ("tool-output-" + std::to_string(::getpid()) + ".txt");
    // These redirections take effect in the child alone: standard output replaces the file's old
    // content, and error output is dropped.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The pointers borrow the strings of inArgs, which outlive the call. The first one names the
    // program, so inArgs must not be empty, and the list has to end with a null.
    std::vector<char*> argv;
    for (const std::string& a : inArgs) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // Stays -1 if the tool cannot be started; that does not read as a normal exit, so the function
    // returns -1, as it does for a tool ended by a signal.
    int status = -1;
    // Waiting for the child ensures its output is complete before the file is read.
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    outText = text.str();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The value of a "Name:   value" line of pdfinfo's report.
inline std::string PrintTestInfoField(const std::string& inReport, const std::string& inName)
{
    std::stringstream lines(inReport);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(inName, 0) == 0) {
            // Skips the padding, so "Pages:          3" gives "3". The rest of the line is kept,
            // which is why page sizes are compared by their beginning.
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
    // Rows follow one another: on a page 612 wide, x 10 of row 2 is at 2 * 612 + 10 = 1234. The
    // caller keeps x and y inside the page.
    int gray(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// After the header exactly one separator byte is taken, because a formatted read would also
// swallow leading pixels that look like white space. A missing file, another format or too few
// pixels gives a page for which isNull is true.
inline PrintTestGrayPage PrintTestReadPgm(const fs::path& inFile)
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
inline std::unique_ptr<Pic> PrintTestPicture(SInt16 inWidth, SInt16 inHeight)
{
    auto pic = std::make_unique<Pic>("print test");
    // Top, left, bottom, right: the height comes before the width.
    Rect frame{0, 0, inHeight, inWidth};
    {
        // The inner block ends the recorder's life before the picture is returned.
        StPicOpen recording(pic.get(), frame);
        sPicGraph.PaintRect(&frame);
    }
    return pic;
}

// Holds the state one test shares with its jobs. The dialog answers are cleared on both sides, so
// one left unused cannot reach the next test.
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
        // An old file would let the existence check pass without anything having been printed.
        fs::remove(inFile);
        // Captured by value, since the answer runs only after this function has returned.
        ThePrintDialogDouble().answers.Push([inFile, inFirst, inLast](PMPageFormat, PMPrintSettings settings) {
            QySetPrintSettingsFile(settings, inFile.string());
            PMSetFirstPage(settings, inFirst, false);
            // Zero leaves the last page unset; 2 and 3 would print the second and third page.
            if (inLast > 0) PMSetLastPage(settings, inLast, false);
            return true;
        });
    }

    PageLayout DecoratedLayout()
    {
        PageLayout layout;
        SString none;
        FPrint::DefaultLayout(layout, &mPrefs, nullptr, none, none);
        // Fresh arrays drop the texts that came from the preferences, while the other values set
        // by DefaultLayout stay.
        layout.headerFields = SStringArray();
        layout.footerFields = SStringArray();
        const char* header[] = {"HEADER LEFT WWWW", "#page", "HEADER RIGHT"};
        const char* footer[] = {"", "", "", "FOOTER WWWW", "Page #page of #totalPages", "FOOTER"};
        for (int i = 0; i < 3; ++i) *layout.headerFields[i] = SString(header[i]);
        for (int i = 0; i < 6; ++i) *layout.footerFields[i] = SString(footer[i]);
        layout.textTraits.size = 14;
        // Black text falls below the gray level of 96 that counts as ink.
        layout.textTraits.color = RGBColor{0, 0, 0};
        return layout;
    }

    // Checks a printed PDF with the real tools: qpdf, the page count and
    // page size pdfinfo reports, and ink in header, body and footer of page 1.
    void CheckPrintedPdf(const fs::path& inFile, int inPages, const char* inPageSize, bool inDecorated = true)
    {
        // Checked before looking for the tools, so a job that wrote nothing fails even where they
        // are not installed.
        ASSERT_TRUE(fs::exists(inFile));
        std::string text;
        for (const char* tool : {"qpdf", "pdfinfo", "pdftoppm"})
            if (!PrintTestHasTool(tool)) GTEST_SKIP() << tool << " not on PATH";
        EXPECT_EQ(PrintTestRunTool({"qpdf", "--check", inFile.string()}, text), 0) << text;
        ASSERT_EQ(PrintTestRunTool({"pdfinfo", inFile.string()}, text), 0);
        EXPECT_EQ(PrintTestInfoField(text, "Pages:"), std::to_string(inPages));
        EXPECT_EQ(PrintTestInfoField(text, "Page size:").rfind(inPageSize, 0), 0u) << PrintTestInfoField(text, "Page size:");
        const fs::path stem = inFile.parent_path() / (inFile.stem().string() + "-page");
        // At 72 dpi one pixel is one point, so the rows counted below are page points. With
        // -singlefile the name is the stem plus .pgm, without a page number.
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
        // On a page 792 high the header is sought in rows 18 to 48, the body in 60 to 732 and the
        // footer in 744 to 774.
        EXPECT_GT(darkIn(18, 48), 20) << "header";
        EXPECT_GT(darkIn(60, h - 60), 1000) << "body";
        EXPECT_GT(darkIn(h - 48, h - 18), 20) << "footer";
    }

    GenericPreferences mPrefs;
};

}  // namespace
