/*
 * Checks the two-sample Kolmogorov-Smirnov comparison of histograms and the confidence bands
 * derived from it. KSRunOn takes the path under test, from counts to histograms to cumulative
 * histograms to Calculate, while KSPlain gets the same figures straight from the counts. KSTail
 * gives the theoretical tail probability against which the table of critical values is held. The
 * fixture pins a shared number-format setting around each test that uses it.
 */
#include "Source/Data/Statistics/KolmogorovSmirnoff/KolmogorovSmirnoff.h"

#include "Platform/Framework/LException.h"
#include "SClass/Strings/SString.h"
#include "Source/Data/GraphingAlgsAndObjs/GHistogram.h"
#include "Source/Data/GraphingAlgsAndObjs/GVector.h"
#include "Tests/Source/GraphingAlgsAndObjs/GHistogramTestSupport.h"
#include "Tests/Source/Statistics/KolmogorovSmirnoff/ComparisonHistogramSupport.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using cmphist::kBuckets;

// Both ends are included. A last below first fills nothing, so KSBlock(0, -1, 0) is an empty
// histogram.
std::vector<SInt32> KSBlock(SInt32 first, SInt32 last, SInt32 perBucket)
{
    std::vector<SInt32> counts(kBuckets, 0);
    for (SInt32 i = first; i <= last; ++i)
        counts[static_cast<size_t>(i)] = perBucket;
    return counts;
}

// The zeros are also the answer when either side has no events.
struct KSPlainResult {
    SInt32 bucket = 0;
    double d = 0.0;
    double lambda = 0.0;
};

// The two-sample statistic straight from the counts.
KSPlainResult KSPlain(const std::vector<SInt32>& control, const std::vector<SInt32>& test)
{
    double nc = 0.0, nt = 0.0;
    for (size_t i = 0; i < control.size(); ++i) {
        nc += control[i];
        nt += test[i];
    }
    KSPlainResult r;
    // Without events on one side there are no fractions to compare.
    if (nc == 0.0 || nt == 0.0)
        return r;
    double cc = 0.0, ct = 0.0;
    for (size_t i = 0; i < control.size(); ++i) {
        cc += control[i];
        ct += test[i];
        const double d = std::fabs(ct / nt - cc / nc);
        // The small margin makes the first of several equal gaps win even when rounding lifts a
        // later one slightly. In the tied case the gap is 0.5 at buckets 10 and 15, and bucket 10
        // is kept.
        if (d > r.d + 1e-9) {
            r.d = d;
            r.bucket = static_cast<SInt32>(i);
        }
    }
    // Scales the gap by the effective sample size, so the same d counts for more with more events.
    r.lambda = std::sqrt(nc * nt / (nc + nt)) * r.d;
    return r;
}

// The start values of -1 can't be real results, so an output that Calculate leaves unset shows up
// in the comparison.
struct KSRun {
    SInt32 bucket = -1;
    float d = -1.0f;
    float lambda = -1.0f;
    float probability = -1.0f;
    std::string text;
};

KSRun KSRunOn(const std::vector<SInt32>& control, const std::vector<SInt32>& test)
{
    auto c = cmphist::HistogramOf(control);
    auto t = cmphist::HistogramOf(test);
    // Calculate works on cumulative histograms, so the counts are summed over the full range
    // first. The unique_ptrs own the new histograms.
    std::unique_ptr<GHistogram> cc(c->CDF(0, c->GetNBuckets() - 1));
    std::unique_ptr<GHistogram> ct(t->CDF(0, t->GetNBuckets() - 1));
    KSRun run;
    // Old text that must be replaced.
    SString text("old");
    KolmogorovSmirnoff::Calculate(cc.get(), ct.get(), run.bucket, run.d, run.lambda, run.probability, text);
    run.text = std::string(text.Data(), static_cast<size_t>(text.Length()));
    return run;
}

// Asks for the band alone, without histograms, which lets a test try any lambda directly.
std::string KSBandText(float lambda, float& probability)
{
    SString text("old");
    probability = KolmogorovSmirnoff::CalcQsubKS(lambda, text);
    return std::string(text.Data(), static_cast<size_t>(text.Length()));
}

// The asymptotic Kolmogorov tail probability.
double KSTail(double lambda)
{
    // The alternating series 2 * (e^(-2L^2) - e^(-8L^2) + ...) converges fast for lambda near 1
    // and above. At lambda 0 its hundred terms cancel to 0 though the true probability is 1, so
    // use it well clear of zero.
    double q = 0.0;
    for (int j = 1; j <= 100; ++j)
        q += 2.0 * ((j % 2) ? 1.0 : -1.0) * std::exp(-2.0 * j * j * lambda * lambda);
    return q;
}

