// The colour maps of polychromatic plots: each scaling kind over known
// distributions, light and dark backgrounds, the source population, and the
// channels that write no row.
#include "Source/UI/GraphWindow/PCController.h"

#include "SClass/Utilities/SPicGraphics.h"
#include "Source/Data/GraphingAlgsAndObjs/GHistogram.h"
#include "Tests/Source/GraphingAlgsAndObjs/MultiPlotTestSupport.h"
#include "Source/Data/GraphingAlgsAndObjs/PolychromaticColorMaps.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace plottest;

constexpr RGBColor kColorMapWhite{0xFFFF, 0xFFFF, 0xFFFF};
constexpr RGBColor kColorMapBlack{0, 0, 0};
// 0.9 of full scale, and the dark background's 10 % floor.
constexpr SInt32 kNinety = 58981;
constexpr SInt32 kDarkFloor = 6553;

// A colour parameter "C" beside X and Y; population B holds events 0..19.
class PCColorMapTest : public MultiPlotTest {
protected:
    void SetUp() override
    {
        MultiPlotTest::SetUp();
        // Whole-sample counts are cached by parameter; an earlier test's
        // parameter may have had the same address.
        GHistogram::ReleasePersistentHistogram();
        color = AddParameter("C");
        FEventNumberGate* gate = gates->MakeEventGate();
        gate->SetGateBounds(0, 19);
        b = root->CreatePopulationNode(SString("B"), root, gate->GetGateBit());
        root->AddPopulationNode(b, root);
        gate->SetPopulation(b);
        spec.SetGraphSpec(SString("X"), SString("Y"), kGraphTypePolyChromatic, 0, 20);
        spec.SetBackColor(kColorMapWhite);
    }
    void Values(const std::function<UInt16(SInt32)>& f)
    {
        for (SInt32 i = 0; i < kEvents; ++i) color->SetShort(i, f(i));
    }
    void Channel(SInt32 c, const char* name, SInt32 kind)
    {
        PCPlotParameter p;
        p.name = SString(name);
        p.scalingType = kind;
        p.priority = 1;
        spec.SetPCPlotParameter(c, p);
    }
    // Row 0 of the maps for "C" with the kind in the red channel (the
    // sample's histograms are dropped first, so new values are counted).
    std::vector<SInt32> Red(SInt32 kind)
    {
        Channel(0, "C", kind);
        SMatrix<unsigned short> maps(3, 256);
        GParameter* parms[3] = {};
        GeneratePolychromaticColorMaps(&spec, sample, maps, parms);
        EXPECT_EQ(parms[0], color);
        std::vector<SInt32> row;
        for (SInt32 j = 0; j < 256; ++j) row.push_back(maps.Cell(0, j));
        return row;
    }
    std::vector<SInt32> FreshRed(SInt32 kind)
    {
        sample->ClearHistogramCache();
        GHistogram::ReleasePersistentHistogram();
        return Red(kind);
    }

    GParameter* color = nullptr;
    FPopulationNode* b = nullptr;
};

bool ColorMapMonotone(const std::vector<SInt32>& m, bool rising)
{
    for (size_t j = 1; j < m.size(); ++j)
        if (rising ? m[j] < m[j - 1] : m[j] > m[j - 1]) return false;
    return true;
}

