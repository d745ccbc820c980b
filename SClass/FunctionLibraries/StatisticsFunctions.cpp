#include "SClass/FunctionLibraries/StatisticsFunctions.h"

#include "SClass/Utilities/UFailedCheck.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double kStatPi = 3.14159265358979323846;

// Ascending with NaN last, a strict order even for NaN.
template <class T>
bool StatLessNaNLast(T a, T b)
{
    if (std::isnan(a))
        return false;
    if (std::isnan(b))
        return true;
    return a < b;
}

// ln Γ(a): raise z above 10, then Stirling's series to the z^-17 term.
double StatLogGamma(double a)
{
    double z = a;
    double lnB = 0.0;
    while (z < 10.0) {
        lnB += std::log(z);
        z += 1.0;
    }
    const double z2 = z * z;
    double series = 1.0 / (12.0 * z);
    double zp = z;
    const double coef[8] = {-1.0 / 360.0,      1.0 / 1260.0, -1.0 / 1680.0,        1.0 / 1188.0,
                            -691.0 / 360360.0, 1.0 / 156.0,  -3617.0 / 122400.0, 43867.0 / 244188.0};
    for (double c : coef) {
        zp *= z2;
        series += c / zp;
    }
    const double lnGz = (z - 0.5) * std::log(z) - z + 0.9189385332046728 + series;
    return lnGz - lnB;
}

// Regularised lower incomplete gamma P(a, u) by its power series. The sum is
// rescaled when it grows large, so big arguments do not overflow.
double StatIncompleteGammaP(double a, double u, double lnGammaA)
{
    if (u <= 0.0)
        return 0.0;
    double term = 1.0 / a;
    double sum = term;
    double lnScale = 0.0;
    SInt32 j = 1;
    for (;; ++j) {
        if (j >= 10000)
            AssertionFailed("false", __FILE__, __LINE__);
        term *= u / (a + j);
        sum += term;
        if (sum > 1e280) {
            sum *= 1e-280;
            term *= 1e-280;
            lnScale += 280.0 * std::log(10.0);
        }
        if (j > u - a + 1e10 * u * term / sum)
            break;
    }
    if (j >= 9999)
        AssertionFailed("false", __FILE__, __LINE__);
    return std::exp(a * std::log(u) - u + std::log(sum) + lnScale - lnGammaA);
}

void StatCheckProbability(double p)
{
    if (!(p >= 0.0 && p <= 1.0))
        AssertionFailed("alpha >= 0 and alpha <= 1.0", __FILE__, __LINE__);
}

// The shared bisection of the p value functions: the upper-tail probability
// of stat under the distribution whose quantile function is q.
template <class Quantile>
double StatPValueBisection(double stat, double precision, bool refine, Quantile q)
{
    double p = 0.5;
    double step = 0.25;
    while (step > precision / 2.0) {
        if (q(p) > stat)
            p -= step;
        else
            p += step;
        step /= 2.0;
        if (p == 1.0 && refine && precision / 2.0 >= step && precision > 1e-200)
            precision /= 2.0;
    }
    return 1.0 - p;
}

double StatMeanOf(const double* v, SInt32 n)
{
    double sum = 0.0;
    for (SInt32 i = 0; i < n; ++i)
        sum += v[i];
    return sum / n;
}

double StatSampleSD(const double* v, SInt32 n, double mean)
{
    double ss = 0.0;
    for (SInt32 i = 0; i < n; ++i) {
        const double d = v[i] - mean;
        ss += d * d;
    }
    return std::sqrt(ss / (n - 1));
}

// Position (n + 1) p - 1 of sorted values, clamped, linear interpolation.
double StatInterpolatedQuantile(const double* sorted, SInt32 n, double fraction)
{
    double r = (n + 1) * fraction - 1.0;
    r = std::clamp(r, 0.0, static_cast<double>(n - 1));
    const SInt32 k = static_cast<SInt32>(std::floor(r));
    const double f = r - k;
    return (1.0 - f) * sorted[k] + f * sorted[std::min(k + 1, n - 1)];
}

} // namespace

