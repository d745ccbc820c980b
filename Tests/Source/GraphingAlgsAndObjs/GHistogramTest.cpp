/*
 * Pins down how a one-parameter histogram gets its counts, from values added by hand or from a
 * parameter's events under a gate mask, and what smoothing, percentiles, copies, export and
 * plotting then make of them. The population tests build a sample with a known channel formula and
 * compare the histogram with counts worked out by a plain loop. They share state that outlives a
 * single histogram: the kept whole-sample histogram and the global task controller. A test that
 * changes events or gate bits behind the histogram's back must therefore release the kept one, or
 * expect the old counts. Pooled runs, single-thread runs and a directly called chunk are held to
 * the same bucket rule.
 */
#include "Source/Data/GraphingAlgsAndObjs/GHistogram.h"

#include "Platform/Framework/LException.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Gates/GateMaskManager.h"
#include "Source/Data/MultiProcessing/MPTaskController.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "SClass/Utilities/Pic.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Tests/Source/GraphingAlgsAndObjs/GHistogramTestSupport.h"
#include "Tests/Source/Sample/SampleGateSupport.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <functional>

#include <cmath>
#include <memory>
#include <numeric>
#include <string>
#include <algorithm>
#include <vector>

namespace {

// A histogram of the given counts per bucket.
GHistogram Counted(SInt32 buckets, SInt32 resolution, const std::vector<std::pair<SInt32, SInt32>>& channelCounts)
{
    // The first number of each pair is a channel, not a bucket index: with 256 buckets over 1024
    // channels, {40, 5} puts 5 events into bucket 10.
    GHistogram h(buckets, resolution);
    for (const auto& [channel, count] : channelCounts)
        h.AddCountAtValue(channel, count);
    // The pointer constructor copies counts and smoothing. The copy constructor takes only the
    // shape, so returning h itself could hand back an empty histogram whenever the copy is not
    // elided.
    return GHistogram(&h);
}

using histtest::CountsOf;
using histtest::ExpectFailedCheck;

}  // namespace

TEST(GHistogramTest, ChannelPercentile)
{
    // Uninterpolated, the answer is the lowest channel of the bucket where the running count
    // reaches the target: bucket 10 x 4 channels = 40. Interpolated, it starts from that bucket's
    // upper edge and steps back by the surplus. With 4 events each in buckets 2 and 5, the running
    // count at bucket 5 is 8, the surplus 8 - 4.5 = 3.5, and the step 3.5 / 4 of the 3 buckets
    // between them, so 6 - 2.625 = 3.375.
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
        // The thousand counts are made here, found by the row's label, so label and string must
        // stay equal; otherwise the histogram stays empty and answers 0. The single event in
        // channel 0 falls short of the target, which is why channel 1 is expected.
        if (std::string(c.what) == "0.1 percent")
            for (SInt32 i = 0; i < 1000; ++i)
                counts.emplace_back(i, 1);
        const GHistogram h = Counted(c.buckets, c.resolution, counts);
        EXPECT_FLOAT_EQ(h.ChannelPercentile(c.pct, c.interpolate), c.channel);
    }
}

// Each bucket spans 1024 / 256 = 4 channels, so 3 still belongs to bucket 0 and 4 opens bucket 1.
// Values outside the range are counted in the edge buckets, not dropped, which is why the total is
// 4.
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
    // Reading outside 0..255 gives 0 on either side, so callers may look past the ends without a
    // check of their own.
    EXPECT_EQ(h.EventsAt(256), 0);
    EXPECT_EQ(h.EventsAt(-1), 0);
    GHistogram big(10000, 10000);
    // A request for more than 4096 buckets is cut to 4096. Arrays that go with a histogram must be
    // sized from GetNBuckets(), not from the number asked for.
    EXPECT_EQ(big.GetNBuckets(), 4096);
}

