// The cluster histogram's division tests on hand-made histograms: which test
// fires, where it cuts and that its score stays in its band; the join
// percentiles.
#include "Platform/Framework/LException.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Analysis/Platforms/Cluster/ClusterHistogram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace {

// Drives ClusterHistogram directly, with counts generated from small formulas so that the right
// cut can be worked out on paper. The division settings are static and shared by the histograms,
// so a test edits its settings object and calls Apply before it evaluates anything, and the
// fixture puts the defaults back afterwards. ClHistFill turns a formula into counts, and
// ClHistBestCut tries the score bands from the highest down until one yields a cut. Expected
// channels and scores come from the same formulas or from a plain recount of the raw events.
constexpr SInt32 kClHistRes = 256;

// A test changes one value by name and leaves the rest at these defaults. They are also the
// baseline that TearDown restores, so changing one here shifts the tests that don't set it
// themselves.
struct ClHistSettings {
    float shaveThreshold = 0.1f;
    float shaveMinChannels = 16.0f;
    float valleyWeight = 10.0f;
    float divisionWeight = 1.0f;
    float maxValley = 0.5f;
    bool uniAttempt = false;
    float uniPercentile = 0.8f;
    float uniCount = 100.0f;
    float minChannelDivision = 0.0f;
    float minMode = 100.0f;
    float slopeWidth = 5.0f;
    bool findPeak = false;
    float triggerSlope = 0.1f;
    float fireSlope = 0.1f;

    void Apply() const
    {
        ClusterHistogram::SetValues(shaveThreshold, shaveMinChannels, valleyWeight, divisionWeight, maxValley,
                                    uniAttempt, uniPercentile, uniCount, minChannelDivision, minMode, slopeWidth,
                                    findPeak, triggerSlope, fireSlope);
    }
};

// Output slots for EvaluateDivision. The channel is the first one of the upper side: with events
// in 100 to 255 the cut is 100, with events in 0 to 150 it is 151. A score of 0 means no cut.
struct ClHistCut {
    SInt32 channel = 0;
    float score = 0.0f;
    bool isShave = false;
    bool emptyBelow = false;
};

// Walks the bands from 900 down to 600 as the engine does with one parameter:
// the first band that yields a cut wins.
ClHistCut ClHistBestCut(ClusterHistogram& h, SInt16 low, SInt16 high)
{
    ClHistCut cut;
    for (float threshold = ClusterHistogram::SeriesFirstValue; threshold >= ClusterHistogram::SeriesLastValue;
         threshold -= ClusterHistogram::SeriesRange) {
        // One cut object is reused across the bands, so a refused band may leave values in it.
        // They are dropped at the end in favour of a fresh cut, which lets callers test for a
        // score of exactly 0.
        h.EvaluateDivision(low, high, cut.channel, cut.score, cut.isShave, cut.emptyBelow, threshold);
        if (cut.score > threshold)
            return cut;
    }
    return ClHistCut{};
}

void ClHistFill(ClusterHistogram& h, const std::function<double(SInt32)>& count, SInt32 low = 0,
                SInt32 high = kClHistRes - 1)
{
    for (SInt32 c = low; c <= high; ++c) {
        // Rounding to whole events drops a channel whose formula gives less than half an event.
        // Formulas that must leave no empty channel therefore add 1.0.
        const auto n = static_cast<SInt32>(std::lround(count(c)));
        if (n > 0)
            h.AddCountAtValue(c, n);
    }
}

double ClHistGauss(SInt32 c, double centre, double sd, double height)
{
    const double z = (c - centre) / sd;
    return height * std::exp(-0.5 * z * z);
}

// The settings member is new for each test, but Apply writes to statics that outlive it. Without
// the reset in TearDown, a test that switches on the peak or percentile cut would change the
// outcome of later tests.
class ClusterHistogramTest : public ::testing::Test {
protected:
    void SetUp() override { settings.Apply(); }
    void TearDown() override { ClHistSettings{}.Apply(); }
    ClHistSettings settings;
};