// The number of significant figures is a static of SString shared by the whole process; TearDown
// puts it back so that other tests don't inherit the 4.
class KolmogorovSmirnoffTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallServiceDoubles();
        fSavedFigures = SString::fFloatingPointSigFigs;
        SString::fFloatingPointSigFigs = 4;
    }
    void TearDown() override { SString::fFloatingPointSigFigs = fSavedFigures; }
    SInt32 fSavedFigures = 0;
};

}   // namespace

TEST_F(KolmogorovSmirnoffTest, LargestDifferenceMatchesPlainComputation)
{
    // The fixed seed makes the counts repeatable. The cases below draw from this one generator in
    // list order, so adding a random case changes the counts of those after it.
    std::mt19937 rng(33);
    const auto base = cmphist::NormalCounts(rng, 20000, 100.0, 15.0);
    struct Case {
        const char* name;
        std::vector<SInt32> control;
        std::vector<SInt32> test;
    };
    // Control 10 at bucket 10 and 10 at 20; test 20 at 15: the gap is 0.5
    // at bucket 10 and again at bucket 15.
    std::vector<SInt32> tiesControl(kBuckets, 0), tiesTest(kBuckets, 0);
    tiesControl[10] = 10;
    tiesControl[20] = 10;
    tiesTest[15] = 20;
    std::vector<SInt32> oneBucketControl(kBuckets, 0), oneBucketTest(kBuckets, 0);
    // Neighbouring buckets without overlap: at bucket 40 the control has reached 1 and the test is
    // still 0, so d is 1 and lambda is sqrt(500 * 300 / 800), about 13.7.
    oneBucketControl[40] = 500;
    oneBucketTest[41] = 300;
    const std::vector<Case> cases = {
        {"identical", base, base},
        {"shifted", base, cmphist::NormalCounts(rng, 15000, 110.0, 15.0)},
        {"widened", base, cmphist::NormalCounts(rng, 25000, 100.0, 30.0)},
        {"shifted down", cmphist::NormalCounts(rng, 5000, 150.0, 10.0), cmphist::NormalCounts(rng, 8000, 140.0, 10.0)},
        {"one bucket each", oneBucketControl, oneBucketTest},
        {"tied maxima", tiesControl, tiesTest},
        {"empty test", base, std::vector<SInt32>(kBuckets, 0)},
        {"empty control", std::vector<SInt32>(kBuckets, 0), base},
        {"disjoint blocks", KSBlock(10, 19, 100), KSBlock(200, 209, 50)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const KSPlainResult want = KSPlain(c.control, c.test);
        const KSRun got = KSRunOn(c.control, c.test);
        EXPECT_EQ(got.bucket, want.bucket);
        EXPECT_NEAR(got.d, want.d, 1e-5);
        // Results are floats, so the tolerance grows with lambda once it passes 1.
        EXPECT_NEAR(got.lambda, want.lambda, 1e-4 * std::max(1.0, want.lambda));
        float probability = 0.0f;
        // Shows that Calculate bands the lambda it reports; whether the bands are right is checked
        // in the tests further down.
        EXPECT_EQ(got.text, KSBandText(got.lambda, probability));
        EXPECT_EQ(got.probability, probability);
    }
}

TEST_F(KolmogorovSmirnoffTest, IdenticalAndEmptyHistogramsGiveNoDifference)
{
    const auto counts = KSBlock(30, 90, 7);
    // Equal, one side empty, and both empty.
    for (const auto& [control, test] : {std::pair{counts, counts}, std::pair{counts, KSBlock(0, -1, 0)},
                                        std::pair{KSBlock(0, -1, 0), KSBlock(0, -1, 0)}}) {
        const KSRun run = KSRunOn(control, test);
        EXPECT_EQ(run.bucket, 0);
        EXPECT_EQ(run.d, 0.0f);
        EXPECT_EQ(run.lambda, 0.0f);
        // No difference gives 0 here, not a tail probability of 1.
        EXPECT_EQ(run.probability, 0.0f);
        EXPECT_EQ(run.text, "0%");
    }
}

TEST_F(KolmogorovSmirnoffTest, WorkedCaseOfFiftyAndSixtyThousandEvents)
{
    std::vector<SInt32> control(kBuckets, 0), test(kBuckets, 0);
    control[10] = 25000;
    control[20] = 25000;
    test[10] = 30600;   // 51 % against 50 %
    test[20] = 29400;
    // The gap is 0.51 - 0.50 = 0.01 from bucket 10 to 19 and closes at 20. Lambda is sqrt(50000 *
    // 60000 / 110000) * 0.01, about 1.6514, between the bounds 1.6276 and 1.7317.
    const KSRun run = KSRunOn(control, test);
    EXPECT_EQ(run.bucket, 10);
    EXPECT_NEAR(run.d, 0.01f, 1e-6);
    EXPECT_NEAR(run.lambda, 1.6514f, 1e-4);
    EXPECT_EQ(run.text, "between 99% and 99.5%");
    EXPECT_FLOAT_EQ(run.probability, 0.005f);
}

TEST_F(KolmogorovSmirnoffTest, ConfidenceBandsAtTheirBounds)
{
    struct Case {
        float lambda;
        const char* text;
        float probability;
    };
    // A bound belongs to the band above it, so 1.0727 already reads "between 80% and 90%". The
    // probability is what remains above the band's upper level, 1 - 0.9 = 0.1 there. It is 0 both
    // for no difference and past the last bound, so only the text tells these two apart. Not a
    // number counts as no difference.
    const Case cases[] = {
        {0.0f, "0%", 0.0f},
        {std::numeric_limits<float>::quiet_NaN(), "0%", 0.0f},
        {0.5f, "less than 80%", 0.2f},
        {1.07f, "less than 80%", 0.2f},
        {1.0727f, "between 80% and 90%", 0.1f},
        {1.2238f, "between 90% and 95%", 0.05f},
        {1.3581f, "between 95% and 98%", 0.02f},
        {1.5174f, "between 98% and 99%", 0.01f},
        {1.6276f, "between 99% and 99.5%", 0.005f},
        {1.7317f, "between 99.5% and 99.8%", 0.002f},
        {1.8585f, "between 99.8% and 99.9%", 0.001f},
        {1.9525f, "between 99.8% and 99.9%", 0.001f},
        {1.9526f, "greater than 99.9%", 0.0f},
        {7.0f, "greater than 99.9%", 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lambda);
        float probability = -1.0f;
        EXPECT_EQ(KSBandText(c.lambda, probability), c.text);
        EXPECT_EQ(probability, c.probability);
    }
}

TEST_F(KolmogorovSmirnoffTest, CriticalValuesFollowTheAsymptoticTail)
{
    for (SInt32 i = 0; i < KolmogorovSmirnoff::kNCriticalValues; ++i) {
        SCOPED_TRACE(i);
        // The margin is 3 percent of the level itself, since the levels span from tenths to
        // thousandths.
        EXPECT_NEAR(KSTail(KolmogorovSmirnoff::D[i]), KolmogorovSmirnoff::pVal[i], 0.03 * KolmogorovSmirnoff::pVal[i]);
    }
    // Inside a band the tail lies between the band's two levels.
    for (SInt32 i = 1; i < KolmogorovSmirnoff::kNCriticalValues; ++i) {
        // Step 0 sits on the lower bound, which must already belong to this band; step 9 stops
        // short of the upper one, which belongs to the next.
        for (int step = 0; step < 10; ++step) {
            const float lo = KolmogorovSmirnoff::D[i - 1], hi = KolmogorovSmirnoff::D[i];
            const float lambda = lo + (hi - lo) * static_cast<float>(step) / 10.0f;
            SCOPED_TRACE(lambda);
            float probability = -1.0f;
            KSBandText(lambda, probability);
            EXPECT_EQ(probability, KolmogorovSmirnoff::pVal[i]);
            const double q = KSTail(lambda);
            // The tail falls as lambda rises, so the level at the lower bound is the ceiling and
            // the one at the upper bound the floor.
            EXPECT_LE(q, KolmogorovSmirnoff::pVal[i - 1] * 1.03);
            EXPECT_GE(q, KolmogorovSmirnoff::pVal[i] * 0.97);
        }
    }
}

TEST_F(KolmogorovSmirnoffTest, ShiftedNormalsGiveTheTheoreticalDifference)
{
    std::mt19937 rng(7);
    const double sd = 20.0;
    const auto control = cmphist::NormalCounts(rng, 100000, 100.0, sd);
    for (double shift : {0.0, 0.25, 0.5, 1.0, 2.0}) {
        SCOPED_TRACE(shift);
        const auto test = cmphist::NormalCounts(rng, 100000, 100.0 + shift * sd, sd);
        const KSRun run = KSRunOn(control, test);
        // Two normals of equal spread differ most midway between their means, by Phi(s/2) -
        // Phi(-s/2) = 2 * Phi(s/2) - 1. A shift of one sd gives about 0.383. With 100000 events a
        // side, sampling noise stays around 0.004, inside the tolerance.
        EXPECT_NEAR(run.d, 2.0 * cmphist::Phi(shift / 2.0) - 1.0, 0.01);
    }
}

TEST_F(KolmogorovSmirnoffTest, DifferentBucketCountsAreAFailedCheck)
{
    GHistogram a(256, 256), b(128, 128);
    SInt32 bucket = 0;
    float d = 0, lambda = 0, probability = 0;
    SString text;
    // The string is the condition expected to fail, so it has to follow that condition's wording.
    histtest::ExpectFailedCheck("bucketCount == inTest->GetNBuckets()",
                        [&] { KolmogorovSmirnoff::Calculate(&a, &b, bucket, d, lambda, probability, text); });
    GVector v(4), w(5);
    histtest::ExpectFailedCheck("inControl.GetNItems() == inTest.GetNItems()",
                        [&] { KolmogorovSmirnoff::ChiSquared(v, w); });
}
