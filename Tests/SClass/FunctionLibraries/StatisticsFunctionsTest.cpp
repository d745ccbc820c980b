// Reference values were computed independently with arbitrary-precision
// library routines (exact t, chi-square and normal distributions), not with
// the formulas under test.
#include "SClass/FunctionLibraries/StatisticsFunctions.h"

#include "Tests/SClass/ListsAndIterators/ArrayTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Assigning at NextNewElement appends, so the array keeps the order of the list.
TSArray<double> ArrayOf(std::initializer_list<double> values)
{
    TSArray<double> a;
    for (double v : values)
        a[SArray::NextNewElement] = v;
    return a;
}

const std::initializer_list<double> kGroupA = {5.1, 4.9, 6.2, 5.8, 6.0, 5.5, 5.3, 6.1};
// The values 4.9 and 5.1 occur in both groups, which gives the rank test ties across groups. The
// sizes differ, 8 against 10, until a test trims this group.
const std::initializer_list<double> kGroupB = {4.2, 4.8, 5.0, 4.5, 4.9, 4.3, 5.1, 4.0, 4.6, 4.4};

} // namespace

TEST(QuantileFunctionsTest, NormalMatchesTheExactQuantiles)
{
    struct Case {
        double p, expected;
    };
    for (Case c : {Case{0.975, 1.9599639845400536}, Case{0.025, -1.9599639845400538}, Case{0.9, 1.2815515655446008},
                   Case{0.999, 3.090232306167813}, Case{0.6, 0.2533471031357998}, Case{0.001, -3.090232306167813}})
        EXPECT_NEAR(NormalPointPercentFunction(c.p), c.expected, 1e-7) << c.p;
    // The middle and the two ends are exact results, not approximations: 0 at one half and the
    // infinities at 0 and 1, which are valid input.
    EXPECT_EQ(NormalPointPercentFunction(0.5), 0.0);
    EXPECT_EQ(NormalPointPercentFunction(1.0), HUGE_VAL);
    EXPECT_EQ(NormalPointPercentFunction(0.0), -HUGE_VAL);
    // NaN makes both comparisons of the condition false and is rejected with the numbers out of
    // range. A test for p < 0 or p > 1 would let it pass.
    for (double bad : {-0.1, 1.5, std::nan("")})
        EXPECT_EQ(FailedCheckText([&] { NormalPointPercentFunction(bad); }), "alpha >= 0 and alpha <= 1.0") << bad;
}

TEST(QuantileFunctionsTest, StudentTMatchesTheExactQuantiles)
{
    struct Case {
        double p;
        SInt32 df;
        double expected, tolerance;
    };
    // Closed forms for 1 and 2, Newton-refined for 3 to 6, the expansion
    // from 7 on (good to about 1e-4 there).
    const Case cases[] = {
        {0.975, 1, 12.7062047361747, 1e-9},  {0.975, 2, 4.30265272974946, 1e-9},
        {0.975, 3, 3.18244630528371, 1e-6},  {0.975, 4, 2.77644510519779, 1e-6},
        {0.975, 5, 2.57058183563631, 1e-6},  {0.975, 6, 2.44691185114497, 1e-6},
        {0.1, 5, -1.47588404882448, 1e-6},   {0.9, 8, 1.39681530974386, 1e-4},
        {0.975, 10, 2.22813885198627, 1e-4}, {0.975, 30, 2.04227245630124, 1e-5},
    };
    // The row with p 0.1 covers the lower half, where the quantile is negative: by symmetry it is
    // minus the quantile at 0.9.
    for (const Case& c : cases)
        EXPECT_NEAR(TPointPercentFunction(c.p, c.df), c.expected, c.tolerance) << c.p << " df " << c.df;
}