TEST(GHistogramTest, SmoothingKernels)
{
    // The pairs sit on both sides of the steps at 64, 128 and 256, so a comparison that is off by
    // one shows up.
    const struct { SInt16 resolution; float radius; } radii[] = {
        {63, 4.0f}, {64, 6.0f}, {127, 6.0f}, {128, 9.0f}, {255, 9.0f}, {256, 13.0f}};
    for (const auto& r : radii)
        EXPECT_EQ(MaxRadius(r.resolution), r.radius) << r.resolution;
    // The more events a bucket holds, the narrower its kernel. The rows agree with the maximum
    // radius divided by the fourth root of the count, rounded up: 13 / 4 = 3.25 gives 4 for 256
    // events, and 6 / 2 = 3 for 16 events at resolution 64.
    const struct { float count; SInt16 resolution; SInt16 size; } sizes[] = {
        {1, 256, 13}, {256, 256, 4}, {16, 64, 3}, {300, 64, 2}};
    for (const auto& s : sizes)
        EXPECT_EQ(SmoothingMatrixSize(s.count, s.resolution), s.size) << s.count;
    for (float count : {1.0f, 7.0f, 256.0f}) {
        const SInt16 size = SmoothingMatrixSize(count, 128);
        // The kernel is symmetric and only half of it is stored: the centre at 0 and one side at
        // 1..size. The caller's buffer therefore needs size + 1 floats.
        std::vector<float> w(static_cast<size_t>(size + 1));
        SmoothingMatrix(128, count, 2.4f, w.data(), size);
        // The centre counts once and each side weight twice. The weights must add up to 1, or
        // smoothing would gain or lose events.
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
    // A width of -1 asks for the adaptive kernels; a positive width, as in the next test, asks for
    // a moving average. The last bucket may lie far past the end, and the whole histogram is then
    // smoothed.
    h.Smooth(-1, 0, 99999999);
    ASSERT_TRUE(h.IsSmoothed());
    double sum = 0.0;
    for (SInt32 i = 0; i < 256; ++i)
        sum += h.GetValueAtBucket(i);
    // 326 is 3 + 1 + 300 + 17 + 5. Without the folding, the weights that reach past buckets 0 and
    // 255 would be lost and the sum would come out lower.
    EXPECT_NEAR(sum, 326.0, 1e-3);
    // A lone count spreads evenly to both sides.
    EXPECT_NEAR(h.GetValueAtBucket(195), h.GetValueAtBucket(205), 1e-6);
    // At resolution 256 the radius is at most 13, so bucket 128 reaches no further than 141 and
    // bucket 255 no lower than 242. Nothing flows into bucket 200, which can only give counts
    // away.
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
    // Unlike the adaptive form, this pass works on the smoothed values of the one before. Bucket 1
    // becomes (0 + 1 + 1) / 3. The end buckets average just the two buckets that exist, (0 + 1) /
    // 2 = 0.5, so the sum grows from 3 to 3.33: a moving average does not keep the count.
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
    // May be called again within a test to change the size. It replaces sample, gates, parm, bit
    // and mask, so anything a test copied from them earlier is stale afterwards.
    void Make(SInt32 n)
    {
        InstallServiceDoubles();
        // The mask belongs to the fixture and is released before its handle is overwritten. On the
        // first call it is still -1, no mask.
        GMM_ReleaseMask(mask);
        events = n;
        sample = std::make_unique<FSample>(&workspace);
        gates = sampletest::LoadEventsAndGates(*sample, n);
        parm = new GParameter(SString("FL1"), SString(), sample.get());
        parm->SetDataLength(10);
        parm->SetDataRange(1024);
        parm->SetNumEvents(n);
        parm->CreateDataArray(n);
        // Event i gets channel (7 i) mod 1024: event 146 has 1022 and event 147 wraps round to 5.
        // As 7 and 1024 share no factor, any 1024 events in a row hit every channel once.
        for (SInt32 i = 0; i < n; ++i)
            parm->SetShort(i, static_cast<UInt16>((i * 7) % 1024));
        sample->AddParameter(parm, false);
        bit = sampletest::MarkEvents(*gates, n, [](SInt32 i) { return i % 3 == 0; });
        // The mask has room for the bits the gate manager reports and asks for just this one, so
        // it selects events 0, 3, 6 and so on.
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
        // The end is exclusive. The formula repeats the channels and the multiple-of-three gate
        // set by Make and holds for no other data. Event 100 has channel 700, which in 64 buckets
        // falls into 700 x 64 / 1024 = 43.75, bucket 43.
        std::vector<SInt32> counts(static_cast<size_t>(buckets), 0);
        for (SInt32 i = first; i < end; ++i)
            if (!gated || i % 3 == 0)
                ++counts[static_cast<size_t>(((i * 7) % 1024) * buckets / 1024)];
        return counts;
    }

    // Declared ahead of sample, which is built with its address, so that it is destroyed after it.
    FWorkspace workspace;
    std::unique_ptr<FSample> sample;
    FGateMgr* gates = nullptr;
    GParameter* parm = nullptr;
    SInt16 bit = 0;
    // Handle from GMM_NewMask. The histogram constructor takes -1 as no mask and counts every
    // event.
    SInt32 mask = -1;
    SInt32 events = 0;
};

}  // namespace

