/*
 * Checks the binned chi-squared comparison of two histograms, the T score made from it, and two
 * estimates of the percentage of positive events. Chi-squared is held against a direct computation
 * from the counts, against values worked by hand, and against the theory for normal distributions.
 * The random tests use fixed seeds, so a result either holds on every run or fails on every run
 * with the same library.
 */
#include "Source/Data/Statistics/KolmogorovSmirnoff/KolmogorovSmirnoff.h"

#include "Source/Data/GraphingAlgsAndObjs/GHistogram.h"
#include "Source/Data/GraphingAlgsAndObjs/GVector.h"
#include "Tests/Source/Statistics/KolmogorovSmirnoff/ComparisonHistogramSupport.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace {

// Has to equal cmphist::kBuckets, because vectors of this size are compared with those from
// NormalCounts.
constexpr SInt32 kPBBuckets = 256;

using cmphist::PBPlainBins;
using cmphist::PBPlainChiSquared;

// The control comes first and the order matters: the bins are cut from the control alone.
float PBChiSquared(const std::vector<SInt32>& control, const std::vector<SInt32>& test, int bins)
{
    auto c = cmphist::HistogramOf(control);
    auto t = cmphist::HistogramOf(test);
    return KolmogorovSmirnoff::ChiSquared(*c, *t, bins);
}

// Probability of bucket range first..last of a normal floored into buckets,
// the ends holding the clamped tails.
double PBNormalMass(double mean, double sd, SInt32 first, SInt32 last)
{
    const double lo = first == 0 ? -INFINITY : (first - mean) / sd;
    // Bucket k holds values from k up to k + 1, so a range ends at last + 1.
    const double hi = last == kPBBuckets - 1 ? INFINITY : (last + 1 - mean) / sd;
    return cmphist::Phi(hi) - cmphist::Phi(lo);
}

}   // namespace