TEST(QuantileFunctionsTest, ChiSquareMatchesTheExactQuantiles)
{
    struct Case {
        double p;
        SInt32 df;
        double expected;
    };
    // Two rows can be checked by hand: with 1 degree of freedom the 0.95 quantile is the square of
    // the normal 1.95996, about 3.8415, and with 2 it is -2 ln 0.05, about 5.9915.
    for (Case c : {Case{0.95, 1, 3.84145882069412}, Case{0.5, 1, 0.454936423119573}, Case{0.95, 2, 5.99146454710798},
                   Case{0.99, 5, 15.086272469389}, Case{0.9, 10, 15.9871791721053}, Case{0.05, 3, 0.351846317749271}})
        EXPECT_NEAR(ChiSquarePointPercentFunction(c.p, c.df), c.expected, 1e-6) << c.p << " df " << c.df;
    // The distribution starts at 0, so p 0 has an exact answer.
    EXPECT_EQ(ChiSquarePointPercentFunction(0.0, 3), 0.0);
}

TEST(PValuesTest, UpperTailsByBisection)
{
    // From 7 degrees of freedom on the quantile is an expansion, which
    // bounds the accuracy of the p value.
    EXPECT_NEAR(StudentsPValue(10, 2.5, 1e-9, false), 0.0157234221183044, 1e-6);
    // The statistic is the 0.975 quantile for 4 degrees of freedom from the test above, so the
    // upper tail must be 1 - 0.975 = 0.025.
    EXPECT_NEAR(StudentsPValue(4, 2.77644510519779, 1e-9, false), 0.025, 1e-8);
    EXPECT_NEAR(ChiSquarePValue(1, 5.0, 1e-9, false), 0.0253473186774683, 1e-8);
    // The default precision of the table statistics.
    EXPECT_NEAR(ChiSquarePValue(1, 3.84145882069412, 0.00001, false), 0.05, 1e-5);
}

TEST(StudentsTTestTest, WelchAndPooledAgainstExactValues)
{
    // The first flag chooses the two-sided p value, the second separate variances instead of a
    // pooled one.
    const TSArray<double> a = ArrayOf(kGroupA);
    const TSArray<double> b = ArrayOf(kGroupB);
    // Welch: t 4.9948, 12.73 degrees of freedom, interpolated between 12 and 13.
    EXPECT_NEAR(StudentsTTest(a, b, true, true, 1e-10, false), 0.00026126268276, 3e-6);

    TSArray<double> b8 = ArrayOf(kGroupB);
    // Only the first eight values remain, so both groups have the same size and the pooled test
    // has 8 + 8 - 2 = 14 degrees of freedom.
    b8.TrimTo(8);
    EXPECT_NEAR(StudentsTTest(a, b8, true, false, 1e-10, false), 0.000479556635348, 1e-6);
    // One-sided is half of the two-sided value above: 0.00047956 / 2 = 0.00023978. The tolerance
    // is halved with it.
    EXPECT_NEAR(StudentsTTest(a, b8, false, false, 1e-10, false), 0.000239778317674, 5e-7);
}

TEST(StudentsTTestTest, NeutralAndDegenerateResults)
{
    const TSArray<double> empty;
    const TSArray<double> one = ArrayOf({3.0});
    // Too few values to estimate any spread give the neutral 1.0, not an error: here an empty
    // group, below two single values.
    EXPECT_EQ(StudentsTTest(empty, ArrayOf({1, 2}), true, true, 1e-5, false), 1.0);
    EXPECT_EQ(StudentsTTest(one, ArrayOf({4.0}), true, true, 1e-5, false), 1.0);
    // Equal means with spread: t is 0.
    EXPECT_EQ(StudentsTTest(ArrayOf({1, 2, 3}), ArrayOf({0, 2, 4}), true, true, 1e-5, false), 1.0);
    // Two constant groups.
    EXPECT_EQ(StudentsTTest(ArrayOf({2, 2, 2}), ArrayOf({5, 5}), true, true, 1e-5, false), 0.0);
    // Without spread t would be a division by zero, so the means decide: equal ones give 1,
    // different ones, as in the check above, give 0.
    EXPECT_EQ(StudentsTTest(ArrayOf({2, 2, 2}), ArrayOf({2, 2}), true, true, 1e-5, false), 1.0);
    // A single value against a group: the group's own degrees of freedom.
    const double p = StudentsTTest(one, ArrayOf({1, 2, 3, 4, 5}), true, true, 1e-9, false);
    // The single 3.0 is also the mean of 1 to 5, so t is 0 whichever variance is chosen, and both
    // calls must nearly agree.
    EXPECT_NEAR(p, StudentsTTest(ArrayOf({3.0}), ArrayOf({1, 2, 3, 4, 5}), true, false, 1e-9, false), 0.05);
    EXPECT_TRUE(p > 0.0 && p <= 1.0);
}

