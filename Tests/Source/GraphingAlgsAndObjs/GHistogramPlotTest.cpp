/*
 * Histogram plots are recorded into a QuickDraw picture, the picture is replayed into a small
 * white pixel world, and the checks ask where the marks landed. Draw takes a lambda that calls
 * Plot or PlotCDF and returns a Drawing, whose helpers answer questions about rows, columns and
 * colours. The curve style comes from the global gPrefsMgr, which the fixture points at its own
 * preferences while a test runs, so a style has to be set before the plot is made. The test on a
 * real FCS file records and replays at 300 x 300 itself instead of going through Draw.
 */
#include "Source/Data/GraphingAlgsAndObjs/GHistogram.h"

#include "Platform/QuickDraw/QDOffscreen.h"
#include "Platform/Toolbox/Files.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "Source/Data/FCSAndRelated/FCSFileStream.h"
#include "Source/Data/GraphingAlgsAndObjs/SLayoutOptionRec.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "SClass/Utilities/Pic.h"
#include "Tests/Source/GraphingAlgsAndObjs/GHistogramTestSupport.h"
#include "Tests/Source/Utilities/PicTestSupport.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>
#include "Tests/Support/TestHelpers.h"

namespace {

// One column more than the plot width of 100, because a plot from x 0 to x 100 touches both end
// columns. With a height of 50 above row 51, the top of a curve is row 1, so row 0 stays spare.
constexpr SInt16 kWidth = 101;
constexpr SInt16 kHeight = 52;
constexpr SInt16 kBottom = 51;   // the curves stand on the last row

// Curves drawn into a white world; the preferences choose the style.
class HistogramPlotTest : public ::testing::Test {
public:
    void SetUp() override
    {
        InstallServiceDoubles();
        // Taken after the doubles are installed, so TearDown puts back the pointer that was in
        // force at that moment.
        saved = gPrefsMgr;
        gPrefsMgr = &prefs;
    }
    // The global must not keep pointing at prefs, which is a member of the fixture and is
    // destroyed with it after each test.
    void TearDown() override { gPrefsMgr = saved; }
    void SetPolygonStyle(bool on)
    {
        prefs.SetPreferenceSource(QY_HistosArePolygons)->QY_HistosArePolygons = on;
    }

    // The picture the call records, drawn into a world of the given size.
    struct Drawing {
        std::string record;
        std::vector<UInt16> pixels;   // r, g, b per pixel, row by row
        SInt16 width = 0;
        // There is no range check: h must lie in 0 .. width - 1 and v within the rows of the
        // world. In a world 101 wide, column 72 of row 18 starts at (18 x 101 + 72) x 3 = 5670.
        RGBColor At(SInt32 h, SInt32 v) const
        {
            const size_t i = (static_cast<size_t>(v) * width + static_cast<size_t>(h)) * 3;
            return RGBColor{pixels[i], pixels[i + 1], pixels[i + 2]};
        }
        // Marked means any colour but pure white, so a white fill counts as blank and only its
        // outline is seen.
        bool Marked(SInt32 h, SInt32 v) const
        {
            const RGBColor c = At(h, v);
            return c.red != 0xFFFF || c.green != 0xFFFF || c.blue != 0xFFFF;
        }
        // The highest marked row of a column, -1 when the column is blank.
        SInt32 Top(SInt32 h) const
        {
            // The row count is derived from the pixel total, so width must already be set; the
            // default of 0 would divide by zero.
            for (SInt32 v = 0; v < static_cast<SInt32>(pixels.size() / 3 / width); ++v)
                if (Marked(h, v))
                    return v;
            return -1;
        }
        // The match is exact in all three channels, with no tolerance for colours that change when
        // the world stores them.
        int Count(const RGBColor& c) const
        {
            int n = 0;
            for (size_t i = 0; i < pixels.size(); i += 3)
                n += pixels[i] == c.red && pixels[i + 1] == c.green && pixels[i + 2] == c.blue;
            return n;
        }
    };
    // The lambda runs once, before Draw returns, so capturing the caller's locals by reference is
    // fine. The picture is replayed at its recorded size, which keeps one plot unit equal to one
    // pixel.
    static Drawing Draw(const std::function<void()>& plot, SInt16 w = kWidth, SInt16 h = kHeight)
    {
        Pic picture;
        // A Rect is ordered top, left, bottom, right, hence the height before the width.
        Rect frame = {0, 0, h, w};
        {
            StPicOpen recording(&picture, frame);
            plot();
        }
        Drawing d;
        d.record = pictest::RecordOf(picture);
        pictest::World world(w, h);
        Rect r = world.Bounds();
        picture.Draw(&r);
        d.pixels = world.Pixels();
        d.width = w;
        return d;
    }