TEST_F(PopulationHistogramTest, CountsTheEventsOfTheMask)
{
    // Small samples run in one piece; large ones in chunks.
    for (SInt32 n : {900, 9999, 10000, 50000}) {
        SCOPED_TRACE(n);
        Make(n);
        // Filled after Make because the rows copy the mask it has just created. An end of -1 runs
        // through the last event; any other end is exclusive.
        const struct { SInt32 mask, buckets, first, end; bool gated; } cases[] = {
            {-1, 256, 0, -1, false},
            {mask, 256, 0, -1, true},
            {mask, 64, 10, n / 2, true},
            {mask, 0, 0, -1, true},   // one bucket per channel
        };
        for (const auto& c : cases) {
            GHistogram h(parm, gates, c.mask, c.buckets, c.first, c.end, false, false);
            // Asking for 0 buckets gives one per channel, here 1024. The assertion below has to
            // stop the test on a mismatch, since the expected counts are indexed by this number.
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

// A histogram counts the values handed to it: of a parameter whose values
// nobody loaded it counts nothing, and it never has the sample read them.
TEST(GHistogramValuesTest, AParameterWithoutValuesCountsNothing)
{
    InstallServiceDoubles();
    // The kept histogram is static and may come from an earlier test, so it is dropped before the
    // counting starts.
    GHistogram::ReleasePersistentHistogram();
    struct ReadingSample : FSample {
        using FSample::FSample;
        // Counts its calls and loads nothing, so an attempt by the histogram to fetch the values
        // shows up in reads.
        SInt16 Reload(bool) override
        {
            ++reads;
            return 0;
        }
        int reads = 0;
    };
    constexpr SInt32 n = 100;
    FWorkspace workspace;
    ReadingSample sample(&workspace);
    FGateMgr* gates = sampletest::LoadEventsAndGates(sample, n);
    auto* parm = new GParameter(SString("FL1"), SString(), &sample);
    parm->SetDataLength(10);
    parm->SetDataRange(1024);
    parm->SetNumEvents(n);
    sample.AddParameter(parm, false);
    // The parameter knows its number of events but has no data array. This state is the
    // precondition for the zero counts below.
    ASSERT_FALSE(parm->IsLoaded());
    const SInt16 bit = sampletest::MarkEvents(*gates, n, [](SInt32 i) { return i < 30; });
    StMask mask(GMM_NewMask(gates->GetMaskSize()));
    GMM_ModifyBit(mask, bit, 1);
    for (SInt32 m : {SInt32(-1), mask.Get()}) {
        GHistogram h(parm, gates, m, 256, 0, -1, false, false);
        EXPECT_EQ(h.GetTotal(), 0);
        EXPECT_EQ(h.EventsAt(0), 0);
    }
    EXPECT_EQ(sample.reads, 0);

    // Once the caller has loaded them, the same parameter's values count.
    parm->CreateDataArray(n);
    // Channel 4 i over buckets 4 channels wide puts event i alone into bucket i. The gate holds
    // events 0 to 29, so bucket 29 has one event and bucket 30 none.
    for (SInt32 i = 0; i < n; ++i) parm->SetShort(i, static_cast<UInt16>(4 * i));
    // Same arguments as the first, empty histogram above and no release in between: the earlier
    // zero must not come back as the answer.
    GHistogram whole(parm, gates, -1, 256, 0, -1, false, false);
    EXPECT_EQ(whole.GetTotal(), n);
    GHistogram gated(parm, gates, mask, 256, 0, -1, false, false);
    EXPECT_EQ(gated.GetTotal(), 30);
    EXPECT_EQ(gated.EventsAt(29), 1);
    EXPECT_EQ(gated.EventsAt(30), 0);
    GHistogram::ReleasePersistentHistogram();
}

TEST_F(PopulationHistogramTest, EventNumberChannelsAreComputedPerEvent)
{
    // The event number keeps no array: counted through its per-event
    // channels, on the calling thread and in chunks, gated or not.
    for (SInt32 n : {900, 50000}) {
        SCOPED_TRACE(n);
        Make(n);
        sample->AddEventNumParm(true);
        GParameter* evNum = sample->FindEventParmInList();
        ASSERT_NE(evNum, nullptr);
        // If the parameter stored its channels, the counts would come from an array and the
        // per-event path would go untested.
        ASSERT_FALSE(evNum->StoresChannels());
        for (const bool gated : {false, true}) {
            GHistogram h(evNum, gates, gated ? mask : -1, 64, 0, -1, false, false);
            const SInt32 buckets = h.GetNBuckets();
            // The width is taken from the histogram's own resolution and bucket count, because
            // this test does not set the event number's range itself.
            const float perBucket = static_cast<float>(h.GetResolution()) / static_cast<float>(buckets);
            std::vector<SInt32> expected(static_cast<size_t>(buckets), 0);
            SInt32 total = 0;
            for (SInt32 i = 0; i < n; ++i) {
                if (gated && i % 3 != 0)
                    continue;
                const SInt32 b = static_cast<SInt32>(static_cast<float>(evNum->GetShort(i)) / perBucket);
                ++expected[static_cast<size_t>(std::clamp<SInt32>(b, 0, buckets - 1))];
                ++total;
            }
            EXPECT_EQ(h.GetTotal(), total);
            for (SInt32 b = 0; b < buckets; ++b)
                ASSERT_EQ(h.EventsAt(b), expected[static_cast<size_t>(b)]) << b;
        }
    }
}

TEST_F(PopulationHistogramTest, WorkerPoolCountsLikeTheCallingThread)
{
    // Large enough to be cut into chunks; ranges that start and end inside
    // chunks, widths that are and are not powers of two, and every other
    // member, whose parity runs across the whole range.
    Make(50000);
    const struct { SInt32 mask, buckets, first, end; bool everyOther, parity; } cases[] = {
        {-1, 1024, 0, -1, false, false},
        {-1, 100, 0, -1, false, false},
        {-1, 256, 1234, 48765, false, false},
        {mask, 256, 0, -1, false, false},
        {mask, 64, 10, 25001, false, false},
        {mask, 1024, 0, -1, true, true},
        {mask, 1024, 0, -1, true, false},
        {-1, 1000, 7, 49999, true, false},
    };
    MPTaskController pool{true};
    // The global is swapped for each run and put back before the comparisons. pool is a local, so
    // the global must not still point to it when the test ends.
    MPTaskController* saved = gMPTaskController;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.buckets << " buckets from " << c.first << " to " << c.end
                                        << (c.everyOther ? " every other" : ""));
        gMPTaskController = nullptr;
        GHistogram::ReleasePersistentHistogram();
        GHistogram here(parm, gates, c.mask, c.buckets, c.first, c.end, c.everyOther, c.parity);
        gMPTaskController = &pool;
        // Without this release, the pooled run of a whole-sample row could be answered by the
        // histogram just counted on the calling thread, and the comparison would prove nothing.
        GHistogram::ReleasePersistentHistogram();
        GHistogram pooled(parm, gates, c.mask, c.buckets, c.first, c.end, c.everyOther, c.parity);
        gMPTaskController = saved;
        EXPECT_EQ(CountsOf(pooled), CountsOf(here));
        EXPECT_EQ(pooled.GetTotal(), here.GetTotal());
        // Expected() knows nothing of every other member, and its integer division is compared
        // only where buckets are a whole number of channels wide. For the rest, such as 1024 / 100
        // = 10.24, the test asks only that both runs agree.
        if (!c.everyOther && 1024 % c.buckets == 0) {
            EXPECT_EQ(CountsOf(here), Expected(c.buckets, c.first, c.end < 0 ? events : c.end, c.mask >= 0));
        }
    }
    GHistogram::ReleasePersistentHistogram();
}

TEST_F(PopulationHistogramTest, EveryOtherMember)
{
    Make(30);
    // Members are events 0, 3, 6, ... 27: ten of them.
    GHistogram odd(parm, gates, mask, 1024, 0, -1, true, true);
    // Parity goes by a member's place among the members, not by its event number. True takes the
    // first, third and so on (events 0, 6, 12, 18, 24), false the second, fourth and so on (3, 9,
    // 15, 21, 27).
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
        // The inner block ends the recording before the picture's size and bounds are read.
        StPicOpen recording(&picture, frame);
        h.Plot(0, 40, 100, 40, 0, 0, nullptr);
    }
    EXPECT_GT(picture.GetSize(), 0);
    const Rect bounds = picture.BoundingRect(false);
    EXPECT_EQ(bounds.right - bounds.left, 100);
    EXPECT_EQ(bounds.bottom - bounds.top, 40);
}