bool LinearLeastSquares(const FloatPoint* points, SInt32 n, float& slope, float& intercept, float& r2)
{
    slope = 0.0f;
    intercept = 0.0f;
    r2 = 0.0f;
    if (n <= 1 || points == nullptr)
        return false;
    float sx = 0.0f, sy = 0.0f, sxx = 0.0f, sxy = 0.0f, syy = 0.0f;
    for (SInt32 i = 0; i < n; ++i) {
        const float x = points[i].x;
        const float y = points[i].y;
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
        syy += y * y;
    }
    const float fn = static_cast<float>(n);
    const float d = fn * sxx - sx * sx;
    if (d == 0.0f)
        return false;
    slope = (fn * sxy - sx * sy) / d;
    intercept = (sy - slope * sx) / fn;
    const float h = sy * sy / fn;
    r2 = (intercept * sy + slope * sxy - h) / (syy - h);
    return true;
}

bool LLSSlope(const float* values, SInt32 n, float& slope, float& mean)
{
    slope = 0.0f;
    mean = 0.0f;
    if (n <= 0 || values == nullptr)
        return false;
    if (n == 1) {
        mean = values[0];
        return false;
    }
    // The sums of x and x² in double: exact far beyond any 32-bit n.
    const double dn = n;
    const float sx = static_cast<float>(dn * (dn + 1.0) / 2.0);
    const float sxx = static_cast<float>(dn * (dn + 1.0) * (2.0 * dn + 1.0) / 6.0);
    float sy = 0.0f, sxy = 0.0f;
    for (SInt32 i = 0; i < n; ++i) {
        sy += values[i];
        sxy += static_cast<float>(i + 1) * values[i];
    }
    const float fn = static_cast<float>(n);
    const float d = fn * sxx - sx * sx;
    mean = sy / fn;
    if (d == 0.0f)
        return false;
    slope = (fn * sxy - sy * sx) / d;
    return true;
}

void DistributionStatistics(double* values, SInt32 n, double& mean, double& sd, double& median,
                            double& min, double& max, double& lower, double& upper)
{
    mean = sd = median = min = max = lower = upper = 0.0;
    if (n <= 0 || values == nullptr)
        return;
    if (n == 1) {
        mean = median = min = max = lower = upper = values[0];
        return;
    }
    std::sort(values, values + n, StatLessNaNLast<double>);
    mean = StatMeanOf(values, n);
    sd = StatSampleSD(values, n, mean);
    median = (n % 2) ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
    min = values[0];
    max = values[n - 1];
    // Quartiles by the same rule as StatisticsArray::Percentile; for n <= 2
    // they come out as the minimum and the maximum.
    lower = StatInterpolatedQuantile(values, n, 0.25);
    upper = StatInterpolatedQuantile(values, n, 0.75);
}

SInt32 DistributionStatistics(const double* values, SInt32 n, double& mean, double& sd)
{
    mean = 0.0;
    sd = 0.0;
    if (n <= 0 || values == nullptr)
        return 0;
    if (n == 1) {
        mean = values[0];
        return 0;
    }
    mean = StatMeanOf(values, n);
    sd = StatSampleSD(values, n, mean);
    return n - 1;
}

double NormalPointPercentFunction(double p)
{
    StatCheckProbability(p);
    if (p == 0.5)
        return 0.0;
    const double q = std::min(p, 1.0 - p);
    if (q == 0.0)
        return p < 0.5 ? -HUGE_VAL : HUGE_VAL;
    const double y = std::sqrt(-2.0 * std::log(q));
    const double num = ((((-0.0000453642210148 * y - 0.0204231210245) * y - 0.342242088547) * y - 1.0) * y) -
                       0.322232431088;
    const double den = (((0.0038560700634 * y + 0.10353775285) * y + 0.531103462366) * y + 0.588581570495) * y +
                       0.099348462606;
    const double z = y + num / den;
    return p > 0.5 ? z : -z;
}

