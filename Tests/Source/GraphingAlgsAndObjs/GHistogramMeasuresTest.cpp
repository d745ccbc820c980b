/*
 * Checks the figures computed from a histogram's buckets: sums, means, spreads, peaks, cumulative
 * and difference histograms, and Overton subtraction. Most tests fill small histograms through
 * WithCounts, so each expected value can be worked out by hand, while the peak tests add
 * rounded-down Gaussians or single spikes. Methods differ in whether they take and return buckets
 * or channels, and in whether the last bucket of a range is included, and the tables pin this
 * down. The last test compares a real file with a plain count and with reference medians and means
 * read from JSON.
 */
#include "Source/Data/GraphingAlgsAndObjs/GHistogram.h"

#include "Platform/Framework/LArray.h"
#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/Files.h"
#include "Source/Data/FCSAndRelated/FCSFileStream.h"
#include "Source/Data/GraphingAlgsAndObjs/GVector.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Tests/Source/GraphingAlgsAndObjs/GHistogramTestSupport.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>
#include "Tests/Support/TestHelpers.h"

namespace {

// A histogram of buckets x resolution with the given count per bucket.
std::unique_ptr<GHistogram> WithCounts(SInt32 resolution, const std::vector<SInt32>& counts)
{
    // The length of counts sets the number of buckets, and resolution the number of channels they
    // cover: 8 counts over 32 channels make buckets 4 channels wide. No parameter is attached, so
    // methods that need one cannot be used on the result.
    auto h = std::make_unique<GHistogram>(static_cast<SInt32>(counts.size()), resolution);
    for (size_t i = 0; i < counts.size(); ++i)
        h->SetBucketValue(static_cast<SInt32>(i), counts[i]);
    return h;
}

using histtest::CountsOf;
using histtest::ExpectFailedCheck;

// Eight buckets over 32 channels (4 channels each): 2 events in bucket 1,
// 5 in bucket 3, 1 in bucket 6.
const std::vector<SInt32> kEight = {0, 2, 0, 5, 0, 0, 1, 0};

}  // namespace

