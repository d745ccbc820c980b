// Range markers over the histogram of a real file, drawn in their gate
// colours into one recorded picture as a graph does, then played into an
// offscreen world: the ends and bars show in the gate colour, the bands are
// tinted, and nothing lands outside the 256 x 256 frame.
#include "SClass/ObjectDrawing/ObRangeMarker.h"

#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/Utilities/Pic.h"
#include "Source/Data/GraphingAlgsAndObjs/SLayoutOptionRec.h"
#include "Tests/Source/GraphingAlgsAndObjs/GHistogramTestSupport.h"
#include "Tests/Source/Utilities/PicTestSupport.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

TEST(RangeMarkerHistogramShotTest, RangesInTheirGateColoursOverARealHistogram)
{
    histtest::SharedFCSFile file("111.fcs");
    if (!file.Available())
        QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");
    ASSERT_EQ(file.ParseResult(), 0);
    FCSFileStream& s = file.Stream();
    GHistogram h(s.GetParm(1), nullptr, -1, 256, 0, -1, false, false);
    h.Smooth(-1, 0, 99999999);
    SLayoutOptionRec o;
    o.lineColor = kBlack;
    o.fillColor = kGray3;
    o.filled = 1;
    o.penWidth = 1;
    o.automaticY = 0;

    // The second range runs past the frame's right edge.
    struct Marker {
        SInt16 h0, h1, level;
        RGBColor colour;
        bool tinted;
    } markers[] = {{40, 110, 60, kRed, true}, {150, 300, 200, kBlue, false}};
    std::vector<std::unique_ptr<ObRangeMarker>> ranges;
    for (const Marker& m : markers) {
        auto r = std::make_unique<ObRangeMarker>(SDimension16{256, 256}, false);
        r->Select(false);
        Point pts[2] = {P(m.h0, m.level), P(m.h1, m.level)};
        r->SetVertices(pts, 2);
        r->UndefineColor();   // drawn in the gate colour
        r->SetTinting(m.tinted);
        ranges.push_back(std::move(r));
    }

    Pic picture;
    Rect bounds = {0, 0, 300, 300};
    {
        StPicOpen recording(&picture, bounds);
        h.Plot(0, 256, 256, 256, 0, 0, &o);
        for (size_t i = 0; i < ranges.size(); ++i) {
            RGBColor colour = markers[i].colour;
            ranges[i]->DrawSelf(&colour, 1, 0, 0);
        }
    }
    pictest::World world(300, 300);
    picture.Draw(&bounds);
    const std::vector<UInt16> p = world.Pixels();
    auto at = [&](int x, int y) {
        const size_t i = (static_cast<size_t>(y) * 300 + static_cast<size_t>(x)) * 3;
        return RGBColor{p[i], p[i + 1], p[i + 2]};
    };
    auto same = [](RGBColor a, RGBColor b) { return (a.red >> 8) == (b.red >> 8) && (a.green >> 8) == (b.green >> 8) && (a.blue >> 8) == (b.blue >> 8); };
    const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};

    // Ends and bars in the gate colours; the far end pinned to the frame.
    EXPECT_TRUE(same(at(40, 58), kRed));
    EXPECT_TRUE(same(at(110, 64), kRed));
    EXPECT_TRUE(same(at(75, 60), kRed));
    EXPECT_TRUE(same(at(150, 198), kBlue));
    EXPECT_TRUE(same(at(200, 200), kBlue));
    // The red band is tinted over the frame's height, beside it is not.
    const RGBColor band = at(75, 5), beside = at(130, 5);
    EXPECT_GT(band.red, band.green + 0x2000);
    EXPECT_TRUE(same(beside, white));
    // The histogram is there, and nothing outside the frame.
    int plotted = 0, outside = 0;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 300; ++x) {
            if (same(at(x, y), white))
                continue;
            if (x > 256 || y > 256)
                ++outside;
            else if (x > 120 && x < 256 && y > 100)
                ++plotted;
        }
    EXPECT_GT(plotted, 500);
    EXPECT_EQ(outside, 0);
    EXPECT_TRUE(pictest::SavePNG(world, "histogram-with-ranges.png"));
}
