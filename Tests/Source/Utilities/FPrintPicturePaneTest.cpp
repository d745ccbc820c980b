// A picture window's Print command through the application's print job,
// into a PDF file.
#include "SClass/PanesAndViews/SPicturePrintService.h"
#include "SClass/PanesAndViews/SPictureWindow.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "Source/Data/Utilities/FPrinting.h"
#include "Tests/Support/ExternalTools.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

class FPrintPicturePaneTest : public AppWindowsTest {
protected:
    void SetUp() override
    {
        AppWindowsTest::SetUp();
        ThePrintDialogDouble().Reset();
        fOld = PicturePrintService::Install(nullptr);
        InstallPicturePrinting();
    }
    void TearDown() override
    {
        PicturePrintService::Install(fOld);
        ThePrintDialogDouble().Reset();
        AppWindowsTest::TearDown();
    }
    IPicturePrintService* fOld = nullptr;
};

}  // namespace

TEST_F(FPrintPicturePaneTest, WindowPrintsItsPictureAloneCentredAndEnlarged)
{
    const fs::path file = exttools::OutputDir("print-test") / "picture-window.pdf";
    fs::remove(file);
    ThePrintDialogDouble().answers.Push([file](PMPageFormat, PMPrintSettings settings) {
        QySetPrintSettingsFile(settings, file.string());
        return true;
    });
    // A black block of 120 x 80: wider than tall, so the page turns.
    auto* pic = new Pic("printed");
    Rect frame{0, 0, 80, 120};
    {
        StPicOpen open(pic, frame);
        sPicGraph.PaintRect(&frame);
    }
    SPictureWindow* window = SPictureWindow::MakePictWindow(pic, kPictureWindowID, SString("Printed").PStr());
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->ObeyCommand(cmd_Print, nullptr));
    delete window;
    ASSERT_TRUE(fs::exists(file));

    for (const char* tool : {"pdfinfo", "pdftoppm"})
        if (!exttools::HasTool(tool)) GTEST_SKIP() << tool << " (poppler-utils) not on PATH";
    std::string text;
    ASSERT_EQ(exttools::RunTool({"pdfinfo", file.string()}, text), 0);
    EXPECT_EQ(exttools::InfoField(text, "Pages:"), "1");
    EXPECT_EQ(exttools::InfoField(text, "Page size:").rfind("792 x 612 pts", 0), 0u);
    const exttools::GrayPage page = exttools::RenderFirstPage(file);
    ASSERT_FALSE(page.isNull());
    // Landscape Letter, printable page 756 x 540 from (18, 36): the block is
    // enlarged about 6.25 times to some 750 x 500 and centred, with no bands.
    EXPECT_GT(page.DarkIn(40, 80, 750, 530), 0.98 * 710 * 450) << "the picture, enlarged";
    EXPECT_EQ(page.DarkIn(0, 0, 792, 30), 0) << "nothing above";
    EXPECT_EQ(page.DarkIn(0, 582, 792, 612), 0) << "nothing below";
    EXPECT_EQ(page.DarkIn(0, 0, 15, 612), 0) << "nothing left";
    // The paper keeps the picture's proportions: the page drawn is the
    // printable page, not stretched into other margins.
    const std::vector<int> b = page.DarkBounds();
    ASSERT_GT(b[3] - b[1], 0);
    EXPECT_NEAR(double(b[2] - b[0]) / (b[3] - b[1]), 1.5, 0.02);
    EXPECT_NEAR(b[0], 21, 4);
    EXPECT_NEAR(b[1] + b[3], 36 * 2 + 540, 6) << "centred down the printable page";
}