TEST(WilcoxonRankTestTest, TwoSidedIsTheChiSquareTailAndOneSidedHalfOfIt)
{
    struct Case {
        std::initializer_list<double> a, b;
        // Not compared with anything; it only labels a failing case.
        double h;   // statistic, for the record
        double p;   // exact upper tail of chi-square(1) at h
    };
    // Second row by hand: among the 11 values the first group has the ranks 1, 2, 4, 6, 8 with sum
    // 21, the second has 45. 12 / (11 * 12) * (21 * 21 / 5 + 45 * 45 / 6) - 3 * 12 = 38.7 - 36 =
    // 2.7.
    const Case cases[] = {
        {kGroupA, kGroupB, 10.807894736842101, 0.00101068168586},   // with ties across groups
        {{1, 2, 3, 4, 5}, {2.5, 3.5, 4.5, 5.5, 6.5, 7.5}, 2.7, 0.100348246462},
    };
    for (const Case& c : cases) {
        const TSArray<double> a = ArrayOf(c.a);
        const TSArray<double> b = ArrayOf(c.b);
        EXPECT_NEAR(WilcoxonRankTest(a, b, true, 1e-10, false), c.p, 1e-8) << c.h;
        EXPECT_NEAR(WilcoxonRankTest(a, b, false, 1e-10, false), c.p / 2, 1e-8) << c.h;
        // Swapping the groups must not change the two-sided value.
        EXPECT_NEAR(WilcoxonRankTest(b, a, true, 1e-10, false), c.p, 1e-8) << c.h;
    }
    // One value on each side, or an empty side, says nothing about a difference and gives 1.0.
    EXPECT_EQ(WilcoxonRankTest(ArrayOf({1}), ArrayOf({2}), true, 1e-5, false), 1.0);
    EXPECT_EQ(WilcoxonRankTest(TSArray<double>(), ArrayOf({2, 3}), true, 1e-5, false), 1.0);
    // Identical groups: no evidence at all.
    EXPECT_GT(WilcoxonRankTest(ArrayOf({1, 2, 3}), ArrayOf({1, 2, 3}), true, 1e-5, false), 0.99);
}

