// The axes picture drawn offscreen: ticks where the scale puts them, numbers
// under the ticks the labelling picks, titles placed by the switches, and a
// label rectangle that encloses every pixel drawn.
#include "Source/Data/GraphingAlgsAndObjs/AxisNotation.h"
#include "Source/Data/GraphingAlgsAndObjs/GHistogram.h"
#include "Source/Data/GraphingAlgsAndObjs/SLayoutOptionRec.h"
#include "Tests/Source/GraphingAlgsAndObjs/MultiPlotTestSupport.h"
#include "Tests/Source/Utilities/PicTestSupport.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using plottest::MultiPlotTest;

// One axes picture drawn into a world the size of its frame.
struct AxesDrawn {
    std::unique_ptr<pictest::World> world;
    std::vector<UInt16> pixels;
    Rect label{};
    SInt32 width = 0;

    bool Marked(SInt32 h, SInt32 v) const
    {
        if (h < 0 || v < 0 || h >= width || static_cast<size_t>((v * width + h) * 3) >= pixels.size()) return false;
        const size_t k = static_cast<size_t>(v * width + h) * 3;
        return pixels[k] != 0xFFFF || pixels[k + 1] != 0xFFFF || pixels[k + 2] != 0xFFFF;
    }
    // Marked pixels of row v between columns h0 and h1 (exclusive).
    int CountInRow(SInt32 v, SInt32 h0, SInt32 h1) const
    {
        int n = 0;
        for (SInt32 h = h0; h < h1; ++h) n += Marked(h, v);
        return n;
    }
    int CountInColumn(SInt32 h, SInt32 v0, SInt32 v1) const
    {
        int n = 0;
        for (SInt32 v = v0; v < v1; ++v) n += Marked(h, v);
        return n;
    }
    // Columns of row v from h0 to h1 (inclusive) that are marked, as offsets from h0.
    std::vector<SInt32> MarkedOffsetsInRow(SInt32 v, SInt32 h0, SInt32 h1) const
    {
        std::vector<SInt32> out;
        for (SInt32 h = h0; h <= h1; ++h)
            if (Marked(h, v)) out.push_back(h - h0);
        return out;
    }
    bool AnyIn(SInt32 h0, SInt32 v0, SInt32 h1, SInt32 v1) const
    {
        for (SInt32 v = v0; v < v1; ++v)
            if (CountInRow(v, h0, h1) > 0) return true;
        return false;
    }
};

// The ascent and descent of the standard graph text.
FontInfo GraphTextInfo()
{
    pictest::World world(8, 8);
    const TextTraitsRecord t = StandardGraphTextTraits();
    TextFont(t.fontNumber);
    TextSize(t.size);
    TextFace(static_cast<StyleParameter>(t.style));
    FontInfo info;
    GetFontInfo(&info);
    return info;
}

// The major tick values of min .. max.
std::vector<double> Majors(double min, double max)
{
    double first = 0, major = 0, minor = 0;
    SInt16 nTicks = 0, nMinor = 0, decimals = 0;
    AxisNotation(min, max, first, major, minor, nTicks, nMinor, decimals);
    std::vector<double> out;
    for (SInt32 i = -1; i <= nTicks; ++i) {
        const double t = first + i * major;
        if (t >= min && t <= max) out.push_back(t);
    }
    return out;
}

class PlotAxesTest : public MultiPlotTest {
protected:
    void SetUp() override
    {
        MultiPlotTest::SetUp();
        spec.SetPrefsSource(&prefs);
        Scientific(false);
    }
    void Scientific(bool on) { prefs.SetPreferenceSource(Gr_AxesUseScientificNotation)->Gr_AxesUseScientificNotation = on; }