// Only the smaller of a percentile and its complement is stored: 0.8 becomes 1 - 0.8 = 0.2, while
// 0.3 stays. The band limits are pinned too, because other tests write their expected scores as
// plain numbers.
TEST_F(ClusterHistogramTest, SetValuesKeepsTheSmallerSideOfTheUniModalPercentile)
{
    settings.uniPercentile = 0.8f;
    settings.Apply();
    EXPECT_NEAR(ClusterHistogram::fUniDivisionPercentile, 0.2f, 1e-6f);
    settings.uniPercentile = 0.3f;
    settings.Apply();
    EXPECT_NEAR(ClusterHistogram::fUniDivisionPercentile, 0.3f, 1e-6f);
    EXPECT_EQ(ClusterHistogram::SeriesFirstValue, 900.0f);
    EXPECT_EQ(ClusterHistogram::SeriesLastValue, 600.0f);
}

// A shave scores 900 plus the percentage of the resolution that the empty margin takes: 100 empty
// channels of 256 give 939.06. The divisor stays 256 in the 64 to 191 row, where 41 empty channels
// give 916.02. The last row has 14 empty channels, short of the minimum of 16. A refusal must
// overwrite the starting score of -1 with 0.
TEST_F(ClusterHistogramTest, ShavingCutsTheWiderEmptyMargin)
{
    struct Case {
        const char* what;
        SInt16 low, high;
        SInt32 occupiedLow, occupiedHigh;
        bool fires;
        SInt32 channel;
        bool emptyBelow;
        SInt32 emptyChannels;
    };
    const Case cases[] = {
        {"empty bottom", 0, 255, 100, 255, true, 100, true, 100},
        {"empty top", 0, 255, 0, 150, true, 151, false, 105},
        {"equal margins shave the bottom", 0, 255, 50, 205, true, 50, true, 50},
        {"inside a node's range", 64, 191, 64, 150, true, 151, false, 41},
        {"filled range never shaves", 0, 255, 0, 255, false, 0, true, 0},
        {"margins below the threshold", 0, 255, 10, 250, false, 0, true, 0},
        {"margin not wider than the minimum channels", 0, 127, 14, 127, false, 0, true, 0},
    };
    for (const Case& c : cases) {
        ClusterHistogram h(kClHistRes, 0);
        ClHistFill(h, [](SInt32) { return 20.0; }, c.occupiedLow, c.occupiedHigh);
        SInt32 channel = -5;
        float score = -1.0f;
        bool isShave = false, emptyBelow = false;
        h.EvaluateDivision(c.low, c.high, channel, score, isShave, emptyBelow, ClusterHistogram::BaseShavingValue);
        if (c.fires) {
            EXPECT_EQ(channel, c.channel) << c.what;
            EXPECT_TRUE(isShave) << c.what;
            EXPECT_EQ(emptyBelow, c.emptyBelow) << c.what;
            EXPECT_NEAR(score, 900.0f + c.emptyChannels * 100.0f / kClHistRes, 1e-3f) << c.what;
            EXPECT_GT(score, 900.0f) << c.what;
            EXPECT_LE(score, 1000.0f) << c.what;
        } else {
            EXPECT_EQ(score, 0.0f) << c.what;
        }
    }
}

TEST_F(ClusterHistogramTest, ARangeOfOneChannelNeverDivides)
{
    ClusterHistogram h(kClHistRes, 0);
    h.AddCountAtValue(40, 500);
    EXPECT_EQ(ClHistBestCut(h, 40, 40).score, 0.0f);
}

// The rounded counts are a flat single event from channel 102 to 148, so depth alone leaves 47
// equally good cuts. The peaks are equal, which puts a balanced split near (70 + 180) / 2 = 125.
TEST_F(ClusterHistogramTest, SeparationCutsTheValleyBetweenTwoPeaks)
{
    ClusterHistogram h(kClHistRes, 0);
    // A floor of one event everywhere leaves no empty margin to shave.
    ClHistFill(h, [](SInt32 c) { return 1.0 + ClHistGauss(c, 70, 8, 1000) + ClHistGauss(c, 180, 8, 1000); });
    const ClHistCut cut = ClHistBestCut(h, 0, 255);
    EXPECT_FALSE(cut.isShave);
    EXPECT_GT(cut.score, 890.0f);
    EXPECT_LE(cut.score, 900.0f);
    // The balance of events picks the middle of the flat valley.
    EXPECT_NEAR(cut.channel, 125, 4);
}

