// The plot renderer over a sample held in memory: dot targets and strides,
// dot sizes and pixel occupancy drawn offscreen, gated populations, the
// dispatch on the graph type, grids, mask ownership, the debugging report
// and plot symbols.
#include "Tests/Source/GraphingAlgsAndObjs/MultiPlotTestSupport.h"

#include "Source/Data/Gates/GateMaskManager.h"
#include "Source/Data/GraphingAlgsAndObjs/SLayoutOptionRec.h"
#include "Source/Data/GraphingAlgsAndObjs/GVector.h"
#include "Tests/Source/Utilities/PicTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace plottest;

TEST(MultiPlotTargetTest, TargetsAreComputedInSixtyFourBits)
{
    struct Case {
        SInt64 toDisplay, events, want;
    } cases[] = {
        {0, 5000, 5000},
        {100, 5000, 100},
        {-10, 50000, 5000},
        // 100 % of 30 million events overflows a 32-bit product.
        {-100, 30000000, 30000000},
        {-50, 25000000, 12500000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FMultiPlot::DotTarget(c.toDisplay, c.events), c.want) << c.toDisplay << " of " << c.events;
}

TEST_F(MultiPlotTest, DotsFollowTheStrideUpToTheTarget)
{
    struct Case {
        bool gated;       // population A (500 events) instead of the sample
        SInt32 toDisplay;
        SInt32 drawn, gatedSeen, loops;
    } cases[] = {
        // Target 100 of 1000: stride 10; the 100th dot is event 991.
        {false, 100, 100, 991, 991},
        // -10 %: 100 dots again.
        {false, -10, 100, 991, 991},
        // A target above the gated count draws every gated event once.
        {false, 5000, 1000, 1000, 1000},
        {false, 0, 1000, 1000, 1000},
        // A: events 0..499 gated; the loop visits every event.
        {true, 0, 500, 500, 1000},
        {true, 50, 50, 491, 491},
    };
    for (const auto& c : cases) {
        FMultiPlot plot(&prefs);
        auto list = Dots(plot, c.gated ? a : root, c.toDisplay);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(TitleOf(list.get()), "DotPlot Parentpic");
        EXPECT_EQ(plot.GetDrawnCount(), c.drawn) << c.toDisplay;
        EXPECT_EQ(plot.GetGatedCount(), c.gatedSeen) << c.toDisplay;
        EXPECT_EQ(plot.GetLoopCount(), c.loops) << c.toDisplay;
    }
}

TEST_F(MultiPlotTest, DotsLieInsideTheFrameInTheGraphColour)
{
    // Events along the diagonal; channel 0 lies on both axes.
    SetChannels([](SInt32 i) { return UInt16(i % 256); }, [](SInt32 i) { return UInt16(i % 256); });
    spec.SetForeColor(RGBColor{0xFFFF, 0, 0});
    prefs.SetPreferenceSource(GR_LargeDotSize)->GR_LargeDotSize = 1;
    FMultiPlot plot(&prefs);
    auto list = Dots(plot, root, 0, Rect{10, 20, 138, 148});   // 128 x 128 at (20, 10)
    ASSERT_EQ(list->GetCount(), 1);
    Pic* pic = PicAt(list.get(), 1);
    ASSERT_NE(pic, nullptr);
    EXPECT_EQ(TitleOf(pic), "DotPlot Pict");
    // Channels 0 and 1 fall on pixel 0 of both axes: 8 of the 1000 events.
    EXPECT_FLOAT_EQ(plot.GetFractionOnAxes(), 8.0f / 1000.0f);

    pictest::World world(200, 200);
    pictest::Replay(*pic);
    const std::vector<UInt16> px = world.Pixels();
    int marked = 0;
    for (SInt32 v = 0; v < 200; ++v)
        for (SInt32 h = 0; h < 200; ++h) {
            const size_t k = size_t(v * 200 + h) * 3;
            if (px[k] == 0xFFFF && px[k + 1] == 0xFFFF && px[k + 2] == 0xFFFF) continue;
            ++marked;
            EXPECT_EQ(px[k + 1], 0) << h << "," << v;   // red
            EXPECT_GE(h, 20);
            EXPECT_LT(h, 148);
            EXPECT_GE(v, 10);
            EXPECT_LT(v, 138);
        }
    // 128 distinct pixels on the diagonal (channel c at c / 2).
    EXPECT_EQ(marked, 128);
}

TEST_F(MultiPlotTest, DotSizeAndOccupancy)
{
    // Every event on one pixel: one dot recorded, a dot attempt per event.
    SetChannels([](SInt32) { return UInt16(100); }, [](SInt32) { return UInt16(100); });
    struct Case {
        SInt16 side;
        SInt32 factor;
        UInt32 flags;
        bool filled;
        SInt32 want;   // dot side in pixels
    } cases[] = {
        {256, 1, 0, false, 1},
        {512, 1, 0, false, 2},
        {256, 3, 0, false, 3},
        {256, 3, kPlotHighResolution, false, 1},
        {256, 2, 0, true, 2},
    };
    for (const auto& c : cases) {
        prefs.SetPreferenceSource(GR_LargeDotSize)->GR_LargeDotSize = c.factor;
        prefs.SetPreferenceSource(QY_UseVectorGraphics)->QY_UseVectorGraphics = c.filled;
        prefs.SetPreferenceSource(Gr_DrawDotsAsFilledRects)->Gr_DrawDotsAsFilledRects = c.filled;
        FMultiPlot plot(&prefs);
        auto list = Dots(plot, root, 0, Rect{0, 0, c.side, c.side}, c.flags);
        EXPECT_EQ(plot.GetDrawnCount(), kEvents);
        Pic* pic = PicAt(list.get(), 1);
        ASSERT_NE(pic, nullptr);
        pictest::World world(c.side, c.side);
        pictest::Replay(*pic);
        EXPECT_EQ(world.CountMarked(), c.want * c.want) << c.side << " factor " << c.factor;

        // The record of 1000 events on one pixel is that of one event.
        SInt32 one = 1;
        Rect r{0, 0, c.side, c.side};
        FMultiPlot single(&prefs);
        std::unique_ptr<PicList> oneDot(single.PlotGraph(root, &spec, c.flags, nullptr, -1, &r, &one));
        EXPECT_EQ(pictest::RecordOf(*pic).size(), pictest::RecordOf(*PicAt(oneDot.get(), 1)).size());
    }
}

TEST_F(MultiPlotTest, TypesDispatchToTheirPlots)
{
    struct Case {
        UInt32 type;
        const char* list;
        UInt32 flagBits;      // renderer bits set afterwards
        const char* message;  // blank graphs
    } cases[] = {
        {kGraphTypeDotPlot, "DotPlot Parentpic", 0, nullptr},
        {kGraphTypeDensity, "Density Parent", kPlotDensityRamp, nullptr},
        {kGraphTypeZebra, "Density Parent", kPlotDensityRamp | kPlotDensityCycle, nullptr},
        {kGraphTypePseudocolor, "Density Parent", 0, nullptr},
        {kGraphTypeContour, "ContourParentPict", kPlotSmooth, nullptr},
        {kGraphTypeHistogram, "Histogram parent", 0, nullptr},
        {kGraphTypeCDF, "CDF parent", 0, nullptr},
        {kGraphTypeError, "BlankGraph Parent", 0, "Error reading file"},
        {kGraphTypeBlank, "BlankGraph Parent", 0, "(Graph type has not been selected)"},
        {kGraphTypeUndefined, "BlankGraph Parent", 0, "(Graph type has not been selected)"},
        {5528, "BlankGraph Parent", 0, "(Graph type has not been selected)"},
        {kGraphTypeCellCycle, "BlankGraph Parent", 0, "(Graph type has not been selected)"},
        {kGraphTypeProliferation, "BlankGraph Parent", 0, "(Graph type has not been selected)"},
        // A time series without its series has nothing to draw.
        {kGraphTypeTimeSeries, "BlankGraph Parent", 0, "(Graph type has not been selected)"},
    };
    for (const auto& c : cases) {
        spec.SetGraphSpec(SString("X"), SString("Y"), c.type, 0, 20);
        FMultiPlot plot(&prefs);
        Rect r{0, 0, 128, 128};
        SInt32 all = 0;
        std::unique_ptr<PicList> list(plot.PlotGraph(root, &spec, 0, nullptr, -1, &r, &all));
        ASSERT_NE(list, nullptr) << c.type;
        EXPECT_EQ(TitleOf(list.get()), c.list) << c.type;
        EXPECT_EQ(plot.GetFlags() & (kPlotDensityRamp | kPlotDensityCycle | kPlotSmooth), c.flagBits) << c.type;
        ASSERT_GE(list->GetCount(), 1) << c.type;
        Pic* last = PicAt(list.get(), list->GetCount());
        ASSERT_NE(last, nullptr);
        const std::string record = pictest::RecordOf(*last);
        if (c.message != nullptr) {
            EXPECT_NE(record.find(c.message), std::string::npos) << c.type;
        } else {
            EXPECT_EQ(record.find("(Graph type"), std::string::npos) << c.type;
            pictest::World world(128, 128);
            pictest::Replay(*last);
            EXPECT_GT(world.CountMarked(), 0) << c.type;
        }
    }
    // The specification itself keeps its flags.
    EXPECT_EQ(spec.GetFlags(), 0u);
    EXPECT_EQ(TheTaskApplicationDouble().usage[kGraphPlottedUsageCounter], float(std::size(cases)));
    EXPECT_EQ(TheTaskApplicationDouble().statistics["Graphs generated"], double(std::size(cases)));
}

TEST_F(MultiPlotTest, OutliersAreDrawnAsDotsBehindDensityAndContours)
{
    // 900 events in a tight cluster near (100, 100), 100 scattered far off.
    SetChannels([](SInt32 i) { return UInt16(i < 900 ? 98 + i % 5 : 180 + (i * 13) % 70); },
                [](SInt32 i) { return UInt16(i < 900 ? 98 + (i / 5) % 5 : 180 + (i * 29) % 70); });
    struct Case {
        UInt32 type;
        UInt32 flags;
        const char* list;
        SInt32 items;
    } cases[] = {
        {kGraphTypeDensity, kPlotOutliers | kPlotSmooth, "DotPlot Parentpic", 2},
        {kGraphTypeDensity, kPlotSmooth, "Density Parent", 1},
        {kGraphTypeContour, kPlotOutliers, "DotPlot Parentpic", 2},
        {kGraphTypeContour, 0, "ContourParentPict", 1},
    };
    for (const auto& c : cases) {
        spec.SetGraphSpec(SString("X"), SString("Y"), c.type, c.flags, 5);
        FMultiPlot plot(&prefs);
        Rect r{0, 0, 256, 256};
        SInt32 all = 0;
        std::unique_ptr<PicList> list(plot.PlotGraph(root, &spec, c.flags, nullptr, -1, &r, &all));
        EXPECT_EQ(TitleOf(list.get()), c.list) << c.type << " " << c.flags;
        ASSERT_EQ(list->GetCount(), c.items) << c.type << " " << c.flags;
        if (c.items == 1) continue;
        EXPECT_EQ(TitleOf(list->GetItem(1)), "DotPlot Pict");
        // The outlier dots avoid the cluster, which the density or contour
        // picture (drawn last) covers.
        pictest::World world(256, 256);
        pictest::Replay(*PicAt(list.get(), 1));
        EXPECT_GT(world.CountMarked(), 0) << c.type;
        const std::vector<UInt16> px = world.Pixels();
        for (SInt32 v = 256 - 104; v < 256 - 96; ++v)
            for (SInt32 h = 96; h < 104; ++h) EXPECT_EQ(px[size_t(v * 256 + h) * 3], 0xFFFF) << h << "," << v;
        if (c.type == kGraphTypeContour) {
            // Only events outside the contours were visited as dots, and the
            // plot's own mask is back afterwards.
            EXPECT_LT(plot.GetGatedCount(), 900);
            EXPECT_GT(plot.GetGatedCount(), 0);
            EXPECT_TRUE(plot.OwnsMask());
        }
    }
}

TEST_F(MultiPlotTest, MissingUnloadedAndEmptyParameters)
{
    struct Case {
        UInt32 type;
        const char* list;
    } emptyCases[] = {
        {kGraphTypeDotPlot, "NoDots Pict"},
        {kGraphTypeDensity, "NoEvent Density"},
        {kGraphTypeContour, "NoEvent Contour"},
    };
    Rect r{0, 0, 64, 64};
    SInt32 all = 0;
    // A parameter the sample lacks: the not-selected blank.
    spec.SetGraphSpec(SString("X"), SString("Nope"), kGraphTypeDotPlot, 0, 20);
    {
        FMultiPlot plot(&prefs);
        std::unique_ptr<PicList> list(plot.PlotGraph(root, &spec, 0, nullptr, -1, &r, &all));
        EXPECT_NE(pictest::RecordOf(*PicAt(list.get(), 1)).find("(Graph type has not been selected)"),
                  std::string::npos);
    }
    // Loaded parameters without events: the named empty lists.
    x->SetNumEvents(0);
    for (const auto& c : emptyCases) {
        spec.SetGraphSpec(SString("X"), SString("Y"), c.type, 0, 20);
        FMultiPlot plot(&prefs);
        std::unique_ptr<PicList> list(plot.PlotGraph(root, &spec, 0, nullptr, -1, &r, &all));
        EXPECT_EQ(TitleOf(list.get()), c.list);
        EXPECT_EQ(list->GetCount(), 0);
    }
    x->SetNumEvents(kEvents);
    // An unloaded parameter: histograms show the not-selected blank.
    spec.SetGraphSpec(SString("Y"), SString(), kGraphTypeHistogram, 0, 20);
    y->Purge();
    FMultiPlot plot(&prefs);
    std::unique_ptr<PicList> list(plot.PlotGraph(root, &spec, 0, nullptr, -1, &r, &all));
    EXPECT_EQ(TitleOf(list.get()), "BlankGraph Parent");
    EXPECT_NE(pictest::RecordOf(*PicAt(list.get(), 1)).find("(Graph type has not been selected)"), std::string::npos);
}

TEST_F(MultiPlotTest, GridGoesBehindThePlotWhenAsked)
{
    struct Case {
        UInt32 specFlags;
        bool pref;
        SInt32 layer;   // -1: no layout options
        bool grid;
    } cases[] = {
        {0, false, -1, false},
        {0, true, -1, true},
        {0x10000 | 0x8000, false, -1, true},
        {0x10000, true, -1, false},   // the specification decides against
        {0, true, 1, true},
        {0, true, 2, false},          // upper layout layers never get one
        {0x10000 | 0x8000, true, 3, false},
    };
    for (const auto& c : cases) {
        spec.SetGraphSpec(SString("X"), SString("Y"), kGraphTypeDotPlot, c.specFlags, 20);
        prefs.SetPreferenceSource(Gr_ShowGridOnGraphs)->Gr_ShowGridOnGraphs = c.pref;
        SLayoutOptionRec options;
        options.layer = c.layer;
        FMultiPlot plot(&prefs);
        Rect r{0, 0, 100, 100};
        SInt32 all = 0;
        std::unique_ptr<PicList> list(
            plot.PlotGraph(root, &spec, 0, c.layer < 0 ? nullptr : &options, -1, &r, &all));
        ASSERT_EQ(list->GetCount(), c.grid ? 2 : 1);
        if (c.grid) {
            EXPECT_EQ(TitleOf(list->GetItem(1)), "Grid Pict");
            EXPECT_EQ(TitleOf(list->GetItem(2)), "DotPlot Pict");
        }
    }
}

TEST_F(MultiPlotTest, GridLinesAndColour)
{
    // Without parameters the lines come from the axis limits: as many
    // vertical as horizontal lines for equal limits, inside the frame, in
    // the background moved by the contrast towards black (or towards white
    // on a dark background; the no-fill colour counts as white).
    struct Case {
        RGBColor back;
        float contrast;
        UInt16 want;
    } cases[] = {
        {{0xFFFF, 0xFFFF, 0xFFFF}, 20.0f, UInt16(65535 - SInt32(65535 * 0.2))},
        {{1, 0, 0}, 40.0f, UInt16(65535 - SInt32(65535 * 0.4))},
        {{0, 0, 0}, 20.0f, UInt16(65535 * 0.2)},
        {{0x2000, 0x2000, 0x2000}, 100.0f, 0xFFFF},
    };
    for (const auto& c : cases) {
        spec.SetGraphSpec(SString("Nope"), SString("Nope2"), kGraphTypeDotPlot, 0, 20);
        spec.SetXAxisLimits(0, 100, false);
        spec.SetYAxisLimits(0, 100, false);
        spec.SetBackColor(c.back);
        prefs.SetPreferenceSource(Gr_GridContrast)->Gr_GridContrast = c.contrast;
        FMultiPlot plot(&prefs);
        const Rect r{0, 0, 96, 96};
        plot.SetValues(nullptr, &spec, 0, r, nullptr);
        std::unique_ptr<Pic> grid(plot.DrawGrid());
        EXPECT_EQ(TitleOf(grid.get()), "Grid Pict");
        pictest::World world(100, 100);
        pictest::Replay(*grid);
        const std::vector<UInt16> px = world.Pixels();
        auto at = [&](SInt32 h, SInt32 v) { return px[size_t(v * 100 + h) * 3]; };
        std::vector<SInt32> columns, rows;
        for (SInt32 i = 1; i < 96; ++i) {
            if (at(i, 50) != 0xFFFF && at(i, 49) == at(i, 50)) columns.push_back(i);
            if (at(50, i) != 0xFFFF && at(49, i) == at(50, i)) rows.push_back(i);
        }
        if (c.want == 0xFFFF) {
            EXPECT_TRUE(columns.empty());
            continue;
        }
        ASSERT_GE(columns.size(), 2u);
        EXPECT_EQ(columns.size(), rows.size());
        for (SInt32 h : columns) EXPECT_EQ(at(h, 20), c.want) << h;
        // Vertical lines run from the top; horizontal ones from the left.
        EXPECT_EQ(at(columns[0], 0), c.want);
        EXPECT_EQ(at(0, rows[0]), c.want);
    }
}

TEST_F(MultiPlotTest, MaskOwnership)
{
    Rect r{0, 0, 64, 64};
    SInt32 all = 0;
    SInt32 taken = -1;
    {
        FMultiPlot plot(&prefs);
        std::unique_ptr<PicList> list(plot.PlotGraph(a, &spec, 0, nullptr, -1, &r, &all));
        EXPECT_TRUE(plot.OwnsMask());
        taken = plot.GetMask();
        EXPECT_TRUE(GMM_MaskValid(taken));
        EXPECT_TRUE(GMM_TestBit(taken, a->GetMaskBit()));
        EXPECT_EQ(plot.GetMemberMgr(), gates);
        // An explicit mask replaces (and releases) the plot's own one.
        const SInt32 mine = GMM_NewMask(SInt16(gates->GetMaskSize()));
        std::unique_ptr<PicList> again(plot.PlotGraph(a, &spec, 0, nullptr, mine, &r, &all));
        EXPECT_FALSE(plot.OwnsMask());
        EXPECT_EQ(plot.GetMask(), mine);
        EXPECT_EQ(plot.GetGatedCount(), kEvents);   // a clear mask: every event
        EXPECT_FALSE(GMM_MaskValid(taken) && taken != mine);
        taken = mine;
    }
    // The caller's mask outlives the plot.
    EXPECT_TRUE(GMM_MaskValid(taken));
    GMM_ReleaseMask(taken);
    {
        FMultiPlot plot(&prefs);
        std::unique_ptr<PicList> list(plot.PlotGraph(a, &spec, 0, nullptr, -1, &r, &all));
        taken = plot.GetMask();
    }
    EXPECT_FALSE(GMM_MaskValid(taken));
}

TEST_F(MultiPlotTest, DebuggingReportGoesToTheClipboard)
{
    FMultiPlot plot(&prefs);
    Rect r{0, 0, 64, 64};
    SInt32 n = 100;
    std::unique_ptr<PicList> list(plot.PlotGraph(root, &spec, 0, nullptr, 7, &r, &n));
    plot.ReportDebuggingInformation();
    const std::string text = TheClipboardDouble().flavors['TEXT'];
    EXPECT_EQ(text.substr(0, text.find("fNode: ")),
              "Reports are generated only for dot plots.\r# of events in loop: 991\r# of dots drawn: 100\r"
              "# of gated: 991\r");
    EXPECT_NE(text.find("\rfMask: 7\rfOwnsMask: No\r"), std::string::npos);
}

TEST_F(MultiPlotTest, HistogramFillIsTheCurveTintOfTheGraphColour)
{
    // Events spread evenly over channels 96..159: a flat block; the filled
    // area is the graph colour moved 70 % towards white, never black.
    SetChannels([](SInt32 i) { return UInt16(96 + i % 64); }, [](SInt32) { return UInt16(128); });
    spec.SetGraphSpec(SString("X"), SString(), kGraphTypeHistogram, 0, 20);
    spec.SetForeColor(RGBColor{0x8000, 0x8000, 0x8000});
    FMultiPlot plot(&prefs);
    Rect r{0, 0, 256, 256};
    SInt32 all = 0;
    std::unique_ptr<PicList> list(plot.PlotGraph(root, &spec, 0, nullptr, -1, &r, &all));
    ASSERT_EQ(TitleOf(list.get()), "Histogram parent");
    Pic* pic = PicAt(list.get(), 1);
    EXPECT_EQ(TitleOf(pic), "Histogram Pict");
    pictest::World world(256, 256);
    pictest::Replay(*pic);
    const std::vector<UInt16> px = world.Pixels();
    const UInt16 tint = UInt16(0x8000 + SInt32((65535 - 0x8000) * 0.7f));
    int tinted = 0, black = 0;
    // The world keeps 8 bits per channel.
    for (size_t k = 0; k < px.size(); k += 3) {
        tinted += (px[k] >> 8) == (tint >> 8);
        black += px[k] == 0;
    }
    EXPECT_GT(tinted, 0);
    EXPECT_EQ(black, 0);
}

TEST_F(MultiPlotTest, TimeSeriesDrawsItsOwnSeries)
{
    spec.SetGraphSpec(SString("X"), SString(), kGraphTypeTimeSeries, 0, 20);
    spec.SetYAxisLimits(0, 10, false);
    GVector series(64);
    for (SInt32 i = 0; i < 64; ++i) series.SetItem(i, 5.0f);
    FMultiPlot plot(&prefs);
    Rect r{0, 0, 100, 128};
    SInt32 all = 0;
    std::unique_ptr<PicList> list(plot.PlotGraph(root, &spec, 0, nullptr, -1, &r, &all, &series));
    ASSERT_EQ(TitleOf(list.get()), "TimeSeries parent");
    pictest::World world(128, 100);
    pictest::Replay(*PicAt(list.get(), 1));
    // A flat line at half height.
    EXPECT_GT(world.CountMarked(), 100);
    const std::vector<UInt16> px = world.Pixels();
    EXPECT_EQ(px[size_t(50 * 128 + 60) * 3], 0);
}

TEST(PlotSymbolTest, ShapesDrawTheirPixels)
{
    InstallServiceDoubles();
    struct Case {
        UInt8 shape;
        SInt16 size;
        int pixels;
    } cases[] = {
        {3, 2, 16},   // paint rect 4 x 4
        {4, 2, 12},   // its frame
        {3, 0, 1},    // a single pixel
        {1, 4, -1},   // an oval: fewer than its square, more than its frame
        {0, 2, 0},
        {5, 2, 0},
        {6, 2, 0},    // no picture resources
    };
    for (const auto& c : cases) {
        pictest::World world(20, 20);
        FGraphMaker::DrawSymbolAt(Point{10, 10}, SymbolInfoRec{c.shape, c.size, 0, RGBColor{0, 0, 0xFFFF}});
        const int marked = world.CountMarked();
        if (c.pixels >= 0)
            EXPECT_EQ(marked, c.pixels) << int(c.shape);
        else {
            EXPECT_GT(marked, 4 * c.size);
            EXPECT_LT(marked, 4 * c.size * c.size);
        }
    }
}

}  // namespace
