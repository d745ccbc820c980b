#include "Source/Data/GraphingAlgsAndObjs/GVector.h"

#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/Utilities/Pic.h"
#include "Source/Data/GraphingAlgsAndObjs/SLayoutOptionRec.h"
#include "Tests/Support/RenderedPicture.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

bool PlotIsRed(const RGBColor& c) { return c.red > 0xC000 && c.green < 0x4000 && c.blue < 0x4000; }
bool PlotIsGreen(const RGBColor& c) { return c.red < 0x4000 && c.green > 0xC000 && c.blue < 0x4000; }

// Red pixels in column h.
SInt32 PlotRedInColumn(const RenderedPicture& shown, SInt32 h)
{
    SInt32 n = 0;
    for (SInt32 v = 0; v < shown.height; ++v) n += PlotIsRed(shown.At(h, v)) ? 1 : 0;
    return n;
}

}  // namespace

TEST(GVectorPlotTest, CurveBreaksOverLongRunsOfMissingBinsAndFillsDownToTheBaseline)
{
    // A ramp of 100 bins with bins 40..49 missing: more than 100 / 50 in a row.
    GVector ramp(100);
    for (SInt32 i = 0; i < 100; ++i) ramp.SetItem(i, float(i));
    for (SInt32 i = 40; i < 50; ++i) ramp.SetMissing(i);
    ramp.SetMissing(70);  // a single missing bin is bridged
    for (bool fill : {false, true}) {
        SCOPED_TRACE(fill);
        SLayoutOptionRec options;
        options.lineColor = kRed;
        options.fillColor = kGreen;
        options.filled = fill ? 1 : 0;
        auto pic = std::make_unique<Pic>("Curve");
        Rect frame{0, 0, 100, 200};
        {
            StPicOpen open(pic.get(), frame);
            ramp.Plot(0, 99, 200, 99, 0.0, 100.0, &options);
        }
        RenderedPicture shown(pic.get(), 200, 100);
        shown.WritePNG(fill ? "kinetics-vector-plot-filled.png" : "kinetics-vector-plot.png");
        // Bin i lies at x = 2 i, y = 99 - 0.99 i.
        EXPECT_GT(PlotRedInColumn(shown, 40), 0);
        EXPECT_GT(PlotRedInColumn(shown, 141), 0) << "bridged over bin 70";
        for (SInt32 h = 82; h < 98; ++h) EXPECT_EQ(PlotRedInColumn(shown, h), 0) << h;
        // Filled: under the curve, above the baseline.
        EXPECT_EQ(PlotIsGreen(shown.At(160, 90)), fill);
        EXPECT_FALSE(PlotIsGreen(shown.At(160, 5)));
    }
}

TEST(GVectorPlotTest, DifferenceCurveScalesHalfTheHeightTo0025)
{
    GVector difference(50);
    for (SInt32 i = 0; i < 50; ++i) difference.SetItem(i, i < 25 ? 0.0125f : -1.0f);
    Rect frame{0, 0, 100, 200};
    std::unique_ptr<Pic> pic(difference.PlotDifference(frame, nullptr));
    ASSERT_NE(pic, nullptr);
    RenderedPicture shown(pic.get(), 200, 100);
    shown.WritePNG("kinetics-difference-plot.png");
    // The zero line at 50; 0.0125 is a quarter of the height above it.
    EXPECT_TRUE(PlotIsGreen(shown.At(60, 25)));
    EXPECT_FALSE(PlotIsGreen(shown.At(60, 50)));
    // Far below the scale: the curve drops to the frame's bottom and stays there.
    bool reachesBottom = false;
    for (SInt32 h = 95; h < 102; ++h) reachesBottom = reachesBottom || PlotIsGreen(shown.At(h, 98));
    EXPECT_TRUE(reachesBottom);
    for (SInt32 v = 0; v < 99; ++v) EXPECT_FALSE(PlotIsGreen(shown.At(150, v))) << v;
}