double TPointPercentFunction(double p, SInt32 df)
{
    if (df == 1)
        return -std::cos(kStatPi * p) / std::sin(kStatPi * p);
    if (df == 2)
        return (2.0 * p - 1.0) * 0.7071067811865476 / std::sqrt(p * (1.0 - p));

    const double x = NormalPointPercentFunction(p);
    if (std::isinf(x))
        return x;
    const double d = df;
    const double x2 = x * x;
    const double x3 = x2 * x;
    const double x5 = x3 * x2;
    const double x7 = x5 * x2;
    const double x9 = x7 * x2;
    double t = x + (x3 + x) * 0.25 / d + (5.0 * x5 + 16.0 * x3 + 3.0 * x) * 0.01041666666667 / (d * d) +
               (3.0 * x7 + 19.0 * x5 + 17.0 * x3 - 15.0 * x) * 0.00260416666667 / (d * d * d) +
               (79.0 * x9 + 776.0 * x7 + 1482.0 * x5 - 1920.0 * x3 - 945.0 * x) * 1.085069444e-05 /
                   (d * d * d * d);
    if (df >= 7 || df < 3)
        return t;

    // Newton's method on the closed-form distribution function in θ.
    const double a = p - 0.5;
    const double rootDf = std::sqrt(d);
    double theta = std::atan(t / rootDf);
    for (int step = 0; step < 5; ++step) {
        const double s = std::sin(theta);
        const double c = std::cos(theta);
        const double c2 = c * c;
        double f = 0.0, fp = 1.0;
        switch (df) {
            case 3:
                f = theta + s * c - a * kStatPi;
                fp = 2.0 * c2;
                break;
            case 4:
                f = s * (1.0 + c2 / 2.0) - 2.0 * a;
                fp = 1.5 * c2 * c;
                break;
            case 5:
                f = theta + s * c * (1.0 + (2.0 / 3.0) * c2) - a * kStatPi;
                fp = (8.0 / 3.0) * c2 * c2;
                break;
            default:
                f = s * (1.0 + c2 / 2.0 + 0.375 * c2 * c2) - 2.0 * a;
                fp = 1.875 * c2 * c2 * c;
                break;
        }
        theta -= f / fp;
    }
    return rootDf * std::tan(theta);
}

double ChiSquarePointPercentFunction(double p, SInt32 df)
{
    StatCheckProbability(p);
    if (p == 1.0)
        return HUGE_VAL;
    const double a = df / 2.0;
    const double lnGammaA = StatLogGamma(a);

    // Bracket the root of P(a, u) = p on a grid of step g = (a p Γ(a))^(1/a).
    double lower = 0.0;
    double upper = 0.0;
    if (p > 0.0) {
        const double g = std::exp((std::log(a) + std::log(p) + lnGammaA) / a);
        bool found = false;
        for (SInt32 i = 0; i <= 30000; ++i) {
            const double u = i * g;
            if (p > StatIncompleteGammaP(a, u, lnGammaA)) {
                lower = u;
            } else {
                upper = u;
                found = true;
                break;
            }
        }
        if (!found)
            upper = lower;
    }

    double m = (lower + upper) / 2.0;
    for (int k = 0; k < 100; ++k) {
        m = (lower + upper) / 2.0;
        const double pm = StatIncompleteGammaP(a, m, lnGammaA);
        if (pm == p)
            break;
        if (pm < p)
            lower = m;
        else
            upper = m;
        if ((upper - lower) / 2.0 <= 1e-10)
            break;
    }
    return 2.0 * m;
}

double StudentsPValue(SInt32 df, double t, double precision, bool refine)
{
    return StatPValueBisection(t, precision, refine, [df](double p) { return TPointPercentFunction(p, df); });
}

double ChiSquarePValue(SInt32 df, double x, double precision, bool refine)
{
    return StatPValueBisection(x, precision, refine,
                           [df](double p) { return ChiSquarePointPercentFunction(p, df); });
}