// ---- constructors, element operations, export ------------------------------------------------------

TEST(GHistogramTest, GaussianAndGridConstructors)
{
    // Peak trunc(1000 / (2 x 2.5066283)) = 199; two buckets off, x exp(-1/2).
    GHistogram g(64, 64, 30, 2.0f, 1000);
    EXPECT_EQ(g.EventsAt(30), 199);
    EXPECT_EQ(g.EventsAt(28), 120);
    EXPECT_EQ(g.EventsAt(32), 120);
    EXPECT_EQ(g.EventsAt(41), 0);   // beyond centre + 10
    // Each bucket is truncated on its own, so the total is what the buckets hold and not the 1000
    // asked for. By the formula above, 199 + 2 x (176 + 120 + 64 + 26 + 8 + 2) = 991.
    const std::vector<SInt32> counts = CountsOf(g);
    EXPECT_EQ(g.GetTotal(), std::accumulate(counts.begin(), counts.end(), 0));
    // Near the edge the buckets below 0 are left out.
    GHistogram edge(64, 64, 1, 2.0f, 1000);
    EXPECT_EQ(edge.EventsAt(0), 176);   // trunc(199.47 x exp(-1/8))
    const std::vector<SInt32> edgeCounts = CountsOf(edge);
    EXPECT_EQ(edge.GetTotal(), std::accumulate(edgeCounts.begin(), edgeCounts.end(), 0));
    // A width of 0 has no curve (0 / 0 everywhere): nothing is counted.
    EXPECT_EQ(GHistogram(64, 64, 30, 0.0f, 1000).GetTotal(), 0);

    // A 3 x 3 grid, row 0 first; cells are truncated.
    const float grid[9] = {1.9f, 2.0f, 0.0f, 0.0f, 4.5f, 1.0f, 3.0f, 0.0f, 2.2f};
    // Cells are truncated before they are added: column 0 gives 1 + 0 + 3 = 4. That is also why
    // the total is 13, while the untruncated cells add up to 14.6.
    const struct { bool byRows; SInt32 buckets; std::vector<SInt32> counts; } cases[] = {
        {true, 3, {3, 5, 5}},
        {false, 3, {4, 6, 3}},
        {true, 6, {3, 0, 5, 0, 5, 0}},   // two buckets per row: every other one
        {false, 2, {13, 0}},             // fewer buckets than columns: all in bucket 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.byRows) + " " + std::to_string(c.buckets));
        GHistogram h(grid, c.byRows, 3, 3, c.buckets);
        EXPECT_EQ(h.GetResolution(), 3);
        EXPECT_EQ(CountsOf(h), c.counts);
        EXPECT_EQ(h.GetTotal(), 13);
    }
}