// The default maxValley is 0.5, so a plateau of 300 against peaks of 1000 passes at 0.3 and one of
// 700 fails at 0.7. The peak and percentile cuts are off here, so they can't supply a cut in place
// of the valley.
TEST_F(ClusterHistogramTest, SeparationNeedsAValleyBelowTheMaximumSize)
{
    struct Case {
        const char* what;
        double valleyFloor;   // a plateau between the peaks, in events
        bool separates;
    };
    // Peaks of 1000 (smoothing barely lowers them at that count).
    const Case cases[] = {
        {"valley at 30 % of the lower peak", 300.0, true},
        {"valley at 70 % of the lower peak", 700.0, false},
    };
    for (const Case& c : cases) {
        ClusterHistogram h(kClHistRes, 0);
        ClHistFill(h, [&](SInt32 ch) {
            const double peaks = ClHistGauss(ch, 70, 6, 1000) + ClHistGauss(ch, 180, 6, 1000);
            const double plateau = ch > 70 && ch < 180 ? c.valleyFloor : 1.0;
            return std::max(peaks, plateau);
        });
        const ClHistCut cut = ClHistBestCut(h, 0, 255);
        if (c.separates) {
            EXPECT_GT(cut.score, 800.0f) << c.what;
            EXPECT_LE(cut.score, 900.0f) << c.what;
            EXPECT_GT(cut.channel, 70) << c.what;
            EXPECT_LT(cut.channel, 180) << c.what;
        } else {
            EXPECT_LE(cut.score, 800.0f) << c.what;
        }
    }
}

// With height 400 and sd 4 the steepest slope is 400 / (4 * 1.6487), about 60.7, so a cut beside a
// peak with two level flanks should score between 748.5 and 772.8. At height 20000 the slope would
// be some 3033, far over the 100 points up to the next band, hence the cap. The peak at 250 has
// only 5 channels, or 1.25 sd, above it, too few for the upper flank to level off.
TEST_F(ClusterHistogramTest, SimplePeakCutsWhereTheFlankLevelsOff)
{
    settings.findPeak = true;
    settings.Apply();
    // The steepest slope of a Gaussian is height / (sd sqrt(e)).
    const double sd = 4.0, steepest400 = 400.0 / (sd * std::sqrt(std::exp(1.0)));
    struct Case {
        const char* what;
        double centre, height;
        SInt32 cutLow, cutHigh;            // where the cut must lie
        double scoreLow, scoreHigh;        // band of the expected score
    };
    const Case cases[] = {
        // Both flanks level off: the side farther from its end of the range is cut,
        // scored by that flank's steepest slope.
        {"lower flank, farther from its end", 140, 400, 140 - 5 * 4, 140 - 2 * 4, 700 + 0.8 * steepest400,
         700 + 1.2 * steepest400},
        {"upper flank, farther from its end", 40, 400, 40 + 2 * 4, 40 + 5 * 4, 700 + 0.8 * steepest400,
         700 + 1.2 * steepest400},
        // A steep peak is capped just below the next band.
        {"steep peak", 140, 20000, 140 - 5 * 4, 140 - 2 * 4, 799.98, 799.995},
        // The upper flank runs into the end of the range: only the lower cut,
        // scored by the slope where it levelled off.
        {"one flank only", 250, 400, 250 - 5 * 4, 250 - 2 * 4, 700.0001, 700 + 0.1 * steepest400 * 1.2},
    };
    for (const Case& c : cases) {
        ClusterHistogram h(kClHistRes, 0);
        ClHistFill(h, [&](SInt32 ch) { return 1.0 + ClHistGauss(ch, c.centre, sd, c.height); });
        const ClHistCut cut = ClHistBestCut(h, 0, 255);
        EXPECT_FALSE(cut.isShave) << c.what;
        EXPECT_GE(cut.channel, c.cutLow) << c.what;
        EXPECT_LE(cut.channel, c.cutHigh) << c.what;
        EXPECT_GE(cut.score, c.scoreLow) << c.what;
        EXPECT_LE(cut.score, c.scoreHigh) << c.what;
        EXPECT_LT(cut.score, 800.0f) << c.what;
    }

    // The same peak with findPeak off must give nothing, which shows that the scores above came
    // from the peak search and not from another test.
    settings.findPeak = false;
    settings.Apply();
    ClusterHistogram off(kClHistRes, 0);
    ClHistFill(off, [](SInt32 ch) { return 1.0 + ClHistGauss(ch, 140, 4, 400); });
    EXPECT_EQ(ClHistBestCut(off, 0, 255).score, 0.0f);
}