    AxesDrawn Draw(const Rect& plot, SInt16 width, SInt16 height, bool x, bool y, bool altY = false,
               SLayoutOptionRec* options = nullptr, FMultiPlot* given = nullptr)
    {
        FMultiPlot own(&prefs);
        FMultiPlot& plotter = given != nullptr ? *given : own;
        const Rect frame{0, 0, height, width};
        std::unique_ptr<Pic> pic(plotter.DrawAxes(root, &spec, plot, frame, x, y, altY, options));
        EXPECT_EQ(plottest::TitleOf(pic.get()), "Axes Pic");
        AxesDrawn d;
        d.world = std::make_unique<pictest::World>(width, height);
        pic->Draw(nullptr);
        d.pixels = d.world->Pixels();
        d.label = plotter.GetLabelRect();
        d.width = width;
        return d;
    }
    // Every marked pixel lies in the label rectangle.
    static void ExpectEnclosed(const AxesDrawn& d, SInt16 height)
    {
        int outside = 0;
        for (SInt32 v = 0; v < height; ++v)
            for (SInt32 h = 0; h < d.width; ++h)
                if (d.Marked(h, v) && !(h >= d.label.left && h < d.label.right && v >= d.label.top && v < d.label.bottom))
                    ++outside;
        EXPECT_EQ(outside, 0) << "label rect " << d.label.left << "," << d.label.top << "," << d.label.right << ","
                              << d.label.bottom;
    }
    static void MakeLog(GParameter* p, float decades) { p->SetAxisValues(1, 1.0, decades, 256); }
};

TEST_F(PlotAxesTest, LinearTicksLieWhereTheScalePutsThem)
{
    const Rect plot{40, 80, 296, 336};   // 256 x 256
    const AxesDrawn d = Draw(plot, 400, 400, true, true);
    const Rect frame{38, 78, 298, 338};
    const SInt32 length = 260;

    // The expected majors and minors of the channel scale 0 .. top.
    UInt8 isLog = 0;
    double offset = 0;
    float decades = 0, range = 0;
    x->GetAxisValues(isLog, offset, decades, range);
    const double top = x->ChannelToScaleF(range);
    double first = 0, major = 0, minor = 0;
    SInt16 nTicks = 0, nMinor = 0, decimals = 0;
    AxisNotation(0, top, first, major, minor, nTicks, nMinor, decimals);
    std::vector<SInt32> majors, all;
    for (SInt32 i = -1; i <= nTicks; ++i)
        for (SInt32 k = 0; k <= nMinor; ++k) {
            const double t = first + i * major + k * minor;
            if (t < 0 || t > top) continue;
            const SInt32 p = x->ScaleToChannel(t, true) * length / 256;
            all.push_back(p);
            if (k == 0) majors.push_back(p);
        }
    ASSERT_GE(majors.size(), 3u);

    // X: 6-pixel majors reach 5 below the frame, 2-pixel minors only 1.
    for (SInt32 p : majors) EXPECT_TRUE(d.Marked(frame.left + p, frame.bottom + 5)) << p;
    EXPECT_EQ(d.CountInRow(frame.bottom + 5, frame.left, frame.right), int(majors.size()));
    EXPECT_EQ(d.CountInRow(frame.bottom + 1, frame.left, frame.right), int(all.size()));
    // Y: ticks go left from the frame, position p at row bottom - p - 1.
    for (SInt32 p : majors) EXPECT_TRUE(d.Marked(frame.left - 5, frame.bottom - p - 1)) << p;
    EXPECT_EQ(d.CountInColumn(frame.left - 5, frame.top, frame.bottom), int(majors.size()));

    // Numbers under each X major and left of each Y major; titles outside those.
    const FontInfo info = GraphTextInfo();
    for (SInt32 p : majors) {
        EXPECT_TRUE(d.AnyIn(frame.left + p - 4, frame.bottom + 10, frame.left + p + 5, frame.bottom + 11 + info.ascent))
            << p;
        EXPECT_TRUE(d.AnyIn(frame.left - 40, frame.bottom - p - 1 - info.ascent / 2, frame.left - 9,
                            frame.bottom - p + info.ascent / 2))
            << p;
    }
    EXPECT_LT(d.label.left, frame.left - 20);
    EXPECT_GT(d.label.bottom, frame.bottom + 10 + 2 * info.ascent);
    ExpectEnclosed(d, 400);
}