TEST(ProbabilityBinningTest, ChiSquaredOfHistogramsMatchesPlainDefinition)
{
    InstallServiceDoubles();
    std::mt19937 rng(12);
    std::vector<SInt32> oneBucket(kPBBuckets, 0);
    // With 8 bins the target is 500, and bucket 77 alone passes it. That leaves two ranges, 0-77
    // and 78-255, the second without control events.
    oneBucket[77] = 4000;
    std::vector<SInt32> sparse(kPBBuckets, 0);
    sparse[5] = 10;
    sparse[90] = 10;
    sparse[200] = 10;
    struct Case {
        const char* name;
        std::vector<SInt32> control;
        std::vector<SInt32> test;
        int bins;
    };
    const auto wide = cmphist::NormalCounts(rng, 50000, 120.0, 30.0);
    const std::vector<Case> cases = {
        {"identical", wide, wide, 20},
        {"shifted", wide, cmphist::NormalCounts(rng, 40000, 135.0, 30.0), 20},
        {"narrowed, many bins", wide, cmphist::NormalCounts(rng, 60000, 120.0, 10.0), 100},
        {"more bins than occupied buckets", sparse, cmphist::NormalCounts(rng, 3000, 100.0, 60.0), 10},
        {"control in one bucket", oneBucket, cmphist::NormalCounts(rng, 5000, 77.0, 5.0), 8},
        {"disjoint", cmphist::NormalCounts(rng, 5000, 50.0, 5.0), cmphist::NormalCounts(rng, 5000, 200.0, 5.0), 30},
        {"no bins", wide, cmphist::NormalCounts(rng, 1000, 20.0, 5.0), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double want = PBPlainChiSquared(c.control, c.test, c.bins);
        EXPECT_NEAR(PBChiSquared(c.control, c.test, c.bins), want, 1e-4 * std::max(1.0, want));
    }
    // The comparison above allows a small error; no bins must give exactly 0.
    EXPECT_EQ(PBChiSquared(wide, wide, 0), 0.0f);
}

TEST(ProbabilityBinningTest, EventsAboveTheControlFallIntoTheLastBin)
{
    InstallServiceDoubles();
    // Ten control buckets of 10 events fill ten bins exactly; the test lies
    // far above them and must still be counted, in the last bin.
    std::vector<SInt32> control(kPBBuckets, 0), test(kPBBuckets, 0);
    for (SInt32 i = 0; i < 10; ++i)
        control[static_cast<size_t>(i)] = 10;
    test[200] = 100;
    // Each bin holds 0.1 of the control. The first nine have no test events and add 0.1 each, 0.9
    // together; the last adds (0.1 - 1)^2 / 1.1. Losing the far events would give 1.0 instead of
    // about 1.64.
    EXPECT_NEAR(PBChiSquared(control, test, 10), 0.9 + 0.9 * 0.9 / 1.1, 1e-5);
    // Half the test among the control: its bins and the far half both count.
    test[200] = 50;
    for (SInt32 i = 0; i < 10; ++i)
        test[static_cast<size_t>(i)] = 5;
    // Nine bins compare 0.1 with 0.05 and add 0.15 together. The last also holds the far half, so
    // it compares 0.1 with 0.55 and adds about 0.31.
    EXPECT_NEAR(PBChiSquared(control, test, 10), 10 * (0.05 * 0.05 / 0.15) * 9 / 10 + (0.1 - 0.55) * (0.1 - 0.55) / 0.65, 1e-5);
}

TEST(ProbabilityBinningTest, ChiSquaredOfNormalsLiesWithinItsSamplingSpread)
{
    InstallServiceDoubles();
    std::mt19937 rng(2024);
    const double mean = 128.0, sd = 30.0;
    const SInt32 n = 100000;
    const auto control = cmphist::NormalCounts(rng, n, mean, sd);
    for (double shift : {0.0, 0.1, 0.2, 0.5}) {
        const auto test = cmphist::NormalCounts(rng, n, mean + shift * sd, sd);
        for (int bins : {20, 50}) {
            SCOPED_TRACE(::testing::Message() << "shift " << shift << " bins " << bins);
            double population = 0.0;
            int occupied = 0;
            // The ranges come from the drawn control, as in the tested code, but their masses from
            // the exact distributions.
            for (const auto& [first, last] : PBPlainBins(control, bins)) {
                const double p = PBNormalMass(mean, sd, first, last);
                const double q = PBNormalMass(mean + shift * sd, sd, first, last);
                population += (p - q) * (p - q) / (p + q);
                ++occupied;
            }
            const double m = n;
            // Sampling noise alone adds about 1 / m per occupied bin, so even equal populations
            // don't give 0: 20 bins with 100000 events give about 0.0002.
            const double expected = population + occupied / m;
            // Four standard deviations of a noncentral chi-squared variable, whose variance is 2 *
            // bins + 4 * m * population, scaled back by m.
            const double spread = 4.0 * std::sqrt(2.0 * occupied + 4.0 * m * population) / m;
            EXPECT_NEAR(PBChiSquared(control, test, bins), expected, spread);
        }
    }
}

TEST(ProbabilityBinningTest, ChiSquaredOfFractionVectors)
{
    InstallServiceDoubles();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<float> control;
        std::vector<float> test;
        float want;
    };
    // In the one-sided case the first entry adds 0.5^2 / 0.5 = 0.5 and the second 0.5^2 / 1.5. In
    // the last case the sum with not a number is not above zero, so the second entry alone counts:
    // 0.5^2 / 1.0 = 0.25.
    const std::vector<Case> cases = {
        {"empty", {}, {}, 0.0f},
        {"one-sided entry", {0.5f, 0.5f}, {0.0f, 1.0f}, 0.5f + 0.25f / 1.5f},
        {"both zero adds nothing", {0.0f, 1.0f}, {0.0f, 1.0f}, 0.0f},
        {"no overlap", {1.0f, 0.0f}, {0.0f, 1.0f}, 2.0f},
        {"not a number beside zero adds nothing", {nan, 0.25f}, {0.0f, 0.75f}, 0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GVector a(static_cast<SInt32>(c.control.size())), b(static_cast<SInt32>(c.test.size()));
        // Both vectors are filled by the control's length, so a case needs two lists of equal
        // length.
        for (size_t i = 0; i < c.control.size(); ++i) {
            a.SetItem(static_cast<SInt32>(i), c.control[i]);
            b.SetItem(static_cast<SInt32>(i), c.test[i]);
        }
        EXPECT_NEAR(KolmogorovSmirnoff::ChiSquared(a, b), c.want, 1e-6);
    }
}

TEST(ProbabilityBinningTest, TScoreAndItsCeiling)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        float chiSquared;
        SInt32 bins;
        SInt32 events;
        float t;
        float tMax;
    };
    // The score is (chiSquared - bins / events) / (sqrt(bins) / events): the distance from the
    // value expected by chance, in units of its spread. Chi-squared can't pass 2, so 2 gives the
    // highest score.
    const double ceiling = (2.0 - 50.0 / 10000.0) / (std::sqrt(50.0) / 10000.0);
    // The floor for 50 bins and 10000 events is 0.005, so 0.004 scores 0 rather than a negative
    // number. The middle case gives 0.48 / 0.00447, about 107. Without events or bins the unit is
    // undefined or zero, and both results are 0.
    const Case cases[] = {
        {"no difference", 0.0f, 50, 10000, 0.0f, static_cast<float>(ceiling)},
        {"no overlap", 2.0f, 50, 10000, static_cast<float>(ceiling), static_cast<float>(ceiling)},
        {"below the noise floor", 0.004f, 50, 10000, 0.0f, static_cast<float>(ceiling)},
        {"mid", 0.5f, 20, 1000, static_cast<float>((0.5 - 0.02) / (std::sqrt(20.0) / 1000.0)),
         static_cast<float>((2.0 - 0.02) / (std::sqrt(20.0) / 1000.0))},
        {"not a number", nan, 50, 10000, 0.0f, static_cast<float>(ceiling)},
        {"no events", nan, 50, 0, 0.0f, 0.0f},
        {"no bins", 0.0f, 0, 100, 0.0f, 0.0f},
    };
    EXPECT_NEAR(ceiling, 2821.4, 0.05);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ChiSquaredTScore score = ChiSquaredT(c.chiSquared, c.bins, c.events);
        // Scores reach the thousands as floats, so the tolerance is relative above 1.
        EXPECT_NEAR(score.t, c.t, 1e-3 * std::max(1.0f, c.t));
        EXPECT_NEAR(score.tMax, c.tMax, 1e-3 * std::max(1.0f, c.tMax));
    }
}

