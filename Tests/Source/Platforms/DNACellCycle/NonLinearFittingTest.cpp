/*
 * Checks a damped least-squares fitter, MRQMin, and the routines tested beside it: LU
 * decomposition with back substitution, the spreading of a covariance block and a complementary
 * error function. Small model functions supply values and derivatives; NLFSample turns them into
 * exact data, and NLFRunFit drives a fit from start to closing call. A fit starts with a negative
 * lambda, goes on with the lambda the last call returned and closes with lambda 0. State, alpha,
 * covar, chi-square and the coefficient list must stay the same objects across those calls.
 * Expected results come from known coefficients, closed formulas or the standard library.
 */
#include "Source/Analysis/Platforms/DNACellCycle/NonLinearFitting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace {

// Sum of Gaussians: a = {height, centre, width} per peak, y = h exp(-((x-c)/w)^2).
bool NLFGaussians(float x, float* a, float& y, float* dyda, SInt32 na)
{
    y = 0.0f;
    // Takes whole triples only; one or two coefficients left over at the end are ignored. The
    // width divides, so it must not be 0. For {500, 200, 12} at x = 212, arg is 1, ex is 0.368, y
    // is 183.9 and both the centre and the width derivative are 30.66.
    for (SInt32 i = 0; i + 2 < na; i += 3) {
        const float arg = (x - a[i + 1]) / a[i + 2];
        const float ex = std::exp(-arg * arg);
        const float fac = a[i] * ex * 2.0f * arg;
        y += a[i] * ex;
        dyda[i] = ex;
        dyda[i + 1] = fac / a[i + 2];
        dyda[i + 2] = fac * arg / a[i + 2];
    }
    return true;
}

bool NLFLine(float x, float* a, float& y, float* dyda, SInt32)
{
    y = a[0] + a[1] * x;
    dyda[0] = 1.0f;
    dyda[1] = x;
    return true;
}

// A line with a third coefficient the data do not depend on.
bool NLFLineWithDeadCoefficient(float x, float* a, float& y, float* dyda, SInt32)
{
    // Passes 2 for the count because the line fills the first two derivatives; the third is set
    // here. Being 0 at every point, it leaves nothing to solve for when that coefficient is
    // fitted, yet does no harm when it is held.
    NLFLine(x, a, y, dyda, 2);
    dyda[2] = 0.0f;
    return true;
}

bool NLFFailsRightOfZero(float x, float* a, float& y, float* dyda, SInt32 na)
{
    // The value and derivatives are filled in even where the model then reports failure, so the
    // return value alone tells the caller. On points from -4 to 3, the first refusal comes at x =
    // 1, after five good points.
    NLFLine(x, a, y, dyda, na);
    return x <= 0.0f;
}

// The three vectors run in parallel and must have equal lengths; Count() looks at x alone.
struct NLFData {
    std::vector<float> x, y, sig;
    SInt32 Count() const { return static_cast<SInt32>(x.size()); }
};

// Evaluates the model itself at the true coefficients, so a perfect fit has a chi-square of nearly
// 0. Every sigma is 1, which makes chi-square the plain sum of squared residuals. The coefficients
// come by value because the model takes a pointer to non-const.
NLFData NLFSample(MRQModelFunc f, std::vector<float> truth, SInt32 count, float x0, float dx)
{
    NLFData d;
    std::vector<float> dyda(truth.size());
    for (SInt32 i = 0; i < count; ++i) {
        const float x = x0 + dx * static_cast<float>(i);
        float y = 0.0f;
        f(x, truth.data(), y, dyda.data(), static_cast<SInt32>(truth.size()));
        d.x.push_back(x);
        d.y.push_back(y);
        d.sig.push_back(1.0f);
    }
    return d;
}