// Tick positions worked out by hand for a 260-pixel X axis (pixel = channel *
// 260 / 256): the linear scale 0 .. 256 of 256 channels has majors every 50
// and minors every 10; the 4-decade log scale from 1 puts decade d at channel
// 64 d, the fives at 64 log10(5) = 44.7 past each decade, and 2..9 between.
TEST_F(PlotAxesTest, TicksOfALinearAndALogScaleLieAtTheirPixels)
{
    struct Case {
        const char* scale;
        float decades;   // 0: linear
        std::vector<SInt32> majors;   // 6 pixels long: reach 5 below the frame
        std::vector<SInt32> longer;   // majors and the 4-pixel fives: reach 3 below
        int all;                      // every tick reaches 1 below
    };
    const Case cases[] = {
        {"linear 0..256", 0.0f, {0, 50, 101, 152, 203, 253}, {0, 50, 101, 152, 203, 253}, 26},
        // The top decade lies on the last channel, 255.
        {"log 1..10^4", 4.0f, {0, 65, 130, 195, 258}, {0, 44, 65, 109, 130, 174, 195, 239, 258}, 37},
    };
    const Rect plot{40, 80, 296, 336};
    const Rect frame{38, 78, 298, 338};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        if (c.decades > 0) MakeLog(x, c.decades);
        const AxesDrawn d = Draw(plot, 400, 400, true, false);
        EXPECT_EQ(d.MarkedOffsetsInRow(frame.bottom + 5, frame.left, frame.right), c.majors);
        EXPECT_EQ(d.MarkedOffsetsInRow(frame.bottom + 3, frame.left, frame.right), c.longer);
        EXPECT_EQ(d.MarkedOffsetsInRow(frame.bottom + 1, frame.left, frame.right).size(), size_t(c.all));
        x->SetAxisValues(0, 0, 0, 256);
    }
}

TEST_F(PlotAxesTest, HiddenTicksAndNumbersMoveTheTitleUp)
{
    const Rect plot{20, 20, 148, 148};
    const FontInfo info = GraphTextInfo();
    struct Case {
        UInt32 flags;
        bool scientific;
        SInt32 titleTop;   // top of the title's extent below the plot
    };
    const SInt32 sciShift = 4 * info.ascent / 5 - info.ascent / 2;
    const Case cases[] = {
        {kGraphFlagHideXTicks | kGraphFlagHideXNumbers, false, 4 + 2},
        {kGraphFlagHideXNumbers, false, 10 + 2},
        {0, false, 10 + info.ascent + 2 + 2},
        {0, true, 10 + info.ascent + 2 + sciShift + 2},
    };
    for (const Case& c : cases) {
        spec.SetFlags(c.flags);
        Scientific(c.scientific);
        const AxesDrawn d = Draw(plot, 200, 240, true, false);
        EXPECT_EQ(d.label.bottom, plot.bottom + c.titleTop + info.ascent + info.descent) << c.flags;
        // The title ("X") is drawn, centred under the axis.
        EXPECT_TRUE(d.AnyIn(70, plot.bottom + c.titleTop, 100, plot.bottom + c.titleTop + info.ascent + 1)) << c.flags;
        if (c.flags & kGraphFlagHideXTicks) {
            EXPECT_EQ(d.CountInRow(plot.bottom + 4, 0, 200), 0);
        }
        ExpectEnclosed(d, 240);
    }
    // The title switch leaves ticks and numbers alone.
    spec.SetFlags(kGraphFlagHideXLabel);
    Scientific(false);
    const AxesDrawn d = Draw(plot, 200, 240, true, false);
    EXPECT_EQ(d.label.bottom, plot.bottom + 10 + info.ascent + 2);
}

