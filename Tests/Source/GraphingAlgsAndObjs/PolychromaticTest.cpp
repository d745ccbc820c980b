// The polychromatic plot: cell priorities, channels without parameters,
// cell sizes and the fixed 256 x 256 plot, drawn offscreen.
#include "Tests/Source/GraphingAlgsAndObjs/MultiPlotTestSupport.h"

#include "Tests/Source/Utilities/PicTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using namespace plottest;

// Channel parameters "R" and "G" beside X and Y.
class PolychromaticTest : public MultiPlotTest {
protected:
    void SetUp() override
    {
        MultiPlotTest::SetUp();
        red = AddParameter("R");
        green = AddParameter("G");
        spec.SetGraphSpec(SString("X"), SString("Y"), kGraphTypePolyChromatic, 0, 20);
        prefs.SetPreferenceSource(GR_LargeDotSize)->GR_LargeDotSize = 1;
    }
    void Channel(SInt32 c, const char* name, double priority)
    {
        PCPlotParameter p;
        p.name = SString(name);
        p.scalingType = name[0] != 0 ? 1 : 0;
        p.priority = priority;
        spec.SetPCPlotParameter(c, p);
    }
    std::unique_ptr<PicList> Plot(FMultiPlot& plot, Rect r = {0, 0, 256, 256})
    {
        SInt32 all = 0;
        return std::unique_ptr<PicList>(plot.PlotGraph(root, &spec, 0, nullptr, -1, &r, &all));
    }
    // The plot drawn into a 256 x 256 world: its pixels.
    static std::vector<UInt16> Drawn(PicList* list)
    {
        pictest::World world(256, 256);
        pictest::Replay(*PicAt(list, 1));
        return world.Pixels();
    }
    static const UInt16* PixelAt(const std::vector<UInt16>& px, SInt32 h, SInt32 v)
    {
        return &px[size_t(v * 256 + h) * 3];
    }

    GParameter* red = nullptr;
    GParameter* green = nullptr;
};

TEST_F(PolychromaticTest, EachCellKeepsTheDotOfHighestPriority)
{
    // Percentile maps on the white background: value 255 (all events at or
    // below it) gets 90 % of full scale, value 0 (half the events) 45 %; the
    // world shows colours to 8 bits.
    auto shown = [](SInt32 v) { return UInt16((v >> 8) * 257); };
    const UInt16 kShownHigh = shown(SInt32(0.9f * 65535.0)), kShownLow = shown(SInt32(0.9f * 0.5f * 65535.0));
    // Every event on one cell (x 10, y 10): even events pure red, odd ones
    // pure green.
    SetChannels([](SInt32) { return UInt16(10); }, [](SInt32) { return UInt16(10); });
    for (SInt32 i = 0; i < kEvents; ++i) {
        red->SetShort(i, UInt16(i % 2 == 0 ? 255 : 0));
        green->SetShort(i, UInt16(i % 2 == 0 ? 0 : 255));
    }
    struct Case {
        double redPriority, greenPriority;
        bool redWins;
    } cases[] = {
        {1, 1, true},    // a tie keeps the first event's colour
        {1, 2, false},
        {3, 2, true},
        {0, 0, true},
    };
    for (const auto& c : cases) {
        Channel(0, "R", c.redPriority);
        Channel(1, "G", c.greenPriority);
        Channel(2, "", 5);   // no parameter: blue stays 0
        FMultiPlot plot(&prefs);
        auto list = Plot(plot);
        ASSERT_EQ(TitleOf(list.get()), "MoodyPlot Parentpic");
        EXPECT_EQ(TitleOf(PicAt(list.get(), 1)), "Moody Pict");
        const auto px = Drawn(list.get());
        // Position (10, 10): h 10, v 256 - 10 - 1.
        const UInt16* p = PixelAt(px, 10, 245);
        EXPECT_EQ(p[0], c.redWins ? kShownHigh : kShownLow) << c.redPriority << " " << c.greenPriority;
        EXPECT_EQ(p[1], c.redWins ? kShownLow : kShownHigh);
        EXPECT_EQ(p[2], 0);
        pictest::World world(256, 256);
        pictest::Replay(*PicAt(list.get(), 1));
        EXPECT_EQ(world.CountMarked(), 1);
    }
    EXPECT_EQ(TheTaskApplicationDouble().usage[kPolychromaticUsageCounter], float(std::size(cases)));
}

TEST_F(PolychromaticTest, PriorityWeighsTheChannels)
{
    Channel(0, "R", 0.5);
    Channel(1, "G", 2);
    Channel(2, "", 10);
    FMultiPlot plot(&prefs);
    const Rect r{0, 0, 256, 256};
    plot.SetValues(nullptr, &spec, 0, r, nullptr);
    struct Case {
        RGBColor color;
        double want;
    } cases[] = {
        {{0, 0, 0}, 0},
        {{0xFFFF, 0, 0}, 65535 * 0.5},
        {{0x8000, 0x100, 1}, 0x8000 * 0.5 + 0x100 * 2 + 10},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(plot.MoodyPriority(c.color), c.want);
}

TEST_F(PolychromaticTest, CellSizeAndPlotRectangle)
{
    // Events spread over the plot, all red.
    SetChannels([](SInt32 i) { return UInt16((i * 37) % 256); }, [](SInt32 i) { return UInt16((i * 11) % 256); });
    for (SInt32 i = 0; i < kEvents; ++i) red->SetShort(i, 255);
    Channel(0, "R", 1);
    for (SInt32 size : {1, 2}) {
        prefs.SetPreferenceSource(GR_LargeDotSize)->GR_LargeDotSize = size;
        FMultiPlot plot(&prefs);
        // A 1024 x 1024 request still gives the 256 x 256 plot.
        auto list = Plot(plot, Rect{0, 0, 1024, 1024});
        EXPECT_TRUE(plot.GetPlotRect() == (Rect{0, 0, 256, 256}));
        const auto px = Drawn(list.get());
        int marked = 0;
        for (SInt32 v = 0; v < 256; ++v)
            for (SInt32 h = 0; h < 256; ++h) {
                if (PixelAt(px, h, v)[0] != 0xFFFF || PixelAt(px, h, v)[1] != 0xFFFF) {
                    ++marked;
                    // Squares of size x size at multiples of the cell size.
                    const SInt32 h0 = h - h % size, v0 = v - v % size;
                    for (SInt32 dv = 0; dv < size; ++dv)
                        for (SInt32 dh = 0; dh < size; ++dh)
                            EXPECT_EQ(PixelAt(px, h0 + dh, v0 + dv)[1], 0) << size << ": " << h << "," << v;
                }
            }
        EXPECT_GT(marked, 0);
        EXPECT_EQ(marked % (size * size), 0);
    }
}

}  // namespace