TEST(GHistogramMeasuresTest, SumsAndRanges)
{
    const auto h = WithCounts(32, kEight);
    const auto empty = WithCounts(32, std::vector<SInt32>(8, 0));
    // Ranges are given in buckets, but BiggestValue and SmallestValue answer in channels: bucket 6
    // gives 6 x 4 = 24. Integrate includes its last bucket, while EventsBelow and BucketMax stop
    // before theirs. When the range 4 to 5 holds no events, BiggestValue gives the bucket before
    // it (3 x 4 = 12) and SmallestValue the one after it (6 x 4 = 24). BucketMax falls back to the
    // first bucket asked for, but to 0 when the whole histogram is empty.
    const struct { const char* what; SInt32 got, expected; } cases[] = {
        {"EventsBelow(-3)", h->EventsBelow(-3), 0},
        {"EventsBelow(2)", h->EventsBelow(2), 2},
        {"EventsBelow(4)", h->EventsBelow(4), 7},
        {"EventsBelow(100)", h->EventsBelow(100), 8},
        {"Integrate whole", h->Integrate(0, 99999999), 8},
        {"Integrate(2, 3)", h->Integrate(2, 3), 5},
        {"Integrate(-5, 1)", h->Integrate(-5, 1), 2},
        {"Integrate(5, 2) empty", h->Integrate(5, 2), 0},
        {"Integrate(9, 12) past the end", h->Integrate(9, 12), 0},
        {"BiggestValue whole", h->BiggestValue(-1, -1), 24},
        {"BiggestValue(0, 5)", h->BiggestValue(0, 5), 12},
        {"BiggestValue(0, 99) clipped", h->BiggestValue(0, 99), 24},
        {"BiggestValue(4, 5) none", h->BiggestValue(4, 5), 12},
        {"SmallestValue whole", h->SmallestValue(-1, -1), 4},
        {"SmallestValue(2, 7)", h->SmallestValue(2, 7), 12},
        {"SmallestValue(4, 5) none", h->SmallestValue(4, 5), 24},
        {"BucketMax(0, 8)", h->BucketMax(0, 8), 3},
        {"BucketMax(4, 99)", h->BucketMax(4, 99), 6},
        {"BucketMax(0, 3) excludes 3", h->BucketMax(0, 3), 1},
        {"BucketMax(4, 6) none", h->BucketMax(4, 6), 4},
        {"BucketMax of an empty histogram", empty->BucketMax(2, 8), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.expected) << c.what;

    SInt32 lo = -1, hi = -1;
    h->GetRange(lo, hi);
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(hi, 6);
    // With no events the low end is the bucket count and the high end 0. A caller can recognise
    // this by the low end being above the high one.
    empty->GetRange(lo, hi);
    EXPECT_EQ(lo, 8);
    EXPECT_EQ(hi, 0);
    SInt32 min = -1, max = -1;
    // These are the smallest and largest counts in a bucket, not positions.
    h->GetMinMax(min, max);
    EXPECT_EQ(min, 0);
    EXPECT_EQ(max, 5);
}

TEST(GHistogramMeasuresTest, MeansModesAndSpreads)
{
    const auto h = WithCounts(32, kEight);
    // Mean bucket (1 x 2 + 3 x 5 + 6) / 8 = 2.875.
    EXPECT_FLOAT_EQ(h->BucketMean(0, 99999999), 2.875f);
    // The mean bucket times the bucket width: 2.875 x 4 = 11.5.
    EXPECT_DOUBLE_EQ(h->ChannelMean(0, 99999999), 11.5);
    // The end is clipped to the last bucket, and bucket 6 is the only one in the range with
    // events.
    EXPECT_FLOAT_EQ(h->BucketMean(6, 99), 6.0f);
    EXPECT_TRUE(std::isnan(h->BucketMean(4, 5))) << "a range without counts";
    EXPECT_TRUE(std::isnan(h->BucketMean(5, 2))) << "last below first: bucket 5 alone";
    // A histogram without any events gives 0, whereas an empty range of a filled one gives NaN.
    EXPECT_EQ(WithCounts(32, std::vector<SInt32>(8, 0))->BucketMean(0, 7), 0.0f);
    // Bucket 3 has the highest count, and 3 x 4 = 12 is its first channel.
    EXPECT_DOUBLE_EQ(h->ChannelMode(), 12.0);
    // 4 x sqrt((2 x 1.875^2 + 5 x 0.125^2 + 3.125^2) / 7).
    EXPECT_NEAR(h->ChannelStdDev(), 4.0 * std::sqrt(16.875 / 7.0), 1e-5);
    // The spread divides by the number of events less one, so a single event is answered with 0
    // instead of a division by zero.
    EXPECT_EQ(WithCounts(32, {0, 1, 0, 0, 0, 0, 0, 0})->ChannelStdDev(), 0.0);
    // Buckets of 3 channels: the mode is truncated to a whole channel.
    EXPECT_DOUBLE_EQ(WithCounts(10, {0, 4, 1})->ChannelMode(), 3.0);
}

TEST(GHistogramMeasuresTest, RobustSpread)
{
    // One bucket per channel and no parameter: channels are the scale values.
    const struct {
        const char* what;
        std::vector<SInt32> channels;
        double sd;
    } cases[] = {
        {"five events", {10, 20, 30, 40, 50}, 0.0},
        {"symmetric halves are averaged", {10, 20, 30, 40, 50, 60}, 20.0},
        {"upper point in the top two buckets: the lower half", {10, 20, 30, 40, 255, 255}, 20.0},
        {"lower point in the first bucket: the upper half", {0, 0, 30, 40, 50, 100}, 60.0},
        {"lower point far enough from 0: averaged", {10, 20, 30, 40, 50, 200}, 90.0},
        {"lower point near 0 and a short lower half: the upper half", {5, 8, 30, 40, 50, 200}, 160.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // 256 buckets over 256 channels, so a channel and its bucket have the same number.
        GHistogram h(256, 256);
        for (SInt32 ch : c.channels)
            h.AddDataValue(ch);
        EXPECT_DOUBLE_EQ(h.ScaleRobustSD(), c.sd);
        // The CV divides by the median (the fourth event, channel 40, here).
        EXPECT_DOUBLE_EQ(h.ScaleRobustCV(), c.channels.size() < 6 ? 0.0 : 100.0 * c.sd / 40.0);
    }
}

TEST(GHistogramMeasuresTest, ScaleStatisticsPlaceBucketsByTheirOwnRules)
{
    // 256 buckets over 1000 channels: mean and SD put bucket i at channel
    // 3i, the CV at trunc(1000 i / 256).
    InstallServiceDoubles();
    FWorkspace workspace;
    FSample sample(&workspace);
    sample.SetNRows(3);
    auto* parm = new GParameter(SString("FL1"), SString(), &sample);
    parm->SetDataLength(16);
    parm->SetDataRange(1000);
    parm->SetGain(2.0f);
    parm->SetNumEvents(3);
    parm->CreateDataArray(3);
    // A channel goes to bucket channel x 256 / 1000, truncated: 100 gives 25.6 and lands in 25,
    // 900 gives 230.4 and lands in 230.
    const UInt16 channels[3] = {100, 500, 900};   // buckets 25, 128, 230
    for (SInt32 i = 0; i < 3; ++i)
        parm->SetShort(i, channels[i]);
    sample.AddParameter(parm, false);
    GHistogram h(parm, nullptr, -1, 256, 0, -1, false, false);
    ASSERT_EQ(h.GetTotal(), 3);

    // Expected mean and standard deviation on the parameter's scale for three events at the given
    // channels. Each channel is converted before averaging, and the squares are divided by 3 - 1 =
    // 2.
    auto moments = [&](std::vector<SInt32> at, double& mean, double& sd) {
        mean = 0.0;
        for (SInt32 c : at)
            mean += parm->ChannelToScale(c, false, true, 0) / 3.0;
        double q = 0.0;
        for (SInt32 c : at)
            q += std::pow(parm->ChannelToScale(c, false, true, 0) - mean, 2);
        sd = std::sqrt(q / 2.0);
    };
    double mean = 0.0, sd = 0.0, cvMean = 0.0, cvSD = 0.0;
    // The bucket width 1000 / 256 is cut to 3 first, so the buckets sit at 25 x 3 = 75, 128 x 3 =
    // 384 and 230 x 3 = 690.
    moments({75, 384, 690}, mean, sd);
    // Here the product is divided and truncated last: 25000 / 256 = 97, 128000 / 256 = 500 and
    // 230000 / 256 = 898.
    moments({97, 500, 898}, cvMean, cvSD);
    EXPECT_NEAR(h.ScaleMean(), mean, 1e-9);
    EXPECT_NEAR(h.ScaleSD(), sd, 1e-9);
    EXPECT_NEAR(h.ScaleCV(), 100.0 * cvSD / cvMean, 1e-9);
    // The two placements must give different means here, or the checks above could not tell one
    // rule from the other.
    EXPECT_NE(mean, cvMean);
    // Geometric mean of buckets 25, 128 and 230, at 1000 / 256 channels each.
    const double g = std::pow(10.0, (std::log10(25.0) + std::log10(128.0) + std::log10(230.0)) / 3.0);
    // The logarithms are averaged over bucket numbers. The result is turned into a channel with
    // the unrounded width and only then put on the scale.
    EXPECT_NEAR(h.ScaleGeometricMean(), parm->ChannelToScaleF(static_cast<float>(g * 1000.0 / 256.0)), 1e-3);
    EXPECT_FALSE(h.IsLog());

    // A histogram built from sizes alone has no parameter to ask for its scale, so IsLog fails its
    // check.
    GHistogram orphan(8, 8);
    ExpectFailedCheck("parm", [&] { orphan.IsLog(); });
}

TEST(GHistogramMeasuresTest, PeakHeights)
{
    // 100 buckets: the central heights leave out 2 buckets at each end.
    std::vector<SInt32> counts(100, 0);
    counts[1] = 1000;
    counts[50] = 10;
    counts[90] = 12;
    const auto h = WithCounts(100, counts);
    EXPECT_EQ(h->MaxPeakHeight(0, 99999999), 1000.0f);
    // The order of the two ends does not matter.
    EXPECT_EQ(h->MaxPeakHeight(60, 2), h->MaxPeakHeight(2, 60));
    EXPECT_EQ(h->MaxPeakHeight(2, 60), 10.0f);
    // The range is clipped to bucket 0, which is empty; the 1000 events in bucket 1 stay outside
    // it.
    EXPECT_EQ(h->MaxPeakHeight(-10, 0), 0.0f);
    // Bucket 1 with its 1000 events is among the two left out at the low end, so the 12 in bucket
    // 90 is the highest.
    EXPECT_EQ(h->CentralPeakHeight(), 12.0f);
    // A slope of 1 leaves the heights as they are. The divisors for slope 3 fit 1 + (3 - 1) x
    // bucket / 100, so bucket 90 falls to 12 / 2.8 = 4.3 and bucket 50, at 10 / 2 = 5, becomes the
    // highest.
    EXPECT_EQ(h->SlopedCentralPeakHeight(1.0f), 12.0f);
    // Slope 3: bucket 90 is divided by 2.8, bucket 50 by 2.
    EXPECT_FLOAT_EQ(h->SlopedCentralPeakHeight(3.0f), 5.0f);
    // Too few buckets to leave any out.
    EXPECT_EQ(WithCounts(4, {9, 0, 0, 1})->CentralPeakHeight(), 9.0f);
    const auto empty = WithCounts(100, std::vector<SInt32>(100, 0));
    EXPECT_EQ(empty->MaxPeakHeight(0, 99), 0.0f);
    EXPECT_EQ(empty->SlopedCentralPeakHeight(2.0f), 0.0f);
}

TEST(GHistogramMeasuresTest, ChopAndZeroBins)
{
    auto h = WithCounts(32, kEight);
    // Chop takes channels: 8 / 4 = 2 and 20 / 4 = 5, with both end buckets kept.
    h->Chop(8, 20);   // keeps buckets 2 .. 5
    EXPECT_EQ(CountsOf(*h), (std::vector<SInt32>{0, 0, 0, 5, 0, 0, 0, 0}));
    EXPECT_EQ(h->GetTotal(), 5);
    h = WithCounts(32, kEight);
    // ZeroBins takes buckets, unlike Chop, and includes the last one. The range is clipped to 0 to
    // 3, so only the event in bucket 6 is left.
    h->ZeroBins(-4, 3);
    EXPECT_EQ(CountsOf(*h), (std::vector<SInt32>{0, 0, 0, 0, 0, 0, 1, 0}));
    EXPECT_EQ(h->GetTotal(), 1);
    h->ZeroBins(6, 100);
    EXPECT_EQ(h->GetTotal(), 0);

    // A smoothed histogram loses each cut bucket's events once: its total
    // stays the sum of what is left.
    for (const bool chop : {true, false}) {
        SCOPED_TRACE(chop ? "Chop" : "ZeroBins");
        h = WithCounts(32, kEight);
        // A width of 1 makes the smoothed values equal to the counts, so the total can still be
        // compared with a plain sum of the buckets.
        h->Smooth(1, 0, 7);
        if (chop) h->Chop(8, 20);
        else h->ZeroBins(0, 2);
        const std::vector<SInt32> left = CountsOf(*h);
        EXPECT_EQ(h->GetTotal(), std::accumulate(left.begin(), left.end(), 0));
        EXPECT_EQ(h->EventsAtSmoothed(chop ? 0 : 2), 0.0f);
    }
}

TEST(GHistogramMeasuresTest, CumulativeHistograms)
{
    const auto h = WithCounts(32, kEight);
    const std::unique_ptr<GHistogram> whole(h->CDF(0, 99999999));
    EXPECT_EQ(CountsOf(*whole), (std::vector<SInt32>{0, 2, 2, 7, 7, 7, 8, 8}));
    EXPECT_EQ(whole->GetTotal(), 8);
    // The running sum starts at the first bucket of the range, so the 2 events in bucket 1 are not
    // counted. Buckets after the range are 0 and do not carry the sum on. The total is the last
    // sum reached, 5.
    const std::unique_ptr<GHistogram> part(h->CDF(2, 5));
    EXPECT_EQ(CountsOf(*part), (std::vector<SInt32>{0, 0, 0, 5, 5, 5, 0, 0}));
    EXPECT_EQ(part->GetTotal(), 5);

    // CDFSmooth sums the smoothed values, so Smooth must have been called first.
    ExpectFailedCheck("fSmoothedBuckets", [&] { delete h->CDFSmooth(0, 7); });
    h->Smooth(1, 0, 7);   // smoothed values equal to the counts
    // Bucket 7 lies outside the range and stays 0, where the whole CDF above had 8.
    const std::unique_ptr<GHistogram> smooth(h->CDFSmooth(1, 6));
    EXPECT_TRUE(smooth->IsSmoothed());
    const std::vector<float> expected = {0, 2, 2, 7, 7, 7, 8, 0};
    for (SInt32 i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(smooth->GetValueAtBucket(i), expected[static_cast<size_t>(i)]) << i;
    // Whole counts are filled in beside the smoothed values, so EventsAt works on the result too.
    EXPECT_EQ(smooth->EventsAt(3), 7);
    EXPECT_EQ(smooth->GetTotal(), 8);
}

TEST(GHistogramMeasuresTest, Differences)
{
    const auto a = WithCounts(32, kEight);
    const auto b = WithCounts(32, {0, 0, 0, 2, 0, 0, 2, 0});
    // Each histogram is divided by its own events within the range before subtracting. Over
    // everything a has 8 events and b has 4, so bucket 3 gives 5/8 - 2/4 = 0.125 and bucket 6
    // gives 1/8 - 2/4 = -0.375. Over 2 to 5 both have all their events in bucket 3, and 1 - 1 = 0.
    // Over 0 to 2 b has none and counts as 0 instead of being divided by zero. Buckets outside the
    // range are 0.
    const struct {
        const char* what;
        bool cumulative;
        SInt32 first, last;
        std::vector<float> expected;
    } cases[] = {
        {"fractions of all events", false, 0, 99999999, {0, 0.25f, 0, 0.125f, 0, 0, -0.375f, 0}},
        {"fractions of the range", false, 2, 5, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"fractions of a range the other has no events in", false, 0, 2, {0, 1, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::unique_ptr<GVector> v(a->Difference(b.get(), c.cumulative, c.first, c.last));
        ASSERT_NE(v, nullptr);
        ASSERT_EQ(v->GetNItems(), 8);
        for (SInt32 i = 0; i < 8; ++i)
            EXPECT_FLOAT_EQ(v->GetItem(i), c.expected[static_cast<size_t>(i)]) << i;
    }
    // Cumulative: normalised by the value at the last minus the first bucket.
    const std::unique_ptr<GHistogram> ca(a->CDF(0, 7)), cb(b->CDF(0, 7));
    // The flag says that the inputs are already running sums. They are divided by their rise over
    // the range, 8 and 4, and not by a sum of their buckets.
    const std::unique_ptr<GVector> v(ca->Difference(cb.get(), true, 0, 7));
    EXPECT_FLOAT_EQ(v->GetItem(3), 7.0f / 8 - 2.0f / 4);
    // Both curves reach 1 at the last bucket, so the difference there has to be 0.
    EXPECT_FLOAT_EQ(v->GetItem(7), 0.0f);

    // A missing histogram or one with another number of buckets gives a null result, not a failed
    // check as in Subtract and OvertonPositive.
    EXPECT_EQ(a->Difference(nullptr, false, 0, 7), nullptr);
    const auto other = WithCounts(32, std::vector<SInt32>(16, 1));
    EXPECT_EQ(a->Difference(other.get(), false, 0, 7), nullptr);
}

TEST(GHistogramMeasuresTest, Subtract)
{
    const auto a = WithCounts(32, {3, 2, 0, 5, 0, 0, 1, 0});
    // Neither histogram has been smoothed here, so whole counts are subtracted.
    const std::unique_ptr<GHistogram> self(a->Subtract(*a));
    EXPECT_EQ(CountsOf(*self), std::vector<SInt32>(8, 0));
    EXPECT_EQ(self->GetTotal(), 0);
    // The other's smoothed values are subtracted and the difference truncated.
    auto b = WithCounts(32, {1, 0, 0, 0, 0, 0, 0, 0});
    // At the edge the window of 3 has only two buckets, hence 1/2 in bucket 0. Subtracting gives 3
    // - 0.5 = 2.5, cut to 2, and 2 - 1/3 = 1.67, cut to 1.
    b->Smooth(3, 0, 7);   // bucket 0: 0.5, bucket 1: 1/3
    const std::unique_ptr<GHistogram> d(a->Subtract(*b));
    EXPECT_EQ(CountsOf(*d), (std::vector<SInt32>{2, 1, 0, 5, 0, 0, 1, 0}));
    const auto wrong = WithCounts(32, std::vector<SInt32>(4, 0));
    ExpectFailedCheck("len == histo.GetNBuckets()", [&] { delete a->Subtract(*wrong); });
}

TEST(GHistogramMeasuresTest, OvertonSubtraction)
{
    // Both histograms are compared as percentages of their own events, so unequal totals do not
    // matter. In the half case bucket 2 has 50 - 100 = -50 with no earlier surplus to cancel, and
    // bucket 5 then adds 50. In the deficit case the -50 in bucket 1 is dropped, bucket 2 adds
    // 100, and the -50 in bucket 5 takes that down to 50.
    const struct {
        const char* what;
        std::vector<SInt32> sample, control;
        float positive;
    } cases[] = {
        {"against itself", {0, 3, 5, 2, 0, 0, 0, 0}, {0, 3, 5, 2, 0, 0, 0, 0}, 0.0f},
        {"control below the sample", {0, 0, 0, 0, 4, 4, 0, 0}, {3, 7, 0, 0, 0, 0, 0, 0}, 100.0f},
        {"control above the sample", {0, 4, 4, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 5, 5}, 0.0f},
        {"half the sample lies above the control", {0, 0, 5, 0, 0, 5, 0, 0}, {0, 0, 10, 0, 0, 0, 0, 0}, 50.0f},
        // A deficit cancels earlier surpluses only, never later ones.
        {"deficit before the surplus stays", {0, 0, 10, 0, 0, 0, 0, 0}, {0, 5, 0, 0, 0, 5, 0, 0}, 50.0f},
        {"an empty control", {0, 0, 10, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}, 100.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto sample = WithCounts(32, c.sample);
        const auto control = WithCounts(32, c.control);
        EXPECT_NEAR(sample->OvertonPositive(control.get()), c.positive, 1e-4);
    }
    const auto sample = WithCounts(32, kEight);
    const auto wrong = WithCounts(32, std::vector<SInt32>(4, 1));
    ExpectFailedCheck("fNBuckets == ctrlHisto->GetNBuckets()", [&] { sample->OvertonPositive(wrong.get()); });
    // A null control is caught by the same check as a wrong bucket count.
    ExpectFailedCheck("fNBuckets == ctrlHisto->GetNBuckets()", [&] { sample->OvertonPositive(nullptr); });
}

TEST(GHistogramMeasuresTest, SlopeAndInvertedLogProfile)
{
    const float line[5] = {1, 3, 5, 7, 9};
    float intercept = 0.0f;
    // The x values are the indexes 0 to 4, so the points lie on 1 + 2x.
    EXPECT_FLOAT_EQ(Slope(line, 5, &intercept), 2.0f);
    EXPECT_FLOAT_EQ(intercept, 1.0f);
    const float one[1] = {4};
    // One point has no slope, so 0 is returned and the point itself becomes the intercept. No
    // points also give 0, and the intercept pointer may be null.
    EXPECT_EQ(Slope(one, 1, &intercept), 0.0f);
    EXPECT_FLOAT_EQ(intercept, 4.0f);
    EXPECT_EQ(Slope(line, 0, nullptr), 0.0f);

    // L = log10(99 + 1) = 2: bases 2, 1, 0, squared.
    const auto h = WithCounts(3, {0, 9, 99});
    // Each bucket becomes (L - log10(count + 1)) raised to the given power. Count 9 has log10(10)
    // = 1, so 2 - 1 = 1 and 1 squared is 1; the fullest bucket goes to 0 and the empty one to 2
    // squared = 4.
    const std::unique_ptr<GHistogram> inv(h->InvertHistogramLog(2.0f));
    EXPECT_TRUE(inv->IsSmoothed());
    EXPECT_FLOAT_EQ(inv->GetValueAtBucket(0), 4.0f);
    EXPECT_FLOAT_EQ(inv->GetValueAtBucket(1), 1.0f);
    EXPECT_NEAR(inv->GetValueAtBucket(2), 0.0f, 1e-6);
    // The total is not the sum of the smoothed values, which would be 4 + 1 + 0 = 5.
    EXPECT_EQ(inv->GetTotal(), 3);
    EXPECT_EQ(inv->EventsAt(2), 0);
}

// ---- peaks -----------------------------------------------------------------------------------------

namespace {

// Copies the peaks out of the array, whose items are numbered from 1. The array is left as it is,
// and the caller still has to delete it.
std::vector<PeakInfoT> PeaksOf(LArray* array)
{
    std::vector<PeakInfoT> peaks;
    for (ArrayIndexT i = 1; i <= static_cast<ArrayIndexT>(array->GetCount()); ++i) {
        PeakInfoT p;
        array->FetchItemAt(i, &p);
        peaks.push_back(p);
    }
    return peaks;
}

// Adds a bell curve to what the histogram already holds, so repeated calls build up several peaks.
// Each bucket's share is cut to whole events, which makes the real area a little smaller than the
// one asked for.
void AddGaussian(GHistogram& h, SInt32 centre, float sd, SInt32 area)
{
    for (SInt32 i = 0; i < h.GetNBuckets(); ++i)
        h.SetBucketValue(i, h.EventsAt(i) + static_cast<SInt32>(Gaussian(i, area, static_cast<float>(centre), sd)));
}

}  // namespace

TEST(GHistogramMeasuresTest, FindsTwoPeaksInOrder)
{
    // 256 buckets over 1024 channels: the larger peak lies to the right.
    GHistogram h(256, 1024);
    AddGaussian(h, 60, 5.0f, 3000);
    AddGaussian(h, 180, 6.0f, 6000);
    for (UInt32 flags : {0u, UInt32{kPeaksWeightedPosition}}) {
        SCOPED_TRACE(flags);
        // The search creates the array and hands it over through the reference; the test deletes
        // it once the peaks are copied.
        LArray* array = nullptr;
        h.ChannelFindPeaks(array, flags);
        ASSERT_NE(array, nullptr);
        const std::vector<PeakInfoT> peaks = PeaksOf(array);
        delete array;
        ASSERT_EQ(peaks.size(), 2u);
        // Positions are in channels: buckets 60 and 180 at 4 channels each give 240 and 720. The
        // tolerance of 6 channels below is one and a half buckets.
        const struct { float position; SInt32 area; } expected[] = {{240.0f, 3000}, {720.0f, 6000}};
        for (size_t i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(peaks[i].position, expected[i].position, 6.0f);
            EXPECT_LT(peaks[i].leftEdge, peaks[i].position);
            EXPECT_GT(peaks[i].rightEdge, peaks[i].position);
            EXPECT_NEAR(peaks[i].area, expected[i].area, expected[i].area * 0.15);
            EXPECT_GT(peaks[i].height, 0.0f);
        }
        // The height of a bell curve goes with area / sd, here 3000 / 5 = 600 against 6000 / 6 =
        // 1000.
        EXPECT_GT(peaks[1].height, peaks[0].height);
    }
    // In buckets: the same peaks divided by the bucket width of 4 channels.
    LArray* channels = nullptr;
    LArray* buckets = nullptr;
    h.ChannelFindPeaks(channels, 0);
    h.BucketFindPeaks(buckets, 0);
    const std::vector<PeakInfoT> c = PeaksOf(channels), b = PeaksOf(buckets);
    delete channels;
    delete buckets;
    ASSERT_EQ(b.size(), c.size());
    for (size_t i = 0; i < b.size(); ++i) {
        EXPECT_FLOAT_EQ(b[i].position * 4.0f, c[i].position);
        EXPECT_FLOAT_EQ(b[i].leftEdge * 4.0f, c[i].leftEdge);
        EXPECT_FLOAT_EQ(b[i].rightEdge * 4.0f, c[i].rightEdge);
        // An area is a number of events, so unlike positions and edges it does not change with the
        // unit.
        EXPECT_FLOAT_EQ(b[i].area, c[i].area);
    }
}

TEST(GHistogramMeasuresTest, PeakSearchLimits)
{
    GHistogram flat(256, 256);
    LArray* array = nullptr;
    flat.ChannelFindPeaks(array, 0);
    // A histogram without events still gives an array, only with nothing in it.
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->GetCount(), 0u);
    delete array;

    // 30 narrow spikes, accepted without tests: 20 come back, by position.
    GHistogram spikes(512, 512);
    // The spikes stand 16 buckets apart, from 10 to 10 + 16 x 29 = 474, so all 30 fit into 512
    // buckets and none touches another.
    for (SInt32 k = 0; k < 30; ++k)
        spikes.SetBucketValue(10 + 16 * k, 500 + 10 * (k % 7));
    spikes.ChannelFindPeaks(array, kPeaksAcceptAll);
    const std::vector<PeakInfoT> peaks = PeaksOf(array);
    delete array;
    EXPECT_EQ(peaks.size(), static_cast<size_t>(GHistogram::MaxPeaksToFind));
    // Whichever spikes are kept, they must come back in rising position and without duplicates.
    for (size_t i = 1; i < peaks.size(); ++i)
        EXPECT_LT(peaks[i - 1].position, peaks[i].position);
    // A peak at the very edge is refused when asked.
    GHistogram edge(256, 256);
    // Centred on bucket 0, only the right half of the curve falls into the histogram.
    AddGaussian(edge, 0, 3.0f, 5000);
    edge.ChannelFindPeaks(array, kPeaksRejectAtEdges);
    EXPECT_EQ(array->GetCount(), 0u);
    delete array;
    edge.ChannelFindPeaks(array, 0);
    EXPECT_EQ(array->GetCount(), 1u);
    delete array;
}

// ---- a real file -----------------------------------------------------------------------------------

namespace {

// The numbers of a JSON array that follows key in text (first occurrence
// after from).
std::vector<double> JsonNumbers(const std::string& text, const std::string& key, size_t from)
{
    // Needs the key to be present and followed by a flat list of numbers. The brackets are
    // searched for after the key, so the next list in the text is the one read. Blanks and line
    // breaks after a comma do no harm, since stod skips them.
    const size_t at = text.find("\"" + key + "\"", from);
    const size_t open = text.find('[', at);
    const size_t close = text.find(']', open);
    std::vector<double> values;
    std::stringstream list(text.substr(open + 1, close - open - 1));
    std::string item;
    while (std::getline(list, item, ','))
        values.push_back(std::stod(item));
    return values;
}

}  // namespace

TEST(GHistogramMeasuresTest, RealFileCountsPercentilesAndMeans)
{
    histtest::SharedFCSFile file(histtest::kSystemIIFile);
    if (!file.Available() || !std::filesystem::exists(file.ReferencePath()))
        QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");
    std::ifstream in(file.ReferencePath());
    // The extra parentheses around the first iterator keep this from being read as a function
    // declaration.
    const std::string ref((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Instrument flags above bit 10 are masked off: the "masked" block.
    const size_t masked = ref.find("\"masked\"");
    ASSERT_NE(masked, std::string::npos);
    // Searching from the masked block on skips arrays of the same name that come before it.
    const std::vector<double> medians = JsonNumbers(ref, "median", masked);
    const std::vector<double> means = JsonNumbers(ref, "mean", masked);

    ASSERT_EQ(file.ParseResult(), 0);
    FCSFileStream& s = file.Stream();
    const SInt32 n = s.GetNEvents();
    ASSERT_EQ(n, 10358);
    // The lists hold one number for each parameter and are indexed by p below, so a length
    // mismatch has to stop the test here.
    ASSERT_EQ(static_cast<size_t>(s.GetNParms()), medians.size());
    for (SInt32 p = 0; p < s.GetNParms(); ++p) {
        SCOPED_TRACE(p);
        GParameter* parm = s.GetParm(p);
        const SInt32 range = static_cast<SInt32>(parm->GetDataRange(true));
        ASSERT_EQ(range, 1024);
        // 0 asks for one bucket per channel, which makes 1024 here; 256 puts 4 channels into each
        // bucket.
        for (SInt32 buckets : {0, 256}) {
            GHistogram::ReleasePersistentHistogram();
            GHistogram h(parm, nullptr, -1, buckets, 0, -1, false, false);
            const SInt32 nb = buckets == 0 ? range : buckets;
            // The same counts made the plain way, event by event. Values beyond the range go into
            // the last channel, and the product is divided last: with 256 buckets, channel 1023
            // gives 1023 x 256 / 1024 = 255, the last bucket.
            std::vector<SInt32> plain(static_cast<size_t>(nb), 0);
            for (SInt32 e = 0; e < n; ++e)
                ++plain[static_cast<size_t>(std::min<SInt32>(parm->GetShort(e), range - 1) * nb / range)];
            EXPECT_EQ(CountsOf(h), plain) << nb << " buckets";
            EXPECT_EQ(h.GetTotal(), n);
        }
        // One bucket per channel: the median and mean of the channel values.
        GHistogram h(parm, nullptr, -1, 0, 0, -1, false, false);
        // The median may be off by half a channel, while the mean is held to one part in ten
        // thousand of its own size.
        EXPECT_NEAR(h.ChannelMedian(), medians[static_cast<size_t>(p)], 0.5);
        EXPECT_NEAR(h.ChannelMean(), means[static_cast<size_t>(p)], 1e-4 * means[static_cast<size_t>(p)]);
    }
}