TEST_F(PlotAxesTest, CountAxisIsTitledAndNumberedByItsMaximum)
{
    spec.SetGraphSpec(SString("X"), SString(), kGraphTypeHistogram, 0, 20);
    struct Case {
        float yMax;
        const char* title;
        double top;   // the highest value numbered
    };
    const Case cases[] = {
        {0, "% of Max", GHistogram::GetScalerFactor() * 100.0},
        {500, "# Cells", 500},
    };
    for (const Case& c : cases) {
        spec.SetYAxisLimits(0, c.yMax, false);
        FMultiPlot plotter(&prefs);
        const Rect plot{20, 60, 220, 260};   // 200 high
        const AxesDrawn d = Draw(plot, 300, 260, false, true, false, nullptr, &plotter);
        const SInt32 bottom = 222, length = 204;
        const std::vector<double> majors = Majors(0, c.top);
        for (double t : majors)
            EXPECT_TRUE(d.Marked(58 - 5, bottom - SInt32(t * length / c.top) - 1)) << c.title << " " << t;
        EXPECT_EQ(d.CountInColumn(58 - 5, 0, 260), int(majors.size())) << c.title;
        ASSERT_FALSE(majors.empty());
        EXPECT_GT(majors.back(), c.top * 0.75) << c.title;
        // The title's text is in the picture.
        std::unique_ptr<Pic> pic(plotter.DrawAxes(root, &spec, plot, Rect{0, 0, 260, 300}, false, true, false, nullptr));
        EXPECT_NE(pictest::RecordOf(*pic).find(c.title), std::string::npos) << c.title;
        ExpectEnclosed(d, 260);
    }
}

TEST_F(PlotAxesTest, LogDecadesAreNumberedByTheirCount)
{
    // A 600-pixel axis: decade d of n lies at 604 * d / n.
    const Rect plot{20, 80, 300, 680};
    const FontInfo info = GraphTextInfo();
    struct Case {
        float decades;
        bool yAxis;
        std::vector<double> numbered;
        std::vector<double> bare;   // decade ticks without a number
    };
    const Case cases[] = {
        {4.5f, false, {1, 10, 100, 1000, 10000}, {}},
        {6.0f, false, {10, 1000, 100000}, {1, 100, 10000, 1000000}},
        {6.0f, true, {1, 10, 100, 1000, 10000, 100000, 1000000}, {}},
        {1.0f, false, {1, 5, 10}, {2, 3}},
    };
    for (const Case& c : cases) {
        GParameter* p = c.yAxis ? y : x;
        MakeLog(p, c.decades);
        const AxesDrawn d = Draw(plot, 760, 400, !c.yAxis, c.yAxis);
        const Rect frame{18, 78, 302, 682};
        for (const bool numbered : {true, false})
            for (double t : numbered ? c.numbered : c.bare) {
                if (!c.yAxis) {
                    const SInt32 h = frame.left + p->ScaleToChannel(t, true) * 604 / 256;
                    EXPECT_TRUE(d.Marked(h, frame.bottom + 1)) << c.decades << " tick " << t;
                    EXPECT_EQ(d.AnyIn(h - 2, frame.bottom + 10, h + 3, frame.bottom + 11 + info.ascent), numbered)
                        << c.decades << " number " << t;
                } else {
                    const SInt32 v = frame.bottom - p->ScaleToChannel(t, true) * 284 / 256 - 1;
                    EXPECT_TRUE(d.Marked(frame.left - 5, v)) << c.decades << " tick " << t;
                    EXPECT_EQ(d.AnyIn(frame.left - 14, v - info.ascent / 2, frame.left - 9, v + info.ascent / 2),
                              numbered)
                        << c.decades << " number " << t;
                }
            }
        ExpectEnclosed(d, 400);
        p->SetAxisValues(0, 0, 0, 256);
    }
}