TEST(DistributionStatisticsTest, SortsAndDescribes)
{
    std::vector<double> v = {7.0, 1.0, 3.0, 9.0, 4.0, 4.0, 12.0, 2.0, 8.0, 5.5, 6.0};
    double mean, sd, median, mn, mx, lower, upper;
    // The data is sorted in place, so the caller's order is lost; the median and quartiles are
    // then read by position.
    DistributionStatistics(v.data(), static_cast<SInt32>(v.size()), mean, sd, median, mn, mx, lower, upper);
    EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
    EXPECT_NEAR(mean, 5.590909090909091, 1e-12);
    // The squared deviations sum to about 106.41; divided by 11 - 1 = 10 the root is 3.262, so
    // this is the sample deviation.
    EXPECT_NEAR(sd, 3.262040632933485, 1e-12);
    // Sorted, the values are 1, 2, 3, 4, 4, 5.5, 6, 7, 8, 9, 12. The median is the 6th, the
    // quartiles below are the 3rd and the 9th.
    EXPECT_EQ(median, 5.5);
    EXPECT_EQ(mn, 1.0);
    EXPECT_EQ(mx, 12.0);
    EXPECT_DOUBLE_EQ(lower, 3.0);
    EXPECT_DOUBLE_EQ(upper, 8.0);

    std::vector<double> three = {3, 1, 2};
    DistributionStatistics(three.data(), 3, mean, sd, median, mn, mx, lower, upper);
    EXPECT_EQ(three, (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(median, 2.0);

    std::vector<double> two = {4, 2};
    DistributionStatistics(two.data(), 2, mean, sd, median, mn, mx, lower, upper);
    // With an even count the median is the mean of the middle pair. The quartiles of two values
    // fall on the values themselves.
    EXPECT_EQ(median, 3.0);
    EXPECT_EQ(lower, 2.0);
    EXPECT_EQ(upper, 4.0);

    std::vector<double> single = {6};
    DistributionStatistics(single.data(), 1, mean, sd, median, mn, mx, lower, upper);
    // One value would mean dividing by n - 1 = 0; the deviation is defined as 0 instead.
    EXPECT_EQ(sd, 0.0);
    EXPECT_EQ(mean, 6.0);
    EXPECT_EQ(upper, 6.0);

    const double unsorted[] = {3, 1, 2};
    // This form takes const data and leaves it unsorted. For three values it returns 2, one less
    // than the count, and the deviation is the root of 2 / 2.
    EXPECT_EQ(DistributionStatistics(unsorted, 3, mean, sd), 2);
    EXPECT_EQ(mean, 2.0);
    EXPECT_EQ(sd, 1.0);
    EXPECT_EQ(unsorted[0], 3.0);
}

TEST(LeastSquaresTest, LinesInSinglePrecision)
{
    const FloatPoint pts[] = {{1, 2.0f}, {2, 4.1f}, {3, 5.9f}, {4, 8.2f}, {5, 9.9f}};
    float slope, intercept, r2;
    EXPECT_TRUE(LinearLeastSquares(pts, 5, slope, intercept, r2));
    // By hand: the means are 3 and 6.02, the cross products sum to 19.9 and the squared x
    // deviations to 10. The slope is 1.99 and the intercept 6.02 - 3 * 1.99 = 0.05.
    EXPECT_NEAR(slope, 1.99f, 1e-5f);
    EXPECT_NEAR(intercept, 0.05f, 1e-4f);
    EXPECT_NEAR(r2, 0.998310981143491f, 1e-4f);

    // A single point fixes no line: the call returns false, and the slope is still set, to 0.
    EXPECT_FALSE(LinearLeastSquares(pts, 1, slope, intercept, r2));
    EXPECT_EQ(slope, 0.0f);
    // Both points have x 2, so the spread of x that the slope is divided by is 0.
    const FloatPoint vertical[] = {{2, 1}, {2, 5}};
    EXPECT_FALSE(LinearLeastSquares(vertical, 2, slope, intercept, r2));

    // The squares of 1 to 2000 sum to about 2.67e9, more than the 24 bits a float holds exactly,
    // so a long ramp shows whether rounding builds up in the sums.
    std::vector<float> ramp(2000);
    for (int i = 0; i < 2000; ++i)
        ramp[i] = static_cast<float>(i + 1);
    float mean;
    EXPECT_TRUE(LLSSlope(ramp.data(), 2000, slope, mean));
    EXPECT_NEAR(slope, 1.0f, 1e-3f);
    EXPECT_EQ(mean, 1000.5f);

    const float one = 7.5f;
    // One value has no slope, but its mean is still meaningful and is delivered despite the false
    // result.
    EXPECT_FALSE(LLSSlope(&one, 1, slope, mean));
    EXPECT_EQ(slope, 0.0f);
    EXPECT_EQ(mean, 7.5f);
}

TEST(StatisticsArrayTest, CachedStatisticsAndValidity)
{
    StatisticsArray s;
    EXPECT_EQ(s.Mean(), 0.0);
    // The flag describes the latest query. Mean and Max of an empty array return 0 but mark it
    // invalid, while a Count of 0 is a true answer and makes the flag valid again.
    EXPECT_FALSE(s.IsResultValid());
    EXPECT_EQ(s.Max(), 0.0);
    EXPECT_FALSE(s.IsResultValid());
    EXPECT_EQ(s.Count(), 0);
    EXPECT_TRUE(s.IsResultValid());

    for (double v : {4.0, 1.0, 3.0, 2.0})
        s.AddValue(v);
    EXPECT_EQ(s.Mean(), 2.5);
    EXPECT_NEAR(s.StdDev(), 1.2909944487358056, 1e-12);
    EXPECT_EQ(s.Percentile(50), 2.5);
    // The position is the fraction times n + 1, counted from 1: 0.25 * 5 = 1.25 lies a quarter of
    // the way from the 1st value, 1, to the 2nd, 2.
    EXPECT_EQ(s.Percentile(25), 1.25);
    EXPECT_EQ(s.Percentile(0), 1.0);
    EXPECT_EQ(s.Percentile(100), 4.0);
    EXPECT_EQ(s.Percentile(99), 4.0);   // clamped position
    EXPECT_TRUE(s.IsResultValid());
    // Adding a value after results were read must discard the stored ones: the new mean is (4 + 1
    // + 3 + 2 + 10) / 5 = 4.
    s.AddValue(10);
    EXPECT_EQ(s.Max(), 10.0);
    EXPECT_EQ(s.Mean(), 4.0);

    StatisticsArray one;
    one.AddValue(5);
    EXPECT_EQ(one.StdDev(), 0.0);
    EXPECT_FALSE(one.IsResultValid());
    EXPECT_EQ(one.Percentile(30), 5.0);

    StatisticsArray a, b;
    for (double v : kGroupA)
        a.AddValue(v);
    for (double v : kGroupB)
        b.AddValue(v);
    // The references are those of the direct tests above. These methods take no precision
    // argument, so the tolerance is wider.
    EXPECT_NEAR(a.TTest(b), 0.00026126268276, 2e-5);
    EXPECT_NEAR(a.Wilcoxon(b), 0.00101068168586, 2e-5);
}

TEST(DistributedLinearLogTest, ChoosesTheBetterScaleAndReportsSteps)
{
    struct Case {
        std::initializer_list<float> values;
        bool linear;
        // Smallest difference and smallest ratio between neighbours once the values are sorted.
        float minGap, minRatio;
    };
    // 1, 10, 100, 1000 have equal ratios of 10 and a smallest step of 9, so the log scale wins. 1
    // to 4 have equal steps of 1, and their smallest ratio is 4 / 3. With a 0 only the pair 5 and
    // 10 yields a ratio, 2. A single value reports 0 and 1.
    const Case cases[] = {
        {{1000, 1, 100, 10}, false, 9, 10},
        {{4, 2, 3, 1}, true, 1, 4.0f / 3.0f},
        {{0, 5, 10}, true, 5, 2},   // a value of 0: linear
        {{7}, true, 0, 1},
    };
    for (const Case& c : cases) {
        TSArray<float> v;
        for (float x : c.values)
            v[SArray::NextNewElement] = x;
        // Starting at -1, which no case expects, shows that both results are written each time.
        float gap = -1, ratio = -1;
        EXPECT_EQ(DistributedLinearLog(v, gap, ratio), c.linear) << *c.values.begin();
        EXPECT_FLOAT_EQ(gap, c.minGap) << *c.values.begin();
        EXPECT_FLOAT_EQ(ratio, c.minRatio) << *c.values.begin();
        // The caller's array is left sorted.
        EXPECT_TRUE(std::is_sorted(v.GetData(), v.GetData() + v.GetCount()));
    }
}

TEST(ShellSortTest, SortsEveryValueAndNothingBeyond)
{
    for (SInt32 n : {0, 1, 2, 9, 19, 100, 1000}) {
        // One element more than is sorted, as room for the sentinel; this also gives n = 0 a valid
        // pointer.
        std::vector<float> v(static_cast<size_t>(n) + 1);
        // The remainders repeat after 997 steps, so the run of 1000 contains equal values. They
        // span -400 to 596, which puts the 5000 set below at the very end.
        for (SInt32 i = 0; i < n; ++i)
            v[i] = static_cast<float>((i * 7919 + 13) % 997) - 400.0f;
        if (n > 0)
            v[0] = 5000.0f;   // the first value must move too
        // Smaller than every other value, so a sort that reached one element too far would pull it
        // to the front.
        v[n] = -1e30f;        // sentinel past the end
        std::vector<float> expected(v.begin(), v.begin() + n);
        std::sort(expected.begin(), expected.end());
        ShellSort(v.data(), n);
        EXPECT_EQ(std::vector<float>(v.begin(), v.begin() + n), expected) << n;
        EXPECT_EQ(v[n], -1e30f) << n;
    }
}
