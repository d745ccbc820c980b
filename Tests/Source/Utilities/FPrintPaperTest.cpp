// The paper chosen in page setup: kept in the preferences, read back by
// every job and printed on; printed pages at the printer's resolution.
#include "Source/Data/Utilities/FPrinting.h"

#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Tests/Support/ExternalTools.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

constexpr double kA4Width = 595.276;
constexpr double kA4Height = 841.89;

class FPrintPaperTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ThePrintDialogDouble().Reset();
        gPrinting = nullptr;
    }
    void TearDown() override
    {
        ThePrintDialogDouble().Reset();
        gPrinting = nullptr;
    }
    GenericPreferences mPrefs;
};

std::unique_ptr<Pic> PaperTestPicture(SInt16 inWidth, SInt16 inHeight)
{
    auto pic = std::make_unique<Pic>("paper test");
    Rect frame{0, 0, inHeight, inWidth};
    {
        StPicOpen recording(pic.get(), frame);
        sPicGraph.PaintRect(&frame);
    }
    return pic;
}

}  // namespace

TEST_F(FPrintPaperTest, PageSetupPaperIsKeptAndPrintedOn)
{
    struct Row {
        const char* name;
        double paperW, paperH;
        PMOrientation orientation;
        SInt32 paperWide, paperHigh;  // as the job reads it back
        const char* printed;          // pdfinfo's page size of a tall picture
    } rows[] = {
        {"Letter", 612, 792, kPMPortrait, 612, 792, "612 x 792 pts"},
        {"A4", kA4Width, kA4Height, kPMPortrait, 595, 841, "595 x 842 pts"},
        {"A4 landscape", kA4Width, kA4Height, kPMLandscape, 841, 595, "595 x 842 pts"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ThePrintDialogDouble().answers.Push([r](PMPageFormat format, PMPrintSettings) {
            EXPECT_EQ(QySetPaper(format, r.paperW, r.paperH, PMRect{18, 36, 18, 36}), noErr);
            PMSetOrientation(format, r.orientation, false);
            return true;
        });
        long error = -1;
        FPrinting model(error, &mPrefs);
        ASSERT_EQ(error, 0);
        EXPECT_TRUE(model.PageSetupDialog());
        // The page model measures the paper portrait at 100 %.
        EXPECT_EQ(model.pageWidth, static_cast<SInt32>(r.paperW - 72));
        EXPECT_EQ(model.pageHeight, static_cast<SInt32>(r.paperH - 36));
        gPrinting = &model;
        EXPECT_FLOAT_EQ(FPrinting::GetAspectRatio(true, false, false),
                        float(model.pageHeight - 60) / float(model.pageWidth));
        gPrinting = nullptr;

        // A later job reads the stored paper, as the person left it.
        FPrint job(&mPrefs, nullptr);
        const SDimension32 paper = job.GetCurrentPaperSize();
        EXPECT_EQ(paper.width, r.paperWide);
        EXPECT_EQ(paper.height, r.paperHigh);

        const fs::path file = exttools::OutputDir("print-test") / "paper.pdf";
        fs::remove(file);
        ThePrintDialogDouble().answers.Push([file](PMPageFormat, PMPrintSettings settings) {
            QySetPrintSettingsFile(settings, file.string());
            return true;
        });
        auto pic = PaperTestPicture(300, 400);
        PageLayout layout;
        FPrint::NoHeadersLayout(layout, &mPrefs);
        EXPECT_TRUE(job.PrintOnePage(pic.get(), 4, layout, true));
        if (!exttools::HasTool("pdfinfo")) GTEST_SKIP() << "pdfinfo (poppler-utils) not on PATH";
        std::string text;
        ASSERT_EQ(exttools::RunTool({"pdfinfo", file.string()}, text), 0);
        EXPECT_EQ(exttools::InfoField(text, "Page size:").rfind(r.printed, 0), 0u)
            << exttools::InfoField(text, "Page size:");
    }
}

TEST_F(FPrintPaperTest, PagesArePrintedFinerThanOnePixelAPoint)
{
    // A small picture enlarged ten times and a page at 100 %: both reach
    // the paper at some 300 dpi, not at the page's own points.
    const struct {
        const char* name;
        SInt16 width, height;
        bool enlarge;
    } rows[] = {{"enlarged", 54, 72, true}, {"at 100 %", 300, 400, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const fs::path file = exttools::OutputDir("print-test") / "resolution.pdf";
        fs::remove(file);
        auto pic = PaperTestPicture(r.width, r.height);
        PageLayout layout;
        FPrint::NoHeadersLayout(layout, &mPrefs);
        FPrint job(&mPrefs, nullptr);
        QySetPrintSettingsFile(job.GetPrintSettings(), file.string());
        ASSERT_TRUE(job.PrintPicOnOnePage(pic.get(), 4, layout, r.enlarge, 1, 1));
        if (!exttools::HasTool("pdfimages")) GTEST_SKIP() << "pdfimages (poppler-utils) not on PATH";
        const auto sizes = exttools::PageImageSizes(file);
        ASSERT_EQ(sizes.size(), 1u);
        // The printable page is 540 x 756 points: 300 dpi is about 2250 x 3150.
        EXPECT_GE(sizes[0].first, 2200);
        EXPECT_GE(sizes[0].second, 3100);
    }
}