TEST_F(PlotAxesTest, CustomScaleBelowZeroHasBareTicksAndANumberedZero)
{
    // Channels 0 .. 512 span -100 .. 0, 512 .. 1024 span 0 .. 10000.
    const float pairs[] = {0, -100, 512, 0, 1024, 10000};
    Handle h = NewHandle(sizeof pairs);
    std::memcpy(*h, pairs, sizeof pairs);
    const SInt32 table = workspace.AddCalibrationTable(SString("Biex"), reinterpret_cast<float**>(h));
    DisposeHandle(h);
    x->SetDataLength(10);
    x->SetAxisValues(1, 1.0, 4.0f, 1024);
    x->SetCalibrationTable(table, 1.0f, 4.0f);
    ASSERT_TRUE(x->HasCustomLookup());

    const Rect plot{20, 40, 200, 1060};   // length 1024: a position is a channel
    const AxesDrawn d = Draw(plot, 1100, 300, true, false);
    const SInt32 left = 38, bottom = 202;
    const SInt32 zero = left + x->ScaleToChannel(0.0, true);
    // -1 .. -9 and -10 .. -90: 18 ticks, the decades 6 long.
    EXPECT_EQ(d.CountInRow(bottom + 1, left + 1, zero - 1), 18);
    EXPECT_EQ(d.CountInRow(bottom + 5, left + 1, zero - 1), 2);
    EXPECT_TRUE(d.Marked(zero, bottom + 5));
    const FontInfo info = GraphTextInfo();
    const SInt32 band0 = bottom + 10, band1 = bottom + 11 + info.ascent;
    EXPECT_TRUE(d.AnyIn(zero - 3, band0, zero + 4, band1));       // "0"
    EXPECT_FALSE(d.AnyIn(left, band0, zero - 12, band1));         // nothing below zero
    auto at = [&](double t) { return left + x->ScaleToChannel(t, true); };
    // Above zero only the decades past the 4 % mark and the 5 of the one decade.
    EXPECT_FALSE(d.AnyIn(at(1000) - 2, band0, at(1000) + 3, band1));
    EXPECT_TRUE(d.AnyIn(at(5000) - 2, band0, at(5000) + 3, band1));
    EXPECT_TRUE(d.Marked(at(1000), bottom + 5));
    EXPECT_TRUE(d.Marked(at(5000), bottom + 3));
    EXPECT_FALSE(d.Marked(at(5000), bottom + 5));
    ExpectEnclosed(d, 300);
}

TEST_F(PlotAxesTest, AlternateYAxisAndTitlesStayInsideTheLabelRect)
{
    // A histogram: the alternate axis has no parameter and runs over its own range.
    spec.SetGraphSpec(SString("X"), SString(), kGraphTypeHistogram, 0, 20);
    const Rect plot{30, 70, 230, 270};
    FMultiPlot plotter(&prefs);
    plotter.SetAlternateYAxis(0, 50, SString("Rate"));
    const AxesDrawn d = Draw(plot, 400, 300, true, true, true, nullptr, &plotter);
    const Rect frame{28, 68, 232, 272};
    // Ticks go right of the frame; 0 .. 50 over a 204-pixel axis.
    const std::vector<double> majors = Majors(0, 50);
    for (double t : majors) EXPECT_TRUE(d.Marked(frame.right + 5, frame.bottom - SInt32(t * 204 / 50))) << t;
    EXPECT_EQ(d.CountInColumn(frame.right + 5, frame.top, frame.bottom + 1), int(majors.size()));
    EXPECT_GT(d.label.right, frame.right + 30);
    // Titles on all three sides.
    EXPECT_TRUE(d.AnyIn(0, 100, frame.left - 30, 160));
    EXPECT_TRUE(d.AnyIn(frame.right + 25, 100, 400, 160));
    ExpectEnclosed(d, 300);
}