TEST(ProbabilityBinningTest, PercentPositiveOfAPartlyShiftedPopulation)
{
    InstallServiceDoubles();
    std::mt19937 rng(30);
    const auto control = cmphist::HistogramOf(cmphist::NormalCounts(rng, 100000, 60.0, 12.0));
    std::vector<SInt32> mixed = cmphist::NormalCounts(rng, 70000, 60.0, 12.0);
    // The added 30000 of 100000 events lie ten standard deviations up, so the overlap is
    // negligible and the right answer is 30 percent.
    cmphist::AddNormal(mixed, rng, 30000, 180.0, 12.0);
    const auto test = cmphist::HistogramOf(mixed);
    // The two calls take their histograms in opposite roles: the test is the object here, while
    // the next call takes the control first.
    EXPECT_NEAR(test->OvertonPositive(control.get()), 30.0, 2.0);
    EXPECT_NEAR(SEDPercentPositive(*control, *test), 30.0, 2.0);
}

TEST(ProbabilityBinningTest, SEDPercentPositiveWithoutPositives)
{
    InstallServiceDoubles();
    std::mt19937 rng(31);
    const auto control = cmphist::HistogramOf(cmphist::NormalCounts(rng, 50000, 150.0, 10.0));
    // A second draw from the same distribution, not a copy, hence a result near 0 rather than
    // exactly 0.
    const auto identical = cmphist::HistogramOf(cmphist::NormalCounts(rng, 50000, 150.0, 10.0));
    const auto below = cmphist::HistogramOf(cmphist::NormalCounts(rng, 50000, 40.0, 10.0));
    const auto empty = cmphist::HistogramOf(std::vector<SInt32>(kPBBuckets, 0));
    EXPECT_NEAR(SEDPercentPositive(*control, *identical), 0.0, 2.0);
    // Nothing of the control lies at or below the largest gap: no number to
    // report, so none positive rather than not a number.
    EXPECT_EQ(SEDPercentPositive(*control, *below), 0.0f);
    // Two empty histograms must also give a plain 0.
    EXPECT_EQ(SEDPercentPositive(*empty, *empty), 0.0f);
}