TEST(GHistogramTest, ShapeAndFullCopies)
{
    // Buckets are 4 channels wide, so the counts sit in buckets 1 and 3. Smoothing first lets the
    // test tell whether a copy carries the smoothed values too.
    GHistogram h = Counted(8, 32, {{4, 2}, {12, 5}});
    h.Smooth(3, 0, 7);
    // Copying by reference yields an empty, unsmoothed histogram of the same size. Code that needs
    // the counts must pass a pointer, as below.
    const GHistogram shape(h);
    EXPECT_EQ(shape.GetNBuckets(), 8);
    EXPECT_EQ(shape.GetResolution(), 32);
    EXPECT_EQ(shape.GetTotal(), 0);
    EXPECT_FALSE(shape.IsSmoothed());
    EXPECT_EQ(CountsOf(shape), std::vector<SInt32>(8, 0));

    const GHistogram full(&h);
    EXPECT_EQ(full.GetTotal(), 7);
    EXPECT_TRUE(full.IsSmoothed());
    EXPECT_EQ(CountsOf(full), CountsOf(h));
    for (SInt32 i = 0; i < 8; ++i)
        EXPECT_EQ(full.GetValueAtBucket(i), h.GetValueAtBucket(i)) << i;
    EXPECT_EQ(full.GetValueAtBucket(8), 0.0f);
}