TEST_F(PlotAxesTest, ThreeDLayersDrawNoFrameAndNoYAxes)
{
    const Rect plot{40, 60, 200, 260};
    SLayoutOptionRec options;
    options.offset3D = 1;
    options.angle = 100.0f;   // treated as 88
    options.scale = 0.3f;
    options.remaining = 0.7f;
    options.xOffset = 0.3f;
    options.yOffset = 0.3f;
    const AxesDrawn d = Draw(plot, 320, 260, true, true, false, &options);
    // No frame and no Y axis: the frame's top row and left column stay
    // empty above the raised start of the X axis.
    EXPECT_EQ(d.CountInRow(38, 0, 320), 0);
    EXPECT_EQ(d.CountInColumn(58, 0, 140), 0);
    EXPECT_FALSE(d.AnyIn(0, 0, 50, 260));
    // The skewed X axis rises: ticks are drawn above the plot's bottom.
    EXPECT_TRUE(d.AnyIn(60, 0, 300, 195));
    ExpectEnclosed(d, 260);
    // The same angle of 88 draws the same picture.
    options.angle = 88.0f;
    const AxesDrawn same = Draw(plot, 320, 260, true, true, false, &options);
    EXPECT_EQ(same.pixels, d.pixels);
}

TEST(PlotAxesUnionTest, ExtentsGrowTheRectangle)
{
    struct Case {
        SInt32 h, v, dh, dv;
        Rect expected;
    };
    const Case cases[] = {
        {10, 20, 0, 6, Rect{20, 10, 26, 11}},     // down 6, zero width counts 1
        {10, 20, -6, 0, Rect{20, 4, 21, 10}},     // left 6
        {10, 20, 5, -8, Rect{12, 10, 20, 15}},    // right and up
    };
    for (const Case& c : cases) {
        Rect r{0, 0, 0, 0};
        SMultiPlot::AddToUnionRect(r, c.h, c.v, c.dh, c.dv);
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.bottom, c.expected.bottom);
        EXPECT_EQ(r.right, c.expected.right);
        Rect grown{0, 0, 1, 1};
        SMultiPlot::AddToUnionRect(grown, c.h, c.v, c.dh, c.dv);
        EXPECT_EQ(grown.top, 0);
        EXPECT_EQ(grown.left, 0);
        EXPECT_EQ(grown.bottom, c.expected.bottom);
        EXPECT_EQ(grown.right, c.expected.right);
    }
}

}  // namespace

namespace {

// The stand-alone labellers draw straight into the current port.
TEST_F(PlotAxesTest, StandAloneLogAxesNumberTheirOwnDecades)
{
    Scientific(false);
    const FontInfo info = GraphTextInfo();
    struct Case {
        bool isX;
        float decades;
        std::vector<double> numbered;
        std::vector<double> bare;
    };
    const Case cases[] = {
        {true, 0.5f, {1, 2, 3}, {}},                          // every tick
        {true, 1.5f, {1, 5, 10}, {2, 3, 20}},                 // decades and fives
        {true, 6.0f, {10, 1000, 100000}, {1, 100, 5, 10000}},  // every second decade
        {false, 6.0f, {10, 1000, 100000}, {1, 100, 10000}},   // Y too
    };
    for (const Case& c : cases) {
        MakeLog(x, c.decades);
        const double top = x->ChannelToScaleF(256);
        pictest::World world(760, 760);
        const TextTraitsRecord t = StandardGraphTextTraits();
        TextFont(t.fontNumber);
        TextSize(t.size);
        Rect onion{0, 0, 0, 0};
        const SInt16 h = 80, v = 700;
        SMultiPlot::LabelLogAxis(&prefs, c.isX, h, v, top, c.decades, 1.0, x, 256, 600, true, true, &onion, 0);
        AxesDrawn d;
        d.pixels = world.Pixels();
        d.width = 760;
        d.label = onion;
        for (const bool numbered : {true, false})
            for (double value : numbered ? c.numbered : c.bare) {
                const SInt32 p = x->ScaleToChannel(value, true) * 600 / 256;
                if (c.isX) {
                    EXPECT_TRUE(d.Marked(h + p, v + 1)) << c.decades << " tick " << value;
                    EXPECT_EQ(d.AnyIn(h + p - 1, v + 10, h + p + 2, v + 11 + info.ascent), numbered)
                        << c.decades << " number " << value;
                } else {
                    EXPECT_TRUE(d.Marked(h - 1, v - p)) << c.decades << " tick " << value;
                    EXPECT_EQ(d.AnyIn(h - 14, v - p - info.ascent / 2, h - 9, v - p + info.ascent / 2), numbered)
                        << c.decades << " number " << value;
                }
            }
        ExpectEnclosed(d, 760);
    }
    MakeLog(x, 0);
    x->SetAxisValues(0, 0, 0, 256);
}

}  // namespace