TEST_F(PCColorMapTest, EveryKindSpreadsItsRangeInItsDirection)
{
    // Channels 1..200, five events each: the 1st percentile is bucket 3,
    // the 99th bucket 199.
    Values([](SInt32 i) { return UInt16(i % 200 + 1); });
    struct Case {
        SInt32 kind;
        RGBColor back;
        bool rising;
        SInt32 first, last;   // values at 0 and 255
        SInt32 at100;         // at display value 100
    } cases[] = {
        {kPCScalingPercentile, kColorMapWhite, true, 0, kNinety, SInt32(0.9f * 500 / 1000 * 65535.0)},
        {kPCScalingPercentile, kColorMapBlack, true, kDarkFloor, 65535, SInt32((0.9f * 500 / 1000 + 0.1f) * 65535.0)},
        {kPCScalingPercentileReversed, kColorMapWhite, false, kNinety, 0, SInt32(0.9f * 500 / 1000 * 65535.0)},
        {kPCScalingPercentileReversed, kColorMapBlack, false, 65535, kDarkFloor, -1},
        {kPCScalingUniform, kColorMapWhite, true, 0, kNinety, SInt32(0.9f * (97.0f / 196.0f) * 65535.0)},
        {kPCScalingUniform, kColorMapBlack, true, kDarkFloor, 65535, -1},
        {kPCScalingUniformReversed, kColorMapWhite, false, kNinety, 0, SInt32(0.9f * (99.0f / 196.0f) * 65535.0)},
    };
    for (const Case& k : cases) {
        spec.SetBackColor(k.back);
        const auto m = Red(k.kind);
        const std::string what = "kind " + std::to_string(k.kind) + (k.back.red == 0 ? " dark" : " light");
        EXPECT_TRUE(ColorMapMonotone(m, k.rising)) << what;
        EXPECT_EQ(m[0], k.first) << what;
        EXPECT_EQ(m[255], k.last) << what;
        if (k.at100 >= 0) {
            EXPECT_EQ(m[100], k.at100) << what;
        }
    }

    // Uniform is flat outside the window of the 1st to 99th percentiles.
    spec.SetBackColor(kColorMapWhite);
    const auto uniform = Red(kPCScalingUniform);
    EXPECT_EQ(uniform[3], 0);
    EXPECT_GT(uniform[4], 0);
    EXPECT_LT(uniform[198], kNinety);
    EXPECT_EQ(uniform[199], kNinety);

    // Each reversed kind mirrors its forward kind: the two add up to 90 %.
    for (SInt32 forward : {kPCScalingPercentile, kPCScalingUniform}) {
        const auto f = Red(forward);
        const auto r = Red(forward + 1);
        for (SInt32 j = 0; j < 256; ++j) EXPECT_NEAR(f[size_t(j)] + r[size_t(j)], kNinety, 2) << forward << " at " << j;
    }

    // Clustered over a flat window: every kept bucket is as tall as the
    // tallest, nothing to spread, and the channel stays dark even on black.
    spec.SetBackColor(kColorMapBlack);
    EXPECT_EQ(Red(kPCScalingClustered), std::vector<SInt32>(256, 0));
}

TEST_F(PCColorMapTest, ClusteredGivesTheSparseGapTheWideBand)
{
    // Two dense clusters at 50 and 150, a thin gap between them.
    Values([](SInt32 i) { return UInt16(i < 450 ? 50 : i < 900 ? 150 : 51 + (i - 900)); });
    const auto m = Red(kPCScalingClustered);
    EXPECT_TRUE(ColorMapMonotone(m, true));
    // Below the 1st-percentile bucket (50) nothing, from the 99th (150) on
    // everything.
    for (SInt32 j = 0; j <= 50; ++j) EXPECT_EQ(m[size_t(j)], 0) << j;
    for (SInt32 j = 150; j < 256; ++j) EXPECT_EQ(m[size_t(j)], kNinety) << j;
    // The gap's events (one per bucket) make a near-linear ramp across it.
    EXPECT_NEAR(m[100], kNinety / 2, kNinety / 10);

    // The reversed kind mirrors it; on black both start from the floor.
    const auto r = Red(kPCScalingClusteredReversed);
    for (SInt32 j = 0; j < 256; ++j) EXPECT_NEAR(m[size_t(j)] + r[size_t(j)], kNinety, 2) << j;
    spec.SetBackColor(kColorMapBlack);
    const auto dark = Red(kPCScalingClustered);
    EXPECT_EQ(dark[0], kDarkFloor);
    EXPECT_EQ(dark[255], 65535);
    EXPECT_TRUE(ColorMapMonotone(dark, true));
    spec.SetBackColor(kColorMapWhite);

    // Percentile gives the clusters the wide bands instead.
    const auto p = Red(kPCScalingPercentile);
    EXPECT_GT(p[50], kNinety * 4 / 10);
    EXPECT_LT(p[149], kNinety * 6 / 10);
}

TEST_F(PCColorMapTest, WideChannelRangesAreSpreadOnTheDisplayScale)
{
    // 1024 channels in 256 buckets of 4: events at channels 0..999, one
    // each. The 1st percentile lies in bucket 2, the 99th in bucket 247.
    GParameter* wide = AddParameter("W");
    wide->SetDataLength(10);
    wide->SetDataRange(1024);
    for (SInt32 i = 0; i < kEvents; ++i) wide->SetShort(i, UInt16(i));
    Channel(2, "W", kPCScalingUniform);
    SMatrix<unsigned short> maps(3, 256);
    GParameter* parms[3] = {};
    GeneratePolychromaticColorMaps(&spec, sample, maps, parms);
    ASSERT_EQ(parms[2], wide);
    EXPECT_EQ(maps.Cell(2, 2), 0);
    EXPECT_GT(maps.Cell(2, 3), 0);
    EXPECT_LT(maps.Cell(2, 246), kNinety);
    EXPECT_EQ(maps.Cell(2, 247), kNinety);
    // Percentile: bucket 124 holds events up to channel 499, half of them.
    Channel(2, "W", kPCScalingPercentile);
    GeneratePolychromaticColorMaps(&spec, sample, maps, parms);
    EXPECT_EQ(maps.Cell(2, 124), SInt32(0.9f * 500 / 1000 * 65535.0));
}