TEST_F(ClusterHistogramTest, SimplePeakNeedsAModeAboveTheMinimum)
{
    settings.findPeak = true;
    settings.minMode = 500.0f;
    settings.Apply();
    ClusterHistogram h(kClHistRes, 0);
    ClHistFill(h, [](SInt32 ch) { return 1.0 + ClHistGauss(ch, 140, 4, 400); });
    EXPECT_EQ(ClHistBestCut(h, 0, 255).score, 0.0f);
}

// The first channel at which the running count exceeds the fraction, from
// the raw counts.
SInt32 ClHistRawPercentile(const std::function<double(SInt32)>& count, double fraction)
{
    double total = 0.0;
    for (SInt32 c = 0; c < kClHistRes; ++c)
        total += std::lround(count(c));
    // The bound is cut to whole events and must be exceeded: of 100 events the 20 % bound is 20,
    // and a channel that brings the running count to exactly 20 isn't the answer, the next
    // occupied one is.
    const auto q = static_cast<SInt32>(total * fraction);
    double sum = 0.0;
    for (SInt32 i = 0; i < kClHistRes; ++i) {
        sum += std::lround(count(i));
        if (sum > q)
            return i;
    }
    return -1;
}

TEST_F(ClusterHistogramTest, UniModalDivisionCutsASkewedPeakAtAPercentile)
{
    settings.uniAttempt = true;
    settings.uniPercentile = 0.8f;
    settings.uniCount = 100.0f;
    settings.Apply();

    // A long lower tail: cut just above the low percentile channel.
    const auto tailed = [](SInt32 c) {
        if (c <= 200)
            return 1.0 + 10.0 * std::max(0, c - 40);
        return 1.0 + ClHistGauss(c, 200, 3, 1600);
    };
    {
        ClusterHistogram h(kClHistRes, 0);
        ClHistFill(h, tailed);
        const ClHistCut cut = ClHistBestCut(h, 0, 255);
        // The fraction is 0.2 because SetValues turns 0.8 into its complement. The running count
        // passes a fifth of the total at channel 113, so a cut at 114 scores 600 + 100 * 113 /
        // 256, about 644.1.
        const SInt32 lowPercentile = ClHistRawPercentile(tailed, 0.2);
        EXPECT_NEAR(cut.channel, lowPercentile + 1, 2);
        EXPECT_NEAR(cut.score, 600.0f + 100.0f * (cut.channel - 1) / kClHistRes, 1e-3f);
    }
    // A symmetric peak in the middle of its range: cut at the high percentile
    // channel.
    const auto symmetric = [](SInt32 c) { return 1.0 + ClHistGauss(c, 127, 30, 50); };
    {
        ClusterHistogram h(kClHistRes, 0);
        ClHistFill(h, symmetric, 0, 254);
        const ClHistCut cut = ClHistBestCut(h, 0, 254);
        double total = 0.0, above = 0.0;
        for (SInt32 c = 0; c <= 254; ++c)
            total += std::lround(symmetric(c));
        // Walks down from the top until the next channel would push the sum past a fifth of the
        // events; that channel is the upper percentile. The range 0 to 254 has 255 channels with
        // 127 as its exact middle, and a cut at 155 would score 600 + 100 * 100 / 255, about
        // 639.2.
        SInt32 highPercentile = 254;
        while (above + std::lround(symmetric(highPercentile)) <= static_cast<SInt32>(total * 0.2))
            above += std::lround(symmetric(highPercentile--));
        EXPECT_NEAR(cut.channel, highPercentile, 2);
        EXPECT_NEAR(cut.score, 600.0f + 100.0f * (255 - cut.channel) / 255, 1e-3f);
    }
    // Not more events than the count: no cut.
    {
        settings.uniCount = 1.0e7f;
        settings.Apply();
        ClusterHistogram h(kClHistRes, 0);
        ClHistFill(h, symmetric, 0, 254);
        EXPECT_EQ(ClHistBestCut(h, 0, 254).score, 0.0f);
    }
    // Without the attempt: no cut.
    {
        settings.uniCount = 100.0f;
        settings.uniAttempt = false;
        settings.Apply();
        ClusterHistogram h(kClHistRes, 0);
        ClHistFill(h, symmetric, 0, 254);
        EXPECT_EQ(ClHistBestCut(h, 0, 254).score, 0.0f);
    }
}