    GenericPreferences prefs;
    GenericPreferences* saved = nullptr;
};

// n buckets over n channels with the given values.
GHistogram WithCounts(const std::vector<SInt32>& counts)
{
    // As many buckets as channels, so bucket i covers just channel i and holds counts[i].
    GHistogram h(static_cast<SInt32>(counts.size()), static_cast<SInt32>(counts.size()));
    for (size_t i = 0; i < counts.size(); ++i)
        h.SetBucketValue(static_cast<SInt32>(i), counts[i]);
    return GHistogram(&h);
}

// Five fields are set here and the rest keep their defaults until a test changes them. The fill is
// white, so a filled curve still shows only its outline to Marked and Top unless the test picks
// another fill colour.
SLayoutOptionRec Options(const RGBColor& pen, bool filled, SInt32 penWidth = 1)
{
    SLayoutOptionRec o;
    o.lineColor = pen;
    o.fillColor = kWhite;
    o.filled = filled ? 1 : 0;
    o.penWidth = penWidth;
    o.automaticY = 0;
    return o;
}

}  // namespace

TEST_F(HistogramPlotTest, AnEmptyHistogramLiesOnTheBaseline)
{
    for (bool polygons : {true, false}) {
        SCOPED_TRACE(polygons);
        SetPolygonStyle(polygons);
        // No bucket value is set, so the curve has no height anywhere and the baseline is the only
        // thing to look for.
        GHistogram h(64, 64);
        const Drawing d = Draw([&] { h.Plot(0, kBottom, 100, 50, 0, 0, nullptr); });
        int onBaseline = 0;
        // The last bucket's point lies at x 98.
        for (SInt32 x = 0; x < 98; ++x) {
            EXPECT_EQ(d.Top(x), kBottom) << x;
            onBaseline += d.Marked(x, kBottom);
        }
        EXPECT_GT(onBaseline, 90);
        // Only the path style closes the polygon at the frame's right edge.
        EXPECT_EQ(d.Top(100), polygons ? -1 : kBottom);
    }
}

TEST_F(HistogramPlotTest, GroupsOfEachStyle)
{
    const GHistogram h = WithCounts({0, 5, 9, 3, 0});
    // Group names are recorded only under the diagnostic switch.
    const bool savedSwitch = fPutRenderedTextOnScrap;
    // The checks below are EXPECTs, which do not leave the function on failure, so the switch is
    // restored at the end even when a case fails. An ASSERT here would skip that.
    fPutRenderedTextOnScrap = true;
    // The search is case-sensitive: HistoBoundPoly does not count as histoBound, which is why the
    // third row can demand the one and forbid the other.
    const struct { bool polygons, filled; std::vector<std::string> names, absent; } cases[] = {
        {false, true, {"histoBound", "histoPaint"}, {"HistoLoop"}},
        {false, false, {"histoBound"}, {"histoPaint", "HistoLoop"}},
        {true, true, {"HistoBoundPoly", "HistoLoop"}, {"histoBound"}},
        {true, false, {"HistoBoundPoly", "HistoLoop"}, {"histoPaint"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.polygons) + std::to_string(c.filled));
        SetPolygonStyle(c.polygons);
        SLayoutOptionRec o = Options(kBlack, c.filled);
        // Every case plots a fresh copy, so nothing that a plot may change in the histogram
        // carries over to the next style.
        GHistogram copy(&h);
        const Drawing d = Draw([&] { copy.Plot(0, kBottom, 100, 50, 0, 0, &o); });
        for (const std::string& name : c.names)
            EXPECT_NE(d.record.find(name), std::string::npos) << name;
        for (const std::string& name : c.absent)
            EXPECT_EQ(d.record.find(name), std::string::npos) << name;
        // The polygon style draws its outline as a path.
        EXPECT_EQ(d.record.find("LP") != std::string::npos, c.polygons);
    }
    fPutRenderedTextOnScrap = savedSwitch;
}

TEST_F(HistogramPlotTest, ValuesBelowTheFloorLeaveGapsOrLieOnTheBaseline)
{
    // Buckets 0 .. 4 hold 50, below the floor 100; buckets 5 .. 9 hold 300.
    const GHistogram h = WithCounts({50, 50, 50, 50, 50, 300, 300, 300, 300, 300});
    for (bool polygons : {true, false})
        for (bool filled : {true, false}) {
            SCOPED_TRACE(std::to_string(polygons) + std::to_string(filled));
            SetPolygonStyle(polygons);
            SLayoutOptionRec o = Options(kBlack, filled);
            GHistogram copy(&h);
            const Drawing d = Draw([&] { copy.Plot(0, kBottom, 100, 50, 100, 400, &o); });
            // Ten buckets share 100 columns, so the low ones cover columns 0 to 49. The range
            // checked keeps clear of the left edge and of the rise to bucket 5 at column 50.
            for (SInt32 x = 12; x < 38; ++x) {
                if (filled)
                    EXPECT_EQ(d.Top(x), polygons ? -1 : kBottom) << x;
                else
                    EXPECT_EQ(d.Top(x), -1) << x;
            }
            // Bucket 7 stands two thirds of the way up: 50 - trunc(200 x 50 / 300).
            EXPECT_EQ(d.Top(72), kBottom - 33);
        }
}