TEST_F(PCColorMapTest, OneBucketMakesUniformAStep)
{
    Values([](SInt32) { return UInt16(77); });
    struct Case {
        SInt32 kind;
        RGBColor back;
        SInt32 upTo77, above77;   // at 77 and at 78
        SInt32 below77;           // at 76
    } cases[] = {
        {kPCScalingUniform, kColorMapWhite, 0, kNinety, 0},
        {kPCScalingUniform, kColorMapBlack, kDarkFloor, 65535, kDarkFloor},
        {kPCScalingUniformReversed, kColorMapWhite, 0, 0, kNinety},
        {kPCScalingUniformReversed, kColorMapBlack, kDarkFloor, kDarkFloor, 65535},
    };
    for (const Case& k : cases) {
        spec.SetBackColor(k.back);
        const auto m = Red(k.kind);
        EXPECT_EQ(m[77], k.upTo77) << k.kind;
        EXPECT_EQ(m[78], k.above77) << k.kind;
        EXPECT_EQ(m[76], k.below77) << k.kind;
        EXPECT_EQ(m[0], k.below77) << k.kind;
        EXPECT_EQ(m[255], k.above77) << k.kind;
    }
    // Clustered has nothing to spread (the only bucket is the peak): dark.
    spec.SetBackColor(kColorMapBlack);
    const auto c = Red(kPCScalingClustered);
    EXPECT_EQ(c, std::vector<SInt32>(256, 0));
}

TEST_F(PCColorMapTest, TheBackgroundSetsTheFloor)
{
    Values([](SInt32 i) { return UInt16(i % 200 + 1); });
    struct Case {
        RGBColor back;
        SInt32 floorValue;   // kind 2 at 255: the floor alone
    } cases[] = {
        {kColorMapWhite, 0},
        {kColorMapBlack, kDarkFloor},
        {gColorOfNoFill, 0},   // no fill counts as white
        {{21627, 21627, 21627}, 0},
        {{21626, 21626, 21626}, kDarkFloor},
        {{0xFFFF, 0, 0}, 0},                // pure red: (65535 + 0 + 0) / 3 from black
        {{0x4000, 0x4000, 0x4000}, kDarkFloor},
    };
    for (const Case& k : cases) {
        spec.SetBackColor(k.back);
        EXPECT_EQ(Red(kPCScalingPercentileReversed)[255], k.floorValue) << k.back.red << "," << k.back.green;
    }
}

TEST_F(PCColorMapTest, TheSourcePopulationShapesTheMaps)
{
    // A (events 0..499) all at 10; the rest at 200.
    Values([](SInt32 i) { return UInt16(i < 500 ? 10 : 200); });
    struct Case {
        const char* path;
        SInt32 at10;
    } cases[] = {
        {"", SInt32(0.9f * 500 / 1000 * 65535.0)},    // the whole sample
        {"A", kNinety},                                // all of A lies at or below 10
        {"B", SInt32(0.9f * 500 / 1000 * 65535.0)},   // 20 events: the whole sample instead
        {"Nowhere", SInt32(0.9f * 500 / 1000 * 65535.0)},
    };
    for (const Case& k : cases) {
        spec.SetPCPlotSourcePath(SString(k.path));
        EXPECT_EQ(FreshRed(kPCScalingPercentile)[10], k.at10) << k.path;
    }
}

TEST_F(PCColorMapTest, ChannelsWithoutAUsableKindWriteNoRow)
{
    Values([](SInt32 i) { return UInt16(i % 256); });
    struct Case {
        const char* name;
        SInt32 kind;
        bool parameter;   // parms[1] is the colour parameter
        bool written;
    } cases[] = {
        {"C", kPCScalingPercentile, true, true},
        {"C:CD4", kPCScalingUniform, true, true},   // a stain after a colon
        {"C", kPCScalingUnused, false, false},
        {"Missing", kPCScalingPercentile, false, false},
        {"C", 7, true, false},                      // unknown kind: the parameter, no row
        {"C", -3, false, false},
    };
    for (const Case& k : cases) {
        Channel(1, k.name, k.kind);
        SMatrix<unsigned short> maps(3, 256);
        for (SInt32 c = 0; c < 3; ++c)
            for (SInt32 j = 0; j < 256; ++j) maps.Cell(c, j) = 1234;
        GParameter* parms[3] = {color, color, color};
        GeneratePolychromaticColorMaps(&spec, sample, maps, parms);
        EXPECT_EQ(parms[1], k.parameter ? color : nullptr) << k.name << " " << k.kind;
        EXPECT_EQ(parms[0], nullptr);
        EXPECT_EQ(parms[2], nullptr);
        EXPECT_EQ(maps.Cell(1, 255) != 1234, k.written) << k.name << " " << k.kind;
        EXPECT_EQ(maps.Cell(0, 100), 1234);
        EXPECT_EQ(maps.Cell(2, 100), 1234);
    }
}

}  // namespace
