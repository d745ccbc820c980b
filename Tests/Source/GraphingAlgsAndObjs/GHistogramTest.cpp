#include "Source/GraphingAlgsAndObjs/GHistogram.h"

#include "Source/Gates/FGateMgr.h"
#include "Source/Gates/GateMaskManager.h"
#include "Source/Sample/FSample.h"
#include "Source/Sample/GParameter.h"
#include "Source/Utilities/Pic.h"
#include "Source/Workspace/FWorkspace.h"
#include "Tests/Support/ServiceDoubles.h"

#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <vector>

namespace {

// A histogram of the given counts per bucket.
GHistogram Counted(SInt32 buckets, SInt32 resolution, const std::vector<std::pair<SInt32, SInt32>>& channelCounts)
{
    GHistogram h(buckets, resolution);
    for (const auto& [channel, count] : channelCounts)
        h.AddCountAtValue(channel, count);
    return GHistogram(&h);
}

}  // namespace

TEST(GHistogramTest, ChannelPercentile)
{
    const struct {
        const char* what;
        SInt32 buckets, resolution;
        std::vector<std::pair<SInt32, SInt32>> counts;
        float pct;
        bool interpolate;
        float channel;
    } cases[] = {
        {"empty", 256, 1024, {}, 50.0f, false, 0.0f},
        {"at or below 0", 256, 1024, {{40, 5}}, 0.0f, false, 0.0f},
        {"at or above 100", 256, 1024, {{40, 5}}, 100.0f, false, 1024.0f},
        {"one event in bucket 10 of 256 over 1024", 256, 1024, {{40, 1}}, 50.0f, false, 40.0f},
        // 8 events: 4 in bucket 2, 4 in bucket 5; the median target is 4.5.
        {"bucket reached", 256, 256, {{2, 4}, {5, 4}}, 50.0f, false, 5.0f},
        {"interpolated back towards the last bucket below", 256, 256, {{2, 4}, {5, 4}}, 50.0f, true,
         6.0f - 3.5f / 4.0f * 3.0f},
        {"first bucket holds the target: no correction", 256, 256, {{7, 10}}, 50.0f, true, 8.0f},
        {"last bucket is never interpolated", 4, 4, {{3, 2}}, 50.0f, true, 3.0f},
        // One bucket per channel, channels 0..999 once each (the creators' form).
        {"0.1 percent", 1024, 1024, {}, 0.1f, false, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::pair<SInt32, SInt32>> counts = c.counts;
        if (std::string(c.what) == "0.1 percent")
            for (SInt32 i = 0; i < 1000; ++i)
                counts.emplace_back(i, 1);
        const GHistogram h = Counted(c.buckets, c.resolution, counts);
        EXPECT_FLOAT_EQ(h.ChannelPercentile(c.pct, c.interpolate), c.channel);
    }
}

TEST(GHistogramTest, ValuesLandInTheirBuckets)
{
    GHistogram h(256, 1024);
    h.AddDataValue(-5);     // clamped to channel 0
    h.AddDataValue(3);
    h.AddDataValue(4);
    h.AddDataValue(5000);   // the last bucket
    EXPECT_EQ(h.GetTotal(), 4);
    EXPECT_EQ(h.EventsAt(0), 2);
    EXPECT_EQ(h.EventsAt(1), 1);
    EXPECT_EQ(h.EventsAt(255), 1);
    EXPECT_EQ(h.EventsAt(256), 0);
    EXPECT_EQ(h.EventsAt(-1), 0);
    GHistogram big(10000, 10000);
    EXPECT_EQ(big.GetNBuckets(), 4096);
}

TEST(GHistogramTest, SmoothingKernels)
{
    const struct { SInt16 resolution; float radius; } radii[] = {
        {63, 4.0f}, {64, 6.0f}, {127, 6.0f}, {128, 9.0f}, {255, 9.0f}, {256, 13.0f}};
    for (const auto& r : radii)
        EXPECT_EQ(MaxRadius(r.resolution), r.radius) << r.resolution;
    const struct { float count; SInt16 resolution; SInt16 size; } sizes[] = {
        {1, 256, 13}, {256, 256, 4}, {16, 64, 3}, {300, 64, 2}};
    for (const auto& s : sizes)
        EXPECT_EQ(SmoothingMatrixSize(s.count, s.resolution), s.size) << s.count;
    for (float count : {1.0f, 7.0f, 256.0f}) {
        const SInt16 size = SmoothingMatrixSize(count, 128);
        std::vector<float> w(static_cast<size_t>(size + 1));
        SmoothingMatrix(128, count, 2.4f, w.data(), size);
        double sum = w[0];
        for (SInt16 i = 1; i <= size; ++i)
            sum += 2.0 * w[static_cast<size_t>(i)];
        EXPECT_NEAR(sum, 1.0, 1e-6) << count;
    }
}

TEST(GHistogramTest, AdaptiveSmoothingKeepsTheCount)
{
    // Counts at both edges: the margins fold back inside.
    GHistogram h = Counted(256, 256, {{0, 3}, {1, 1}, {128, 300}, {200, 17}, {255, 5}});
    h.Smooth(-1, 0, 99999999);
    ASSERT_TRUE(h.IsSmoothed());
    double sum = 0.0;
    for (SInt32 i = 0; i < 256; ++i)
        sum += h.GetValueAtBucket(i);
    EXPECT_NEAR(sum, 326.0, 1e-3);
    // A lone count spreads evenly to both sides.
    EXPECT_NEAR(h.GetValueAtBucket(195), h.GetValueAtBucket(205), 1e-6);
    EXPECT_LT(h.GetValueAtBucket(200), 17.0f);
    // Smoothing adaptively again changes nothing.
    const float before = h.GetValueAtBucket(199);
    h.Smooth(-1, 0, 99999999);
    EXPECT_EQ(h.GetValueAtBucket(199), before);
    // The counts stay as they were.
    EXPECT_EQ(h.EventsAt(128), 300);
}

TEST(GHistogramTest, MovingAverageSmoothsFurtherEachTime)
{
    GHistogram h = Counted(5, 5, {{2, 3}});
    h.Smooth(3, 0, 4);
    const std::vector<float> once = {0, 1, 1, 1, 0};
    for (SInt32 i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(h.GetValueAtBucket(i), once[static_cast<size_t>(i)]) << i;
    h.Smooth(3, 0, 4);
    const std::vector<float> twice = {0.5f, 2.0f / 3, 1, 2.0f / 3, 0.5f};
    for (SInt32 i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(h.GetValueAtBucket(i), twice[static_cast<size_t>(i)]) << i;
}

namespace {

// A sample with one parameter of n events, channel i % 1024, and a gate bit
// holding the events whose number is a multiple of three.
class PopulationHistogramTest : public ::testing::Test {
public:
    void Make(SInt32 n)
    {
        InstallServiceDoubles();
        GMM_ReleaseMask(mask);
        events = n;
        sample = std::make_unique<FSample>(&workspace);
        sample->SetNRows(n);
        sample->MakeGateMgr();
        gates = sample->GetGateMgr();
        gates->SetNewRowCount(static_cast<UInt32>(n));
        gates->Load();
        parm = new GParameter(SString("FL1"), SString(), sample.get());
        parm->SetDataLength(10);
        parm->SetDataRange(1024);
        parm->SetNumEvents(n);
        parm->CreateDataArray(n);
        for (SInt32 i = 0; i < n; ++i)
            parm->SetShort(i, static_cast<UInt16>((i * 7) % 1024));
        sample->AddParameter(parm, false);
        bit = gates->ReserveGateBit();
        for (SInt32 i = 0; i < n; ++i)
            gates->Set(i, bit, i % 3 == 0 ? 1 : 0);
        gates->SetMemberValid(bit, true);
        mask = GMM_NewMask(gates->GetMaskSize());
        GMM_ModifyBit(mask, bit, 1);
    }
    void TearDown() override
    {
        GMM_ReleaseMask(mask);
        sample.reset();
    }

    // The same counts worked out plainly.
    std::vector<SInt32> Expected(SInt32 buckets, SInt32 first, SInt32 end, bool gated)
    {
        std::vector<SInt32> counts(static_cast<size_t>(buckets), 0);
        for (SInt32 i = first; i < end; ++i)
            if (!gated || i % 3 == 0)
                ++counts[static_cast<size_t>(((i * 7) % 1024) * buckets / 1024)];
        return counts;
    }

    FWorkspace workspace;
    std::unique_ptr<FSample> sample;
    FGateMgr* gates = nullptr;
    GParameter* parm = nullptr;
    SInt16 bit = 0;
    SInt32 mask = -1;
    SInt32 events = 0;
};

}  // namespace

TEST_F(PopulationHistogramTest, CountsTheEventsOfTheMask)
{
    // Small samples run in one piece; large ones in chunks.
    for (SInt32 n : {900, 50000}) {
        SCOPED_TRACE(n);
        Make(n);
        const struct { SInt32 mask, buckets, first, end; bool gated; } cases[] = {
            {-1, 256, 0, -1, false},
            {mask, 256, 0, -1, true},
            {mask, 64, 10, n / 2, true},
            {mask, 0, 0, -1, true},   // one bucket per channel
        };
        for (const auto& c : cases) {
            GHistogram h(parm, gates, c.mask, c.buckets, c.first, c.end, false, false);
            const SInt32 buckets = c.buckets > 0 ? c.buckets : 1024;
            ASSERT_EQ(h.GetNBuckets(), buckets);
            const auto expected = Expected(buckets, c.first, c.end < 0 ? n : c.end, c.gated);
            SInt32 total = 0;
            for (SInt32 b = 0; b < buckets; ++b) {
                ASSERT_EQ(h.EventsAt(b), expected[static_cast<size_t>(b)]) << b;
                total += expected[static_cast<size_t>(b)];
            }
            EXPECT_EQ(h.GetTotal(), total);
        }
    }
}

TEST_F(PopulationHistogramTest, EveryOtherMember)
{
    Make(30);
    // Members are events 0, 3, 6, ... 27: ten of them.
    GHistogram odd(parm, gates, mask, 1024, 0, -1, true, true);
    GHistogram even(parm, gates, mask, 1024, 0, -1, true, false);
    EXPECT_EQ(odd.GetTotal(), 5);
    EXPECT_EQ(even.GetTotal(), 5);
    EXPECT_EQ(odd.EventsAt(0), 1);    // event 0 is the first member
    EXPECT_EQ(even.EventsAt(21), 1);  // event 3, channel 21, is the second
    EXPECT_EQ(odd.EventsAt(21), 0);
}

TEST_F(PopulationHistogramTest, PlotRecordsACurve)
{
    Make(900);
    GHistogram h(parm, gates, -1, 128, 0, -1, false, false);
    h.Smooth(-1, 0, 99999999);
    Pic picture;
    Rect frame = {0, 0, 40, 100};
    {
        StPicOpen recording(&picture, frame);
        h.Plot(0, 40, 100, 40, 0, 0, nullptr);
    }
    EXPECT_GT(picture.GetSize(), 0);
    const Rect bounds = picture.BoundingRect(false);
    EXPECT_EQ(bounds.right - bounds.left, 100);
    EXPECT_EQ(bounds.bottom - bounds.top, 40);
}