// Iterates as the models do: until lambda reaches 10,000 or the chi-square
// stops falling, then the closing call. Returns the last code.
unsigned char NLFRunFit(MRQFitState& state, NLFData& d, std::vector<float>& a, std::vector<SInt32>& lista,
                        SInt32 mfit, MRQModelFunc f, float& chisq)
{
    const SInt32 ma = static_cast<SInt32>(a.size());
    // Both matrices are ma by ma and are handed over with ma as their stride, even when fewer
    // coefficients are fitted. They live through all the calls of the fit.
    std::vector<float> covar(static_cast<size_t>(ma * ma)), alpha(static_cast<size_t>(ma * ma));
    // A negative lambda marks the first call of a fit.
    float lambda = -1.0f;
    unsigned char code = MRQMin(state, d.x.data(), d.y.data(), d.sig.data(), d.Count(), a.data(), ma,
                                lista.data(), mfit, covar.data(), alpha.data(), ma, chisq, f, lambda);
    // A refused step multiplies lambda by 10, so a fit that no longer improves climbs from 0.001
    // to the limit in about seven calls. The cap of 200 ends the loop if lambda never gets there.
    for (int i = 0; i < 200 && code == kMRQOk && lambda < 1.0e4f; ++i)
        code = MRQMin(state, d.x.data(), d.y.data(), d.sig.data(), d.Count(), a.data(), ma, lista.data(), mfit,
                      covar.data(), alpha.data(), ma, chisq, f, lambda);
    // A failed fit returns its own code at once; the closing call is for fits that went well.
    if (code != kMRQOk)
        return code;
    lambda = 0.0f;
    return MRQMin(state, d.x.data(), d.y.data(), d.sig.data(), d.Count(), a.data(), ma, lista.data(), mfit,
                  covar.data(), alpha.data(), ma, chisq, f, lambda);
}

// Lists every coefficient in its natural order, counted from 0.
std::vector<SInt32> NLFIdentity(SInt32 ma)
{
    std::vector<SInt32> l(static_cast<size_t>(ma));
    for (SInt32 i = 0; i < ma; ++i) l[static_cast<size_t>(i)] = i;
    return l;
}

} // namespace