TEST(GHistogramTest, SmoothedValuesNeedASmoothing)
{
    GHistogram h = Counted(4, 4, {{2, 3}});
    // The smoothed values do not exist until Smooth has run. Writing or reading one before that
    // fails an internal check, which throws, and leaves the counts untouched.
    ExpectFailedCheck("fSmoothedBuckets", [&] { h.SetSmoothedBucketValue(2, 9.0f); });
    EXPECT_EQ(h.EventsAt(2), 3);   // nothing stored
    EXPECT_EQ(h.GetTotal(), 3);
    ExpectFailedCheck("fSmoothedBuckets", [&] { h.EventsAtSmoothed(2); });

    h.Smooth(1, 0, 3);   // width 1: the smoothed values are the counts
    // Setting a smoothed value also overwrites the count with the truncated value, 7, and moves
    // the total by the truncated difference, 4.9 to 4. The original 3 events of the bucket are
    // gone after this.
    h.SetSmoothedBucketValue(2, 7.9f);
    EXPECT_EQ(h.EventsAt(2), 7);
    EXPECT_FLOAT_EQ(h.EventsAtSmoothed(2), 7.9f);
    EXPECT_EQ(h.GetTotal(), 3 + 4);   // moved by trunc(7.9 - 3)
    h.SetSmoothedBucketValue(4, 5.0f);   // outside: ignored
    EXPECT_EQ(h.GetTotal(), 7);
    EXPECT_EQ(h.EventsAtSmoothed(-1), 0.0f);

    // Clearing drops the smoothing together with the counts, so reading a smoothed value fails the
    // check again until the next Smooth.
    h.ClearHistogram();
    EXPECT_FALSE(h.IsSmoothed());
    EXPECT_EQ(h.GetTotal(), 0);
    EXPECT_EQ(h.GetValueAtBucket(2), 0.0f);
    ExpectFailedCheck("fSmoothedBuckets", [&] { h.EventsAtSmoothed(2); });
}

TEST(GHistogramTest, ChannelAndBucketPositions)
{
    const GHistogram h(256, 1024);
    // Positions keep their fraction: with 4 channels per bucket, channel 2 lies at 0.5, halfway
    // through bucket 0.
    EXPECT_FLOAT_EQ(h.ChannelToBin(40.0f), 10.0f);
    EXPECT_FLOAT_EQ(h.ChannelToBin(2.0f), 0.5f);
    // Without a parameter the channel stands for the scale value.
    GHistogram g(256, 1024);
    EXPECT_FLOAT_EQ(g.BinToScale(10.0f), 40.0f);
    EXPECT_FLOAT_EQ(g.ScaleToBin(40.0f), 10.0f);
    // 5000 / 4 would be 1250; the result is held within 0 and the last bucket, 255.
    EXPECT_FLOAT_EQ(g.ScaleToBin(5000.0f), 255.0f);   // clamped
    EXPECT_FLOAT_EQ(g.ScaleToBin(-3.0f), 0.0f);
}

TEST(GHistogramTest, ExportText)
{
    InstallServiceDoubles();
    GHistogram h(3, 10);
    h.AddCountAtValue(0, 3);
    h.AddCountAtValue(7, 1);
    // The digit count is a static shared by other number formatting, so an export must leave it as
    // it found it.
    const SInt32 savedFigures = SString::fFloatingPointSigFigs;
    SString out("x");
    h.Export(out);
    // Each row holds the bucket, its lowest channel and its count, and ends in a carriage return.
    // A bucket is 10 / 3 channels wide, hence 3.33 and 6.67, and channel 7 lies just inside bucket
    // 2.
    EXPECT_EQ(std::string(out.Data(), static_cast<size_t>(out.Length())),
              "x\tFluorescence\tEvents\r0\t0\t3\r1\t3.33\t0\r2\t6.67\t1\r");
    EXPECT_EQ(SString::fFloatingPointSigFigs, savedFigures);
}

// ---- the cache of the last whole-sample histogram ------------------------------------------------

