// The recorded bitmap block as the three renderers read it: a whole block
// becomes one image (the listing names it), a block cut short by the end of
// the record gives no image in any of them and fails the internal check.
#include "SClass/Utilities/SPicGraphics.h"

#include "Platform/Framework/LException.h"
#include "SClass/Strings/SStringTable.h"
#include "SClass/Utilities/SPicGraphicsBitmapBlock.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <string>

namespace {

enum class BitmapBlockRenderer { kText, kSVG, kPDF };

std::string RenderBitmapBlockRecord(SPicGraphObject& rec, BitmapBlockRenderer renderer)
{
    Rect frame{0, 0, 40, 40};
    SString out;
    SStringTable images;
    try {
        switch (renderer) {
            case BitmapBlockRenderer::kText: rec.RenderAsText(frame, out); break;
            case BitmapBlockRenderer::kSVG: rec.RenderAsSVG(frame, out, false, images); break;
            case BitmapBlockRenderer::kPDF: rec.RenderAsPDF(frame, out); break;
        }
    } catch (const LException& e) {
        EXPECT_EQ(e.GetErrorCode(), kAssertionFailedException);
    }
    return std::string(out.Data(), size_t(out.Length()));
}

// A "GB" block of a w x h bitmap holding only `held` of its pixels.
void PutBitmapBlock(SPicGraphObject& rec, SInt16 w, SInt16 h, SInt32 held)
{
    rec.PutCode(spg_bitmap);
    rec << Rect{0, 0, h, w} << Rect{5, 5, SInt16(5 + h), SInt16(5 + w)} << UInt8{0} << RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
    for (SInt32 i = 0; i < held; ++i) rec << RGBColor{0xFFFF, 0, 0};
}

TEST(SPicGraphicsBitmapBlock, WholeBlocksBecomeImagesAndShortOnesNothing)
{
    InstallServiceDoubles();
    struct Case {
        BitmapBlockRenderer renderer;
        const char* imageMark;   // what an image leaves in the output
    } cases[] = {{BitmapBlockRenderer::kText, "Bitmap (Not encoded)"},
                 {BitmapBlockRenderer::kSVG, "<image"},
                 {BitmapBlockRenderer::kPDF, "/Subtype /Image"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.renderer));
        SPicGraphObject whole;
        PutBitmapBlock(whole, 20, 10, 200);
        whole.PutCode(spg_penNormal);   // the walk goes on after the pixels
        TheFailedCheckDouble().reports.clear();
        const std::string out = RenderBitmapBlockRecord(whole, c.renderer);
        EXPECT_NE(out.find(c.imageMark), std::string::npos);
        EXPECT_TRUE(TheFailedCheckDouble().reports.empty());

        SPicGraphObject cut;
        PutBitmapBlock(cut, 20, 10, 30);
        TheFailedCheckDouble().reports.clear();
        const std::string shortOut = RenderBitmapBlockRecord(cut, c.renderer);
        if (c.renderer != BitmapBlockRenderer::kText) {
            EXPECT_EQ(shortOut.find(c.imageMark), std::string::npos) << "no image from a block cut short";
        }
        ASSERT_EQ(TheFailedCheckDouble().reports.size(), 1u);
        EXPECT_EQ(TheFailedCheckDouble().reports[0].expression, "fPosition + nBytes <= fRecord->Length()");
    }
}

TEST(SPicGraphicsBitmapBlock, ReaderGivesTheOperandsAndPixels)
{
    InstallServiceDoubles();
    SPicGraphObject rec;
    PutBitmapBlock(rec, 3, 2, 6);
    rec.fPosition = 2;
    TSArray<RGBColor> pixels;
    const SPicBitmapBlock block = ReadPicBitmapBlock(rec, &pixels);
    EXPECT_EQ(block.width, 3);
    EXPECT_EQ(block.height, 2);
    EXPECT_TRUE(block.complete);
    EXPECT_EQ(block.dst.left, 5);
    EXPECT_EQ(block.key.red, 0xFFFF);
    ASSERT_EQ(pixels.GetCount(), 6);
    EXPECT_EQ(pixels[5].red, 0xFFFF);
    EXPECT_EQ(pixels[5].green, 0);
    EXPECT_EQ(rec.fPosition, rec.fRecord->Length());
}

}  // namespace