TEST(MRQMinTest, RecoversNoiseFreeGaussians)
{
    struct Case {
        const char* what;
        std::vector<float> truth, start;
    };
    const Case cases[] = {
        {"one peak", {500.0f, 200.0f, 12.0f}, {400.0f, 190.0f, 18.0f}},
        {"three peaks",
         {800.0f, 200.0f, 10.0f, 150.0f, 300.0f, 40.0f, 300.0f, 400.0f, 14.0f},
         {700.0f, 195.0f, 13.0f, 120.0f, 290.0f, 30.0f, 250.0f, 392.0f, 18.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The points lie at x = 0 to 511, which covers every peak and its flanks, so each
        // coefficient leaves its mark on the data.
        NLFData d = NLFSample(NLFGaussians, c.truth, 512, 0.0f, 1.0f);
        std::vector<float> a = c.start;
        std::vector<SInt32> lista = NLFIdentity(static_cast<SInt32>(a.size()));
        MRQFitState state;
        float chisq = -1.0f;
        ASSERT_EQ(NLFRunFit(state, d, a, lista, static_cast<SInt32>(a.size()), NLFGaussians, chisq), kMRQOk);
        // The tolerance is relative, a thousandth of the true value: 0.5 for a height of 500, but
        // 0.012 for a width of 12.
        for (size_t i = 0; i < a.size(); ++i)
            EXPECT_NEAR(a[i], c.truth[i], 1e-3 * std::fabs(c.truth[i])) << "coefficient " << i;
        EXPECT_LT(chisq, 1e-2f);
        EXPECT_EQ(lista, NLFIdentity(static_cast<SInt32>(a.size())));
    }
}

TEST(MRQMinTest, MatchesTheClosedFormWeightedLine)
{
    // The seed makes the run repeatable, but the standard leaves the algorithms of these
    // distributions to the library. That is why the expected line is worked out from the generated
    // data and not written down as constants.
    std::mt19937 rng(1234);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::uniform_real_distribution<double> spread(0.5, 3.0);
    NLFData d;
    for (int i = 0; i < 60; ++i) {
        const double x = -5.0 + 0.25 * i;
        const double sig = spread(rng);
        d.x.push_back(static_cast<float>(x));
        d.sig.push_back(static_cast<float>(sig));
        d.y.push_back(static_cast<float>(1.5 - 0.75 * x + sig * noise(rng)));
    }
    // The sums use the values as stored, already rounded to float, so the formula and the fit work
    // from the same points. det is not 0 because the x values differ.
    double s = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (int i = 0; i < d.Count(); ++i) {
        const double w = 1.0 / (double(d.sig[i]) * d.sig[i]);
        s += w; sx += w * d.x[i]; sy += w * d.y[i];
        sxx += w * d.x[i] * d.x[i]; sxy += w * d.x[i] * d.y[i];
    }
    const double det = s * sxx - sx * sx;
    const double intercept = (sxx * sy - sx * sxy) / det;
    const double slope = (s * sxy - sx * sy) / det;
    double chi = 0;
    for (int i = 0; i < d.Count(); ++i) {
        const double r = (d.y[i] - intercept - slope * d.x[i]) / d.sig[i];
        chi += r * r;
    }

    std::vector<float> a = {0.0f, 0.0f};
    std::vector<SInt32> lista = NLFIdentity(2);
    MRQFitState state;
    float chisq = 0.0f;
    ASSERT_EQ(NLFRunFit(state, d, a, lista, 2, NLFLine, chisq), kMRQOk);
    EXPECT_NEAR(a[0], intercept, 1e-4);
    EXPECT_NEAR(a[1], slope, 1e-4);
    EXPECT_NEAR(chisq, chi, 1e-4 * chi);

    // The intercept held at 1.5: the slope is the closed form through that point.
    double num = 0, den = 0;
    // With the intercept fixed at 1.5, setting the derivative of the weighted squares to 0 gives
    // the slope as the sum of w x (y - 1.5) over the sum of w x x.
    for (int i = 0; i < d.Count(); ++i) {
        const double w = 1.0 / (double(d.sig[i]) * d.sig[i]);
        num += w * d.x[i] * (d.y[i] - 1.5);
        den += w * d.x[i] * d.x[i];
    }
    a = {1.5f, 0.0f};
    // One coefficient is fitted, so only the first entry is read as given. 77 is no valid index
    // and must come back as 0, the coefficient left over.
    lista = {1, 77};   // the held entries are filled in by the first call
    ASSERT_EQ(NLFRunFit(state, d, a, lista, 1, NLFLine, chisq), kMRQOk);
    EXPECT_EQ(lista, (std::vector<SInt32>{1, 0}));
    // Compared exactly, since a held coefficient must not be touched at all.
    EXPECT_EQ(a[0], 1.5f);
    EXPECT_NEAR(a[1], num / den, 1e-4);
}

TEST(MRQMinTest, RefusesBadCallsWithTheirCodes)
{
    NLFData d = NLFSample(NLFLine, {2.0f, 3.0f}, 8, -4.0f, 1.0f);
    struct Case {
        const char* what;
        SInt32 ndata;
        std::vector<SInt32> lista;
        SInt32 mfit;
        MRQModelFunc f;
        SInt32 ma;
        unsigned char code;
        std::vector<SInt32> listaAfter;   // empty: as given
    };
    // One row per return code. The bad lists fail inside their first two entries, the ones named
    // for fitting: a repeated 1, and a 5 where the indices end at 2. In the last row the dead
    // coefficient is held, so the call succeeds and the 9 is replaced by 2.
    const Case cases[] = {
        {"fewer points than fitted coefficients", 1, {1, 0}, 2, NLFLine, 2, kMRQTooFewPoints, {}},
        {"a coefficient named twice", 8, {1, 1}, 2, NLFLine, 2, kMRQBadList, {}},
        {"a coefficient outside the list", 8, {0, 5, -1}, 2, NLFLine, 3, kMRQBadList, {}},
        {"the model cannot evaluate", 8, {0, 1}, 2, NLFFailsRightOfZero, 2, kMRQModelFailed, {}},
        {"a coefficient the data do not depend on", 8, {0, 1, 2}, 3, NLFLineWithDeadCoefficient, 3, kMRQSingular, {}},
        {"held coefficients appended in order", 8, {1, 0, 9}, 2, NLFLineWithDeadCoefficient, 3, kMRQOk, {1, 0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<float> a(static_cast<size_t>(c.ma), 1.0f);
        const std::vector<float> aBefore = a;
        // One guard entry past the list: completing it must never write there.
        std::vector<SInt32> lista = c.lista;
        lista.push_back(-12345);
        // Nine elements serve the largest case, 3 by 3. The odd fill value makes any write visible
        // afterwards.
        std::vector<float> covar(9, -7.0f), alpha(9, -7.0f);
        float chisq = -3.0f, lambda = -1.0f;
        MRQFitState state;
        EXPECT_EQ(MRQMin(state, d.x.data(), d.y.data(), d.sig.data(), c.ndata, a.data(), c.ma, lista.data(), c.mfit,
                         covar.data(), alpha.data(), c.ma, chisq, c.f, lambda),
                  c.code);
        EXPECT_EQ(lista.back(), -12345);
        lista.pop_back();
        // After a refused list its contents are left unspecified here; only the guard entry is
        // checked.
        if (c.code != kMRQBadList) {
            EXPECT_EQ(lista, c.listaAfter.empty() ? c.lista : c.listaAfter);
        }
        // These two refusals must come before any work is done, so coefficients, lambda,
        // chi-square and alpha all keep their starting values. The other failures happen later and
        // are not held to this.
        if (c.code == kMRQTooFewPoints || c.code == kMRQBadList) {
            EXPECT_EQ(a, aBefore);
            EXPECT_EQ(lambda, -1.0f);
            EXPECT_EQ(chisq, -3.0f);
            EXPECT_EQ(alpha, std::vector<float>(9, -7.0f));
        }
    }
}

TEST(MRQMinTest, AnEqualChiSquareIsARefusedStep)
{
    // Exact data and exact coefficients: chi-square is 0 before and after the step.
    NLFData d = NLFSample(NLFLine, {2.0f, 3.0f}, 8, -4.0f, 1.0f);
    std::vector<float> a = {2.0f, 3.0f}, covar(4), alpha(4);
    std::vector<SInt32> lista = NLFIdentity(2);
    MRQFitState state;
    float chisq = 0.0f, lambda = -1.0f;
    ASSERT_EQ(MRQMin(state, d.x.data(), d.y.data(), d.sig.data(), d.Count(), a.data(), 2, lista.data(), 2,
                     covar.data(), alpha.data(), 2, chisq, NLFLine, lambda),
              kMRQOk);
    // Lambda starts at 0.001 and a refused step multiplies it by 10. Had an equal chi-square been
    // accepted, lambda would be 0.0001.
    EXPECT_FLOAT_EQ(lambda, 0.01f);
    EXPECT_EQ(chisq, 0.0f);
    EXPECT_EQ(a, (std::vector<float>{2.0f, 3.0f}));
}

TEST(MRQMinTest, StepsMoveLambdaAndTheClosingCallKeepsTheLastAcceptedStep)
{
    NLFData d = NLFSample(NLFGaussians, {500.0f, 200.0f, 12.0f}, 400, 0.0f, 1.0f);
    std::vector<float> a = {300.0f, 185.0f, 20.0f}, covar(9), alpha(9);
    std::vector<SInt32> lista = NLFIdentity(3);
    MRQFitState state;
    float chisq = 0.0f, lambda = -1.0f;
    float previous = 0.0f;
    bool sawAccepted = false;
    for (int i = 0; i < 40; ++i) {
        const float before = lambda;
        const std::vector<float> aBefore = a;
        ASSERT_EQ(MRQMin(state, d.x.data(), d.y.data(), d.sig.data(), d.Count(), a.data(), 3, lista.data(), 3,
                         covar.data(), alpha.data(), 3, chisq, NLFGaussians, lambda),
                  kMRQOk);
        // The first call replaces the negative lambda by 0.001 and then applies its own step to
        // that, so 0.001 is the value to compare the first result with.
        const float base = before < 0.0f ? 0.001f : before;
        // The direction of lambda tells the outcome: a tenth for an accepted step, ten times as
        // much for a refused one. An accepted step must lower chi-square; a refused one must leave
        // coefficients and chi-square exactly as they were.
        if (lambda < base) {
            sawAccepted = true;
            // Before the second call, previous holds no chi-square to compare with.
            if (i > 0) {
                EXPECT_LT(chisq, previous);
            }
            EXPECT_FLOAT_EQ(lambda, base / 10.0f);
        } else {
            EXPECT_FLOAT_EQ(lambda, base * 10.0f);
            EXPECT_EQ(a, aBefore);
            if (i > 0) {
                EXPECT_EQ(chisq, previous);
            }
        }
        previous = chisq;
    }
    // Without this, a fitter that refused every step would pass the loop.
    EXPECT_TRUE(sawAccepted);
    const std::vector<float> aLast = a;
    const float chiLast = chisq;
    lambda = 0.0f;
    ASSERT_EQ(MRQMin(state, d.x.data(), d.y.data(), d.sig.data(), d.Count(), a.data(), 3, lista.data(), 3,
                     covar.data(), alpha.data(), 3, chisq, NLFGaussians, lambda),
              kMRQOk);
    EXPECT_EQ(a, aLast);
    EXPECT_EQ(chisq, chiLast);
}

TEST(MRQMinTest, InterleavedFitsDoNotDisturbEachOther)
{
    NLFData d1 = NLFSample(NLFGaussians, {500.0f, 200.0f, 12.0f}, 400, 0.0f, 1.0f);
    NLFData d2 = NLFSample(NLFGaussians, {90.0f, 120.0f, 30.0f}, 400, 0.0f, 1.0f);
    // The start values come by value, so each fit works on its own copy and returns it. NLFRunFit
    // also makes the closing call, which the interleaved fits below leave out; that makes no
    // difference here because it does not change the coefficients.
    auto alone = [](NLFData& d, std::vector<float> a) {
        MRQFitState state;
        std::vector<SInt32> lista = NLFIdentity(3);
        float chisq = 0.0f;
        NLFRunFit(state, d, a, lista, 3, NLFGaussians, chisq);
        return a;
    };
    const std::vector<float> want1 = alone(d1, {450.0f, 195.0f, 15.0f});
    const std::vector<float> want2 = alone(d2, {70.0f, 110.0f, 25.0f});

    std::vector<float> a1 = {450.0f, 195.0f, 15.0f}, a2 = {70.0f, 110.0f, 25.0f};
    std::vector<float> c1(9), al1(9), c2(9), al2(9);
    std::vector<SInt32> l1 = NLFIdentity(3), l2 = NLFIdentity(3);
    MRQFitState s1, s2;
    float chi1 = 0, chi2 = 0, lam1 = -1.0f, lam2 = -1.0f;
    // Each fit stops at its own lambda limit. It thereby takes the same steps as it did alone,
    // however long the other one goes on.
    for (int i = 0; i < 200 && (lam1 < 1.0e4f || lam2 < 1.0e4f); ++i) {
        if (lam1 < 1.0e4f) {
            ASSERT_EQ(MRQMin(s1, d1.x.data(), d1.y.data(), d1.sig.data(), d1.Count(), a1.data(), 3, l1.data(), 3,
                             c1.data(), al1.data(), 3, chi1, NLFGaussians, lam1), kMRQOk);
        }
        if (lam2 < 1.0e4f) {
            ASSERT_EQ(MRQMin(s2, d2.x.data(), d2.y.data(), d2.sig.data(), d2.Count(), a2.data(), 3, l2.data(), 3,
                             c2.data(), al2.data(), 3, chi2, NLFGaussians, lam2), kMRQOk);
        }
    }
    // Equality is exact because the same arithmetic runs in the same order. Anything kept outside
    // the MRQFitState objects and shared by both fits would show up as a difference.
    EXPECT_EQ(a1, want1);
    EXPECT_EQ(a2, want2);
}

TEST(LUDecompTest, SolvesPivotedSystemsAndRefusesAZeroRow)
{
    // Stride 5 for 4 x 4 systems: the fifth column must never be read or written.
    struct Case {
        const char* what;
        std::array<float, 16> m;
        std::array<float, 4> x;
        float parity;   // 0: do not check
    };
    // The parity is the sign of the row exchanges. Reversing four rows takes two swaps and gives
    // 1, a single swap gives -1.
    const Case cases[] = {
        {"zero in the first pivot", {0, 2, 1, 4, 1, 1, 0, 0, 3, 0, 2, 1, 0, 5, 1, 1}, {1, -2, 3, 0.5f}, 0},
        {"identity", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, {4, 3, 2, 1}, 1.0f},
        {"rows reversed", {0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 0}, {4, 3, 2, 1}, 1.0f},
        {"two rows swapped", {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, {4, 3, 2, 1}, -1.0f},
        {"badly scaled rows", {1e6f, 2e6f, 0, 1e6f, 1e-3f, 0, 2e-3f, 0, 0, 4, 1, 2, 7, 1, 1, 1}, {1, 2, 3, 4}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::array<float, 20> a;
        a.fill(99.0f);
        std::array<float, 4> b{};
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 4; ++j) {
                a[size_t(i * 5 + j)] = c.m[size_t(i * 4 + j)];
                // The right side is the matrix times the known solution. In the first case row 0
                // gives 0 - 4 + 3 + 2 = 1.
                b[size_t(i)] += c.m[size_t(i * 4 + j)] * c.x[size_t(j)];
            }
        }
        SInt16 indx[4];
        float d = 0.0f;
        ASSERT_EQ(LUDecomp(a.data(), 4, 5, indx, d), kMRQOk);
        if (c.parity != 0) {
            EXPECT_EQ(d, c.parity);
        }
        for (int i = 0; i < 4; ++i) EXPECT_EQ(a[size_t(i * 5 + 4)], 99.0f);
        // Works on the factors and the row order that LUDecomp left in a and indx, and replaces b
        // by the solution, so the decomposition must have succeeded first.
        LUBkSub(a.data(), 4, 5, indx, b.data());
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(b[size_t(i)], c.x[size_t(i)], 1e-4f * (1 + std::fabs(c.x[size_t(i)])));
    }

    // The middle row is all zeros, so it has no largest element to scale by and no solution
    // exists.
    float singular[9] = {1, 2, 3, 0, 0, 0, 4, 5, 6};
    SInt16 indx[3];
    float d = 0.0f;
    EXPECT_EQ(LUDecomp(singular, 3, 3, indx, d), kMRQSingular);
}

TEST(CovSrtTest, SpreadsTheFittedBlockOverTheCoefficientOrder)
{
    // Fitted coefficients 3 and 1 (in that order) of four; 0 and 2 held.
    float covar[16] = {10, 20, 0, 0, 20, 30, 0, 0, 5, 5, 5, 5, 5, 5, 5, 5};
    SInt32 lista[4] = {3, 1, 0, 2};
    CovSrt(covar, 4, 4, lista, 2);
    const float want[16] = {0, 0, 0, 0, 0, 30, 0, 20, 0, 0, 0, 0, 0, 20, 0, 10};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(covar[i], want[i]) << "element " << i / 4 << ", " << i % 4;
}

TEST(CERFCTest, AgreesWithTheLibraryAndIsSymmetric)
{
    double worst = 0.0;
    for (int i = -4000; i <= 4000; ++i) {
        const float x = static_cast<float>(i) / 1000.0f;
        const double want = std::erfc(static_cast<double>(x));
        // The error is relative because the function falls to about 1.5e-8 at x = 4, where an
        // absolute limit would hide any mistake.
        worst = std::max(worst, std::fabs(CERFC(x) - want) / want);
        // Zero is left out: there the symmetry would demand exactly 1, while the check at the end
        // allows about one float step.
        if (i > 0) {
            EXPECT_EQ(CERFC(-x), 2.0f - CERFC(x)) << x;
        }
    }
    EXPECT_LT(worst, 2e-6);
    EXPECT_NEAR(CERFC(0.0f), 1.0f, 1.2e-7f);
}