TEST_F(PopulationHistogramTest, WholeSampleHistogramsComeFromTheCache)
{
    Make(900);
    GHistogram::ReleasePersistentHistogram();
    // The temporary is gone after this statement, but its counts stay behind as the kept histogram
    // that later requests are matched against.
    const std::vector<SInt32> before = CountsOf(GHistogram(parm, gates, -1, 256, 0, -1, false, false));
    // Event 0 moves from channel 0 to 1023: only a computed histogram sees it.
    parm->SetShort(0, 1023);
    // Reads the parameter's present values, including the change to event 0, where Expected()
    // would still use the formula from Make.
    auto plain = [&](SInt32 buckets, SInt32 end) {
        std::vector<SInt32> counts(static_cast<size_t>(buckets), 0);
        for (SInt32 i = 0; i < end; ++i)
            ++counts[static_cast<size_t>(parm->GetShort(i) * buckets / 1024)];
        return counts;
    };
    // The rows depend on their order because they share one kept histogram. Partial and
    // every-other requests are counted afresh and leave it in place; the request for 128 buckets
    // replaces it, so the last row has to count again.
    const struct {
        const char* what;
        SInt32 buckets, end;
        bool everyOther;
        bool cached;
    } cases[] = {
        {"same parameter, mask and buckets", 256, -1, false, true},
        {"the end given as the event count", 256, 900, false, true},
        {"part of the events", 256, 899, false, false},
        {"every other member", 256, -1, true, false},
        {"still cached after those", 256, -1, false, true},
        {"another bucket count", 128, -1, false, false},
        {"which replaced the cached one", 256, -1, false, false},
    };
    // Moving event 0 from bucket 0 to bucket 255 must change the counts, otherwise a kept answer
    // could not be told from a fresh one.
    ASSERT_NE(before, plain(256, 900));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GHistogram h(parm, gates, -1, c.buckets, 0, c.end, c.everyOther, true);
        if (c.cached)
            EXPECT_EQ(CountsOf(h), before);
        else if (c.everyOther)
            EXPECT_EQ(h.GetTotal(), 450);
        else
            EXPECT_EQ(CountsOf(h), plain(c.buckets, c.end < 0 ? 900 : c.end));
    }
}