TEST_F(ClusterHistogramTest, CutsStayAboveTheZeroChannelMargin)
{
    // Two peaks, the valley at 125; with the cut required 150 channels above
    // zero the valley is out of reach.
    settings.minChannelDivision = 150.0f;
    settings.Apply();
    ClusterHistogram h(kClHistRes, 0);
    ClHistFill(h, [](SInt32 c) { return 1.0 + ClHistGauss(c, 70, 8, 1000) + ClHistGauss(c, 180, 8, 1000); });
    const ClHistCut cut = ClHistBestCut(h, 0, 255);
    EXPECT_TRUE(cut.score == 0.0f || cut.channel >= 150) << cut.channel << " " << cut.score;
}

// Smoothing moves events between neighbours but keeps their number: the 50 events at 100 spread
// out, so the peak drops below 50 while the sum over 90 to 110 stays 50. The events at 20 lie
// outside the range and must not show up. A second call is refused with an assertion exception.
TEST_F(ClusterHistogramTest, SmoothingCoversOnlyTheRangeAndRunsOnce)
{
    ClusterHistogram h(kClHistRes, 0);
    h.AddCountAtValue(100, 50);
    h.AddCountAtValue(20, 50);
    h.SmoothCluster(90, 110);
    EXPECT_TRUE(h.IsClusterSmoothed());
    EXPECT_EQ(h.SmoothedAt(20), 0.0f);
    float sum = 0.0f;
    for (SInt32 c = 90; c <= 110; ++c)
        sum += h.SmoothedAt(c);
    EXPECT_NEAR(sum, 50.0f, 1e-3f);
    EXPECT_LT(h.SmoothedAt(100), 50.0f);
    try {
        h.SmoothCluster(90, 110);
        ADD_FAILURE() << "a second smoothing went through";
    } catch (const LException& e) {
        EXPECT_EQ(e.GetErrorCode(), kAssertionFailedException);
    }
}

// With 20, 30 and 50 events in channels 10, 20 and 30 the running counts are 20, 50 and 100. The
// count of 20 doesn't pass the first bound of 20, so p20 is channel 20; 50 doesn't pass 50, so p50
// and p80 are both 30. An empty histogram has no such channel and gives -1.
TEST(ClusterHistogramPercentiles, FirstBinsPastTwentyFiftyAndEightyPercent)
{
    struct Case {
        const char* what;
        std::vector<std::pair<SInt32, SInt32>> counts;   // channel, events
        SInt32 p20, p50, p80;
    };
    const Case cases[] = {
        {"empty", {}, -1, -1, -1},
        {"one bin", {{42, 7}}, 42, 42, 42},
        {"a bound reached exactly is not passed", {{10, 20}, {20, 30}, {30, 50}}, 20, 30, 30},
        {"spread", {{0, 10}, {1, 10}, {2, 10}, {3, 10}, {4, 10}, {5, 10}, {6, 10}, {7, 10}, {8, 10}, {9, 10}},
         2, 5, 8},
    };
    for (const Case& c : cases) {
        ClusterHistogram h(kClHistRes, 0);
        for (const auto& [channel, events] : c.counts)
            h.AddCountAtValue(channel, events);
        SInt32 p20 = 0, p50 = 0, p80 = 0;
        h.ComputeJoinPercentiles(p20, p50, p80);
        EXPECT_EQ(p20, c.p20) << c.what;
        EXPECT_EQ(p50, c.p50) << c.what;
        EXPECT_EQ(p80, c.p80) << c.what;
    }
}

}   // namespace
