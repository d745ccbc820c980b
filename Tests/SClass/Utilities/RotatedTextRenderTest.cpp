// Rotated text boxes read the same way on the screen (the turned bitmap), in
// SVG (rendered by rsvg-convert) and in PDF (rendered by pdftoppm): left
// turns clockwise and reads downwards, right turns counter-clockwise and
// reads upwards. The text starts with a run of tall glyphs and ends with
// dots, so the ink shows which end is the start and which side the baseline.
#include "Platform/QuickDraw/Fonts.h"
#include "Platform/QuickDraw/QDOffscreen.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "SClass/ObjectDrawing/ObTextLayout.h"
#include "SClass/Strings/SStringTable.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "Tests/Support/ExternalTools.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <QtGui/QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

const Rect kRotatedFrame{0, 0, 200, 240};
const Rect kLeftBox{20, 30, 190, 80};     // turned clockwise
const Rect kRightBox{20, 150, 190, 200};  // turned counter-clockwise
const char* const kRotatedSample = "llllllll........";

// The ink of one box's column band: its bounds, and which way the tall run
// and the baseline lie.
struct RotatedInk {
    int count = 0;
    int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
    int topSpread = 0, bottomSpread = 0;   // the width of the ink in each half
    double dotsX = 0;                      // mean column of the ink in the narrower half
};

RotatedInk RotatedInkIn(const QImage& image, int bandLeft, int bandRight)
{
    RotatedInk ink;
    auto dark = [&image](int x, int y) { return qGray(image.pixel(x, y)) < 110; };
    for (int y = 0; y < image.height(); ++y)
        for (int x = bandLeft; x < bandRight; ++x)
            if (dark(x, y)) {
                ++ink.count;
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y);
            }
    if (ink.count == 0) return ink;
    const int middle = (ink.top + ink.bottom) / 2;
    int lo[2] = {1 << 20, 1 << 20}, hi[2] = {-1, -1};
    double sum[2] = {0, 0};
    int n[2] = {0, 0};
    for (int y = ink.top; y <= ink.bottom; ++y)
        for (int x = bandLeft; x < bandRight; ++x)
            if (dark(x, y)) {
                const int half = y <= middle ? 0 : 1;
                lo[half] = std::min(lo[half], x);
                hi[half] = std::max(hi[half], x);
                sum[half] += x;
                ++n[half];
            }
    ink.topSpread = hi[0] - lo[0] + 1;
    ink.bottomSpread = hi[1] - lo[1] + 1;
    const int dots = ink.topSpread < ink.bottomSpread ? 0 : 1;
    ink.dotsX = n[dots] > 0 ? sum[dots] / n[dots] : 0;
    return ink;
}

// Clockwise: the tall run at the top, the dots (the baseline) on the left of
// the ink. Counter-clockwise: the tall run at the bottom, the dots right.
void ExpectReadsAsTurned(const QImage& image, const char* what)
{
    SCOPED_TRACE(what);
    ASSERT_EQ(image.size(), QSize(240, 200));
    const RotatedInk down = RotatedInkIn(image, kLeftBox.left - 10, kLeftBox.right + 10);
    const RotatedInk up = RotatedInkIn(image, kRightBox.left - 10, kRightBox.right + 10);
    ASSERT_GT(down.count, 30);
    ASSERT_GT(up.count, 30);
    EXPECT_GT(down.topSpread, down.bottomSpread + 2) << "clockwise text starts at the top";
    EXPECT_LT(down.dotsX, (down.left + down.right) / 2.0) << "clockwise glyphs' tops face right";
    EXPECT_GT(up.bottomSpread, up.topSpread + 2) << "counter-clockwise text starts at the bottom";
    EXPECT_GT(up.dotsX, (up.left + up.right) / 2.0) << "counter-clockwise glyphs' tops face left";
    // Flush left: the start hugs the box's top (clockwise) or bottom.
    EXPECT_NEAR(down.top, kLeftBox.top, 4);
    EXPECT_NEAR(up.bottom, kRightBox.bottom, 4);
    // The first line's glyphs stay inside their box.
    EXPECT_LT(down.right, kLeftBox.right);
    EXPECT_GT(up.left, kRightBox.left);
}