TEST_F(PopulationHistogramTest, CachedMasksAndReleases)
{
    Make(900);
    GHistogram::ReleasePersistentHistogram();
    const SInt32 total = GHistogram(parm, gates, mask, 64, 0, -1, false, false).GetTotal();
    ASSERT_EQ(total, 300);
    // The bit is cleared behind the histogram's back: a cached answer still
    // holds the old count.
    for (SInt32 i = 0; i < 900; i += 3)
        gates->Set(i, bit, i < 450 ? 1 : 0);
    // An equal mask must find the same kept histogram. Only 150 events still carry the bit (0, 3,
    // ... 447), so 300 proves that nothing was counted again.
    const SInt32 sameMask = GMM_NewMask(mask);
    EXPECT_EQ(GHistogram(parm, gates, sameMask, 64, 0, -1, false, false).GetTotal(), 300) << "an equal mask";
    GMM_ReleaseMask(sameMask);
    // No mask must not be answered with the masked counts, although parameter and bucket count are
    // the same.
    EXPECT_EQ(GHistogram(parm, gates, -1, 64, 0, -1, false, false).GetTotal(), 900) << "every event";

    // The deleted gate is a newly reserved bit, not the one in the mask, and still the kept
    // histogram goes.
    const struct { const char* what; std::function<void()> release; bool released; } cases[] = {
        {"another parameter", [&] { GHistogram::ReleasePersistentHistogram(reinterpret_cast<GParameter*>(this)); },
         false},
        {"this parameter", [&] { GHistogram::ReleasePersistentHistogram(parm); }, true},
        {"a deleted gate", [&] { gates->DeleteGate(gates->ReserveGateBit()); }, true},
        {"everything", [] { GHistogram::ReleasePersistentHistogram(); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every row starts afresh: drop what the row before left, set all 300 bits, count once to
        // fill the cache, then cut the members to 150. After the row's release, 300 means the kept
        // answer survived and 150 that the events were counted again.
        GHistogram::ReleasePersistentHistogram();
        for (SInt32 i = 0; i < 900; i += 3)
            gates->Set(i, bit, 1);
        EXPECT_EQ(GHistogram(parm, gates, mask, 64, 0, -1, false, false).GetTotal(), 300);
        for (SInt32 i = 0; i < 900; i += 3)
            gates->Set(i, bit, i < 450 ? 1 : 0);
        c.release();
        EXPECT_EQ(GHistogram(parm, gates, mask, 64, 0, -1, false, false).GetTotal(), c.released ? 150 : 300);
    }
}

TEST_F(PopulationHistogramTest, EveryOtherMemberByParity)
{
    // Twenty events keep the channels at 19 x 7 = 133 or less, so the expected channel needs no
    // wrap at 1024.
    Make(20);
    // Members 3, 8, 9 and 12, channels 7 x event.
    for (SInt32 i = 0; i < 20; ++i)
        gates->Set(i, bit, i == 3 || i == 8 || i == 9 || i == 12 ? 1 : 0);
    // True takes the first and third member, events 3 and 9 in channels 21 and 63; false takes the
    // second and fourth, events 8 and 12 in channels 56 and 84.
    const struct { bool parity; std::vector<SInt32> events; } cases[] = {
        {true, {3, 9}},
        {false, {8, 12}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.parity);
        GHistogram h(parm, gates, mask, 1024, 0, -1, true, c.parity);
        std::vector<SInt32> expected(1024, 0);
        for (SInt32 e : c.events)
            ++expected[static_cast<size_t>(e * 7)];
        EXPECT_EQ(CountsOf(h), expected);
        EXPECT_EQ(h.GetTotal(), 2);
    }
}

// A chunk counted from a byte per event (what the work made ahead counts
// with) lands each member in floor(channel / channels-per-bucket), with or
// without the table of buckets, every member or every other one.
TEST(GHistogramMembersTest, AChunkCountsTheMembersOfItsBytes)
{
    const struct {
        const char* what;
        SInt32 events, resolution, buckets;
        UInt16 channelMask;
        bool everyOther;
    } cases[] = {
        {"many events: through the table of buckets", 40000, 1024, 1024, 0x3FF, false},
        {"fewer buckets than channels, high bits masked off", 40000, 1024, 100, 0x3FF, false},
        {"few events: a division per member", 900, 1024, 256, 0x3FF, false},
        {"every other member", 40000, 1024, 256, 0x3FF, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<UInt16> data(static_cast<size_t>(c.events));
        std::vector<UInt8> members(data.size());
        for (SInt32 i = 0; i < c.events; ++i) {
            // Channels past the mask too, and members in no regular pattern.
            data[size_t(i)] = UInt16((i * 7919u + i / 13u) % 4096u);
            // A byte of 0 leaves the event out and any other value, here 1 to 5, makes it a
            // member, so the count must test for nonzero and not for 1.
            members[size_t(i)] = UInt8((i * 2654435761u >> 7) % 3 == 0 ? 0 : (i % 5) + 1);
        }
        // The last event of a chunk is inclusive, unlike the exclusive end of the histogram
        // constructor. Starting at 3 and stopping short of the end shows whether events outside
        // the range are left alone.
        const SInt32 first = 3, last = c.events - 5;
        const float perBucket = float(c.resolution) / float(c.buckets);
        std::vector<SInt32> expected(size_t(c.buckets), 0);
        SInt32 expectedTotal = 0, seen = 0;
        for (SInt32 i = first; i <= last; ++i) {
            if (members[size_t(i)] == 0) continue;
            // Counted before the skip, so that the places run over the members of this range: the
            // first member at or after event 3 is number 1 and is taken.
            ++seen;
            if (c.everyOther && seen % 2 != 1) continue;
            // The mask comes before the division: 4095 & 0x3FF is 1023, and with 100 buckets 1023
            // / 10.24 = 99.9 falls into bucket 99.
            const SInt32 b = SInt32(float(data[size_t(i)] & c.channelMask) / perBucket);
            ++expected[size_t(std::clamp(b, 0, c.buckets - 1))];
            ++expectedTotal;
        }
        std::vector<SInt32> got(size_t(c.buckets), 0);
        MP_HistogramData d;
        d.firstEvent = first;
        d.lastEvent = last;
        d.nBuckets = c.buckets;
        d.resolution = c.resolution;
        // The chunk writes its counts straight into the caller's array, which starts at zero and
        // needs nBuckets entries.
        d.buckets = got.data();
        // Goes in as the number of events and comes back as the number of members counted, which
        // is what the check after the call reads.
        d.eventCount = c.events;
        d.channelsPerBucket = HistogramChannelsPerBucket(c.resolution, c.buckets);
        d.everyOther = c.everyOther ? 1 : 0;
        d.parity = 1;
        // Both arrays are indexed by event number from 0, not from firstEvent, so they are passed
        // from their beginning.
        d.members = members.data();
        d.data = data.data();
        d.channelMask = c.channelMask;
        MPProgress progress;
        MP_Histogram(&d, progress, 0);
        EXPECT_EQ(d.eventCount, expectedTotal);
        EXPECT_EQ(got, expected);
        // Keeps the row from passing on two empty arrays.
        EXPECT_GT(expectedTotal, 0);
    }
}