namespace {

// A time series places X values by value over its limits; a layout layer
// that covers part of a shared time axis widens them.
TEST_F(PlotAxesTest, TimeSeriesTicksFollowTheLimitsAndTheLayerShare)
{
    struct Case {
        float lo, hi;
        float shareStart, shareEnd;   // 0, 0: no layout options
        double min, max;              // the axis range drawn
    };
    const Case cases[] = {
        {0, 1000, 0, 0, 0, 1000},
        {200, 600, 0, 0, 200, 600},
        {0, 100, 0.5f, 1.0f, -100, 100},
        {0, 100, 0.0f, 0.0f, 0, 100},   // an empty share is the whole axis
    };
    for (const Case& c : cases) {
        spec.SetGraphSpec(SString("X"), SString("Y"), kGraphTypeTimeSeries, 0, 20);
        spec.SetXAxisLimits(c.lo, c.hi, false);
        SLayoutOptionRec options;
        options.timeStart = c.shareStart;
        options.timeEnd = c.shareEnd;
        const Rect plot{20, 40, 220, 440};   // length 404
        const AxesDrawn d = Draw(plot, 500, 300, true, false, false, c.shareEnd > 0 ? &options : nullptr);
        const std::vector<double> majors = Majors(c.min, c.max);
        for (double t : majors)
            EXPECT_TRUE(d.Marked(38 + SInt32((t - c.min) * 404 / (c.max - c.min)), 222 + 5)) << c.lo << " " << t;
        EXPECT_EQ(d.CountInRow(222 + 5, 0, 500), int(majors.size())) << c.lo << ".." << c.hi;
        ExpectEnclosed(d, 300);
    }
}

}  // namespace

namespace {

// The Y title reads from bottom to top, as plotting programs show it: it is
// recorded turned counter-clockwise (-90), starting at the axis' lower half.
TEST_F(PlotAxesTest, YTitleReadsUpwards)
{
    spec.SetGraphSpec(SString("X"), SString(), kGraphTypeHistogram, 0, 20);
    spec.SetYAxisLimits(0, 500, false);
    FMultiPlot plotter(&prefs);
    const Rect plot{20, 60, 220, 260};
    std::unique_ptr<Pic> pic(plotter.DrawAxes(root, &spec, plot, Rect{0, 0, 260, 300}, false, true, false, nullptr));
    const std::string record = pictest::RecordOf(*pic);
    const size_t at = record.find("CR");
    ASSERT_NE(at, std::string::npos);
    SInt16 h = 0, v = 0, angle = 0;
    std::memcpy(&h, record.data() + at + 2, 2);
    std::memcpy(&v, record.data() + at + 4, 2);
    std::memcpy(&angle, record.data() + at + 6, 2);
    EXPECT_EQ(angle, -90);
    EXPECT_LT(h, plot.left);
    EXPECT_GT(v, (plot.top + plot.bottom) / 2) << "the title starts below the middle and reads upwards";
}

}  // namespace