class RotatedTextRender : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallServiceDoubles();
        GetGWorld(&fSavedPort, &fSavedDevice);
        ASSERT_EQ(NewGWorld(&fWorld, 32, &kRotatedFrame, nullptr, nullptr, 0), noErr);
        SetGWorld(fWorld, nullptr);
        EraseRect(&kRotatedFrame);
        TextTraitsRecord traits{};
        traits.size = 18;
        traits.fontNumber = kFontIDHelvetica;
        traits.mode = srcOr;
        traits.fontName[0] = 9;
        std::memcpy(&traits.fontName[1], "Helvetica", 9);
        Rect frame = kRotatedFrame;
        StPicOpen open(&fPic, frame);
        SetGWorld(fWorld, nullptr);   // draw where the pixels can be seen
        Rect used{};
        DrawTextBox(SString(kRotatedSample), kLeftBox, traits, true, used, true, true, false, kRotationLeft);
        DrawTextBox(SString(kRotatedSample), kRightBox, traits, true, used, true, true, false, kRotationRight);
    }
    void TearDown() override
    {
        SetGWorld(fSavedPort, fSavedDevice);
        DisposeGWorld(fWorld);
    }

    Pic fPic{"rotated"};
    GWorldPtr fWorld = nullptr;
    CGrafPtr fSavedPort = nullptr;
    GDHandle fSavedDevice = nullptr;
};

TEST_F(RotatedTextRender, ScreenSvgAndPdfTurnTheSameWay)
{
    const auto screenPath = exttools::OutputDir("picture_exports") / "rotated_text_screen.png";
    ASSERT_TRUE(QySaveGWorldPNG(fWorld, screenPath.string().c_str()));
    ExpectReadsAsTurned(QImage(QString::fromStdString(screenPath.string())), "turned bitmap on the screen");

    Rect frame = kRotatedFrame;
    SString svg;
    SStringTable images;
    fPic.RenderAsSVG(frame, svg, false, images);
    const auto svgPath = exttools::WriteOutputFile(exttools::OutputDir("picture_exports") / "rotated_text.svg",
        svg.Data(), size_t(svg.Length()));
    SString pdf;
    fPic.RenderAsPDF(frame, pdf);
    const auto pdfPath = exttools::WriteOutputFile(exttools::OutputDir("picture_exports") / "rotated_text.pdf",
        pdf.Data(), size_t(pdf.Length()));

    const std::string rsvg = exttools::FindTool("rsvg-convert");
    const std::string pdftoppm = exttools::FindTool("pdftoppm");
    if (rsvg.empty()) GTEST_SKIP() << "rsvg-convert is not installed";
    const auto svgPng = exttools::OutputDir("picture_exports") / "rotated_text_svg.png";
    auto run = exttools::RunTool({rsvg, "-b", "white", "-o", svgPng.string(), svgPath.string()},
        exttools::ToolOutput::kStdoutAndStderr);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    ExpectReadsAsTurned(QImage(QString::fromStdString(svgPng.string())), "SVG");

    if (pdftoppm.empty()) GTEST_SKIP() << "pdftoppm is not installed";
    const auto pdfPrefix = exttools::OutputDir("picture_exports") / "rotated_text_pdf";
    run = exttools::RunTool({pdftoppm, "-r", "72", "-png", "-singlefile", pdfPath.string(), pdfPrefix.string()},
        exttools::ToolOutput::kStdoutAndStderr);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    ExpectReadsAsTurned(QImage(QString::fromStdString(pdfPrefix.string() + ".png")), "PDF");
}

}  // namespace