double StudentsTTest(const TSArray<double>& a, const TSArray<double>& b, bool twoSided, bool welch,
                     double precision, bool refine)
{
    const SInt32 n1 = a.GetCount();
    const SInt32 n2 = b.GetCount();
    if (n1 == 0 || n2 == 0 || (n1 == 1 && n2 == 1))
        return 1.0;
    double m1, s1, m2, s2;
    DistributionStatistics(a.GetData(), n1, m1, s1);
    DistributionStatistics(b.GetData(), n2, m2, s2);
    const double v1 = s1 * s1 / n1;
    const double v2 = s2 * s2 / n2;

    double d = 0.0;
    SInt32 h = 0;
    if (welch) {
        // A group of one value has no variance of its own to add.
        const double denom = (n1 > 1 ? v1 * v1 / (n1 - 1) : 0.0) + (n2 > 1 ? v2 * v2 / (n2 - 1) : 0.0);
        if (denom > 0.0) {
            d = (v1 + v2) * (v1 + v2) / denom;
            h = static_cast<SInt32>(std::min(d, 2147483647.0));
            if (h == 0)
                return 0.0;
        }
    } else {
        h = n1 + n2 - 2;
    }

    if (v1 == 0.0 && v2 == 0.0)
        return m1 != m2 ? 0.0 : 1.0;

    const double t = std::fabs(m1 - m2) / std::sqrt(v1 + v2);
    if (t == 0.0)
        return 1.0;
    double p = StudentsPValue(h, t, precision, refine);
    if (welch) {
        const double hUp = std::floor(d + 0.999);
        if (hUp > h) {
            const double pUp = StudentsPValue(static_cast<SInt32>(std::min(hUp, 2147483647.0)), t, precision, refine);
            p = p + (d - h) * (pUp - p);
        }
    }
    if (twoSided)
        p = std::min(2.0 * p, 1.0);
    return p;
}

double WilcoxonRankTest(const TSArray<double>& a, const TSArray<double>& b, bool twoSided, double precision,
                        bool refine)
{
    const SInt32 n1 = a.GetCount();
    const SInt32 n2 = b.GetCount();
    if (n1 == 0 || n2 == 0 || (n1 == 1 && n2 == 1))
        return 1.0;

    struct Entry {
        double value;
        bool first;
    };
    std::vector<Entry> pooled;
    pooled.reserve(static_cast<size_t>(n1) + n2);
    for (SInt32 i = 0; i < n1; ++i)
        pooled.push_back({a[i], true});
    for (SInt32 i = 0; i < n2; ++i)
        pooled.push_back({b[i], false});
    std::sort(pooled.begin(), pooled.end(),
              [](const Entry& x, const Entry& y) { return StatLessNaNLast(x.value, y.value); });

    // Ranks 1..N; a run of equal values shares the mean of its ranks.
    double r1 = 0.0, r2 = 0.0;
    const size_t total = pooled.size();
    for (size_t i = 0; i < total;) {
        size_t j = i + 1;
        while (j < total && pooled[j].value == pooled[i].value)
            ++j;
        const double rank = (static_cast<double>(i + 1) + static_cast<double>(j)) / 2.0;
        for (size_t k = i; k < j; ++k)
            (pooled[k].first ? r1 : r2) += rank;
        i = j;
    }

    const double nn = static_cast<double>(total);
    const double h = 12.0 / (nn * (nn + 1.0)) * (r1 * r1 / n1 + r2 * r2 / n2) - 3.0 * (nn + 1.0);
    // The chi-square upper tail is already the two-sided probability.
    const double p = ChiSquarePValue(1, h, precision, refine);
    return twoSided ? p : p / 2.0;
}