TEST_F(HistogramPlotTest, FillColours)
{
    const RGBColor blue = {0, 0, 0xFFFF};
    // The red and green of 45874 are 0.7 x 65535 cut to a whole number: the blue pen mixed with
    // seven parts in ten of white.
    const RGBColor tinted = {45874, 45874, 0xFFFF};
    const GHistogram h = WithCounts({0, 40, 80, 100, 80, 40, 0, 0, 0, 0});
    SetPolygonStyle(false);
    const struct {
        const char* what;
        RGBColor fillColour;
        SInt32 penWidth;
        bool cdf;
        RGBColor expected;
    } cases[] = {
        {"the pen tinted towards white", kGray5, 1, false, tinted},
        {"a white fill stays white", kWhite, 1, false, kWhite},
        {"without a pen, the pen colour", kGray5, 0, false, blue},
        {"a cumulative curve is always tinted", kWhite, 1, true, tinted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SLayoutOptionRec o = Options(blue, true, c.penWidth);
        o.fillColor = c.fillColour;
        GHistogram copy(&h);
        const Drawing d = Draw([&] {
            if (c.cdf)
                copy.PlotCDF(0, kBottom, 100, 50, 0, 0, &o);
            else
                copy.Plot(0, kBottom, 100, 50, 0, 110, &o);
        });
        // Inside the curve, above the baseline (the world keeps 8 bits a channel).
        const RGBColor got = d.At(c.cdf ? 90 : 35, kBottom - 5);
        // One step of an 8-bit channel is 65535 / 255 = 257. The tinted 45874 lies between the
        // steps 45746 and 46003, so it can be stored only to within that distance.
        EXPECT_NEAR(got.red, c.expected.red, 257);
        EXPECT_NEAR(got.green, c.expected.green, 257);
        EXPECT_NEAR(got.blue, c.expected.blue, 257);
    }
    // No record: a light grey fill under a black pen.
    const Drawing d = Draw([&] { GHistogram(&h).Plot(0, kBottom, 100, 50, 0, 110, nullptr); });
    EXPECT_GT(d.Count(kGray1), 100);
    EXPECT_GT(d.Count(kBlack), 50);
}

TEST_F(HistogramPlotTest, ThreeDimensionalLayers)
{
    const GHistogram h = WithCounts({0, 40, 80, 100, 80, 40, 0, 0, 0, 0});
    // The factors scale the 100 x 50 plot: 0.1 moves it 10 columns right, 0.8 makes it 80 wide,
    // and 0.2 lifts it 10 rows.
    auto draw = [&](float angle) {
        SLayoutOptionRec o = Options(kBlack, true);
        o.fillColor = kGray5;
        o.offset3D = 1;
        o.angle = angle;
        o.heightFactor = 0.5f;
        o.widthFactor = 0.8f;
        o.horizontalOffsetFactor = 0.1f;
        o.verticalOffsetFactor = 0.2f;
        GHistogram copy(&h);
        return Draw([&] { copy.Plot(0, kBottom, 100, 50, 0, 0, &o); });
    };
    const Drawing steep = draw(120.0f), clamped = draw(88.0f), flat = draw(0.0f);
    // Angles of 120 and 88 must give the same picture pixel for pixel, so a steeper angle is held
    // at the limit. The flat picture has to differ, or the equality would also hold if the angle
    // were ignored.
    EXPECT_EQ(steep.pixels, clamped.pixels);
    EXPECT_NE(flat.pixels, clamped.pixels);
    // The flat layer: a grey baseline 10 rows up from x 10 to 90, filled.
    EXPECT_GT(flat.Count(kGray7), 0);
    EXPECT_EQ(flat.Top(5), -1);
    EXPECT_EQ(flat.Top(95), -1);
    // The lifted baseline is row 41. Row 39 is just above it and filled, while row 46 is below it
    // and must stay white.
    EXPECT_TRUE(flat.Marked(50, kBottom - 12));
    EXPECT_FALSE(flat.Marked(50, kBottom - 5));
}

TEST_F(HistogramPlotTest, CumulativeCurveBetweenPercentages)
{
    // 100 buckets of one event each.
    const GHistogram h = WithCounts(std::vector<SInt32>(100, 1));
    // Column 5 has summed six of the 100 events, and 6 x 50 / 100 is 3 rows up; column 95 has
    // summed 96, which gives 48. A high of 0 or -1 gives the same curve as the full range. With 10
    // to 90, 6 % is still under the start and 96 % is past the end.
    const struct { SInt32 low, high; SInt32 top5, top95; } cases[] = {
        {0, 0, kBottom - 3, kBottom - 48},
        {0, -1, kBottom - 3, kBottom - 48},
        // Flat until 10 % of the events, at the top after 90 %.
        {10, 90, kBottom, kBottom - 50},
    };
    for (bool polygons : {true, false})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(polygons) + " " + std::to_string(c.low) + "-" + std::to_string(c.high));
            SetPolygonStyle(polygons);
            SLayoutOptionRec o = Options(kBlack, false);
            GHistogram copy(&h);
            const Drawing d = Draw([&] { copy.PlotCDF(0, kBottom, 100, 50, c.low, c.high, &o); });
            EXPECT_EQ(d.Top(5), c.top5);
            EXPECT_EQ(d.Top(95), c.top95);
        }
}

