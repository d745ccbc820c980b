// The plot bitmap: transparent copies of a no-fill bitmap, the transfer
// mode stand-in, sizes and overwriting another bitmap's pixels.
#include "SClass/Utilities/CMultiPlotBitMap.h"

#include "SClass/Utilities/SPicGraphics.h"
#include "Tests/Source/Utilities/PicTestSupport.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

namespace {


// A 4 x 4 bitmap on back with its top-left pixel red.
void PaintCorner(CMultiPlotBitMap& bitmap)
{
    bitmap.BeginDrawing();
    const Rect px{0, 0, 1, 1};
    ::RGBForeColor(&kRed);
    ::PaintRect(&px);
    bitmap.EndDrawing();
}

TEST(PlotBitmapTest, NoFillBackgroundCopiesTransparently)
{
    InstallServiceDoubles();
    struct Case {
        RGBColor back;
        short mode;        // as passed to CopyFromRect
        short ownMode;     // the bitmap's transfer mode
        int redPixels, bluePixels;
    } cases[] = {
        // The no-fill colour: white, copied in transparent mode; the blue
        // destination shows through everywhere but the painted pixel.
        {gColorOfNoFill, -99, transparent, 1, 15},
        // White copies over everything.
        {{0xFFFF, 0xFFFF, 0xFFFF}, -99, srcCopy, 1, 0},
        // An explicit mode wins over the bitmap's own.
        {gColorOfNoFill, srcCopy, transparent, 1, 0},
    };
    for (const auto& c : cases) {
        CMultiPlotBitMap bitmap(32, 4, 4, c.back);
        EXPECT_EQ(bitmap.GetXferMode(), c.ownMode);
        PaintCorner(bitmap);
        pictest::World world(4, 4);
        const Rect all = world.Bounds();
        ::RGBForeColor(&kBlue);
        ::PaintRect(&all);
        bitmap.CopyFromRect(all, c.mode, nullptr);
        int red = 0, blue = 0;
        const std::vector<UInt16> px = world.Pixels();
        for (size_t k = 0; k < px.size(); k += 3) {
            red += px[k] == 0xFFFF && px[k + 1] == 0 && px[k + 2] == 0;
            blue += px[k] == 0 && px[k + 1] == 0 && px[k + 2] == 0xFFFF;
        }
        EXPECT_EQ(red, c.redPixels) << c.mode;
        EXPECT_EQ(blue, c.bluePixels) << c.mode;
    }
}

TEST(PlotBitmapTest, InfoSizeAndOverwrite)
{
    InstallServiceDoubles();
    CMultiPlotBitMap source(32, 4, 3, RGBColor{0xFFFF, 0xFFFF, 0xFFFF});
    CMultiPlotBitMap target(32, 4, 3, kBlue);
    EXPECT_EQ(source.GetObjectSize(), 4 * 3 * 32 / 8);
    EXPECT_TRUE(source.GetBounds() == (Rect{0, 0, 3, 4}));
    short depth, width, height;
    RGBColor back;
    PixMapHandle map;
    target.GetInfoForDrawing(depth, width, height, back, map);
    EXPECT_EQ(depth, 32);
    EXPECT_EQ(width, 4);
    EXPECT_EQ(height, 3);
    EXPECT_EQ(back, kBlue);
    EXPECT_NE(map, nullptr);

    PaintCorner(source);
    target.OverwriteBitMap(&source);
    pictest::World world(4, 3);
    target.CopyFromRect(world.Bounds(), -99, nullptr);
    RGBColor corner, rest;
    GetCPixel(0, 0, &corner);
    GetCPixel(2, 2, &rest);
    EXPECT_EQ(corner, kRed);
    EXPECT_EQ(rest, (RGBColor{0xFFFF, 0xFFFF, 0xFFFF}));   // the source's white, not blue
}

}  // namespace