bool DistributedLinearLog(TSArray<float>& values, float& minGap, float& minRatio)
{
    minGap = 0.0f;
    minRatio = 1.0f;
    const SInt32 n = values.GetCount();
    if (n < 2)
        return true;
    float* v = values.GetData();
    std::sort(v, v + n, StatLessNaNLast<float>);

    std::vector<float> gaps(static_cast<size_t>(n - 1));
    std::vector<float> ratios(static_cast<size_t>(n - 1));
    for (SInt32 i = 0; i + 1 < n; ++i) {
        gaps[i] = v[i + 1] - v[i];
        ratios[i] = v[i] == 0.0f ? 1.0f : v[i + 1] / v[i];
    }
    std::sort(gaps.begin(), gaps.end(), StatLessNaNLast<float>);
    std::sort(ratios.begin(), ratios.end(), StatLessNaNLast<float>);
    for (float g : gaps)
        if (g != 0.0f) {
            minGap = g;
            break;
        }
    for (float r : ratios)
        if (r != 1.0f) {
            minRatio = r;
            break;
        }

    if (!(v[0] > 0.0f))
        return true;
    std::vector<FloatPoint> lin(static_cast<size_t>(n));
    std::vector<FloatPoint> lg(static_cast<size_t>(n));
    for (SInt32 i = 0; i < n; ++i) {
        lin[i] = {static_cast<float>(i), v[i]};
        lg[i] = {static_cast<float>(i), static_cast<float>(std::log10(v[i]))};
    }
    float slope, intercept, r2Lin, r2Log;
    const bool okLin = LinearLeastSquares(lin.data(), n, slope, intercept, r2Lin);
    const bool okLog = LinearLeastSquares(lg.data(), n, slope, intercept, r2Log);
    if (okLin && okLog)
        return r2Lin >= r2Log;
    return true;
}

void ShellSort(float* values, SInt32 n)
{
    if (values == nullptr || n < 2)
        return;
    SInt32 h = 1;
    if (n / 9 > 1)
        while (h < n / 9)
            h = 3 * h + 1;
    for (; h > 0; h /= 3) {
        for (SInt32 i = h; i < n; ++i) {
            const float v = values[i];
            SInt32 j = i;
            while (j >= h && values[j - h] >= v) {
                values[j] = values[j - h];
                j -= h;
            }
            values[j] = v;
        }
    }
}

// ---------------------------------------------------------------------------

StatisticsArray::StatisticsArray()
    : TSortableSArray<double>(0), fResultValid(false), fSorted(false), fMeanCached(false), fMean(0.0)
{
}

StatisticsArray::StatisticsArray(SInt32 capacity)
    : TSortableSArray<double>(capacity), fResultValid(false), fSorted(false), fMeanCached(false), fMean(0.0)
{
}

void StatisticsArray::AddValue(double x)
{
    (*this)[NextNewElement] = x;
    fResultValid = false;
    fSorted = false;
    fMeanCached = false;
}

SInt32 StatisticsArray::Count()
{
    fResultValid = true;
    return GetCount();
}

double StatisticsArray::Mean()
{
    const SInt32 n = GetCount();
    if (n == 0) {
        fResultValid = false;
        return 0.0;
    }
    if (!fMeanCached) {
        fMean = StatMeanOf(GetData(), n);
        fMeanCached = true;
    }
    fResultValid = true;
    return fMean;
}

double StatisticsArray::StdDev()
{
    const SInt32 n = GetCount();
    if (n < 2) {
        fResultValid = false;
        return 0.0;
    }
    const double mean = Mean();
    fResultValid = true;
    return StatSampleSD(GetData(), n, mean);
}

double StatisticsArray::Min()
{
    if (GetCount() == 0) {
        fResultValid = false;
        return 0.0;
    }
    Sort();
    fResultValid = true;
    return GetData()[0];
}

double StatisticsArray::Max()
{
    const SInt32 n = GetCount();
    if (n == 0) {
        fResultValid = false;
        return 0.0;
    }
    Sort();
    fResultValid = true;
    return GetData()[n - 1];
}

double StatisticsArray::Percentile(double p)
{
    const SInt32 n = GetCount();
    if (n == 0) {
        fResultValid = false;
        return 0.0;
    }
    fResultValid = true;
    if (n == 1)
        return GetData()[0];
    Sort();
    if (p == 0.0)
        return Min();
    if (p == 100.0)
        return Max();
    return StatInterpolatedQuantile(GetData(), n, p / 100.0);
}

double StatisticsArray::TTest(const StatisticsArray& other)
{
    fResultValid = true;
    return StudentsTTest(*this, other, true, true, 0.00001, false);
}

double StatisticsArray::Wilcoxon(const StatisticsArray& other)
{
    fResultValid = true;
    return WilcoxonRankTest(*this, other, true, 0.00001, false);
}

void StatisticsArray::Sort()
{
    if (fSorted)
        return;
    const SInt32 n = GetCount();
    if (n > 1)
        QuickSort(0, n - 1, true);
    fSorted = true;
}