TEST_F(HistogramPlotTest, RealFilePicturesStayInTheirFrame)
{
    histtest::SharedFCSFile file(histtest::kSystemIIFile);
    if (!file.Available())
        QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");
    // An ASSERT, because it leaves the test at once and the histogram is never built from a stream
    // that failed to parse.
    ASSERT_EQ(file.ParseResult(), 0);
    FCSFileStream& s = file.Stream();
    GHistogram h(s.GetParm(1), nullptr, -1, 256, 0, -1, false, false);
    h.Smooth(-1, 0, 99999999);
    // A 256 x 256 plot inside a 300 x 300 picture.
    const Rect frame = {20, 22, 276, 278};
    SLayoutOptionRec o = Options(RGBColor{0xCCCC, 0, 0}, true);
    o.fillColor = kGray3;
    for (bool cdf : {false, true}) {
        SCOPED_TRACE(cdf);
        Pic picture;
        Rect bounds = {0, 0, 300, 300};
        {
            StPicOpen recording(&picture, bounds);
            if (cdf)
                h.PlotCDF(frame.left, frame.bottom, 256, 256, 0, 0, &o);
            else
                h.Plot(frame.left, frame.bottom, 256, 256, 0, 0, &o);
        }
        pictest::World world(300, 300);
        picture.Draw(&bounds);
        const std::vector<UInt16> p = world.Pixels();
        int inside = 0, outside = 0;
        for (SInt32 v = 0; v < 300; ++v)
            for (SInt32 x = 0; x < 300; ++x) {
                const size_t i = (static_cast<size_t>(v) * 300 + static_cast<size_t>(x)) * 3;
                if (p[i] == 0xFFFF && p[i + 1] == 0xFFFF && p[i + 2] == 0xFFFF)
                    continue;
                // The cumulative curve ends one pixel past the frame, as drawn.
                const bool in = v >= frame.top && v <= frame.bottom && x >= frame.left && x <= frame.right + 1;
                (in ? inside : outside)++;
            }
        // Guards the next check, which a blank picture would pass as well.
        EXPECT_GT(inside, 2000);
        EXPECT_EQ(outside, 0);
        EXPECT_TRUE(pictest::SavePNG(world, cdf ? "cdf-curve.png" : "histogram-curve.png"));
    }
}

TEST_F(HistogramPlotTest, DashedOutlines)
{
    // A flat curve 25 rows up; the dash runs on from bucket to bucket.
    const GHistogram h = WithCounts(std::vector<SInt32>(20, 50));
    for (bool polygons : {true, false}) {
        SetPolygonStyle(polygons);
        // The bounds apply to the 80 columns from 10 to 89. Solid allows one unmarked column; half
        // of 80 is 40, and the wide band leaves room for where the dashes fall in each style.
        const struct { SInt32 dash; int least, most; } cases[] = {
            {0, 79, 80},   // solid
            {3, 30, 55},   // 3 on, 3 off: about half
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(polygons) + " dash " + std::to_string(c.dash));
            SLayoutOptionRec o = Options(kBlack, false);
            o.dashLength = c.dash;
            GHistogram copy(&h);
            const Drawing d = Draw([&] { copy.Plot(0, kBottom, 100, 50, 0, 100, &o); });
            int marked = 0;
            for (SInt32 x = 10; x < 90; ++x)
                marked += d.Marked(x, kBottom - 25);
            EXPECT_GE(marked, c.least);
            EXPECT_LE(marked, c.most);
        }
    }
}
