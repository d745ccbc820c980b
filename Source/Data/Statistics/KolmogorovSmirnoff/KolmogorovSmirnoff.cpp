/*
 * Scores how far two one-parameter distributions lie apart, in three separate ways. Calculate
 * finds the largest gap between two cumulative histograms, weights it by both event counts into
 * lambda and has CalcQsubKS look up the band. For the chi-squared, the histogram overload cuts
 * bins on the reference and passes their fractions to the vector overload, whose sum ChiSquaredT
 * can turn into a score. SEDPercentPositive takes raw counts and makes its own cumulative curves.
 * No state is kept between calls.
 */
#include "Source/Data/Statistics/KolmogorovSmirnoff/KolmogorovSmirnoff.h"

#include "SClass/Strings/SString.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/GraphingAlgsAndObjs/GHistogram.h"
#include "Source/Data/GraphingAlgsAndObjs/GVector.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr const char* kKSSource = "Source/Data/Statistics/KolmogorovSmirnoff";

// The first largest entry of a vector (earlier entries win ties).
SInt32 KSFirstPeakIndex(const GVector& v)
{
    // Needs at least one item, since item 0 is read unconditionally; SEDPercentPositive returns
    // early on zero buckets for that. A NaN never wins the comparison, but one in item 0 stays as
    // best and gives index 0.
    SInt32 index = 0;
    float best = v.GetItem(0);
    for (SInt32 i = 1; i < v.GetNItems(); ++i) {
        if (v.GetItem(i) > best) {
            best = v.GetItem(i);
            index = i;
        }
    }
    return index;
}

}   // namespace

// Ascending, and paired by index with the falling pVal: CalcQsubKS stops at the first entry above
// lambda, so the two tables must change together. For example, 2 exp(-2 * 1.3581^2) is about 0.05,
// which is pVal[2].
const float KolmogorovSmirnoff::D[kNCriticalValues] = {1.0727f, 1.2238f, 1.3581f, 1.5174f,
                                                       1.6276f, 1.7317f, 1.8585f, 1.9526f};
const float KolmogorovSmirnoff::pVal[kNCriticalValues] = {0.2f, 0.1f, 0.05f, 0.02f, 0.01f, 0.005f, 0.002f, 0.001f};

void KolmogorovSmirnoff::Calculate(GHistogram* inControl, GHistogram* inTest, SInt32& outChannel,
                                   float& outMaxDifference, float& outLambda, float& outProbability, SString& outText)
{
    if (inControl == nullptr || inTest == nullptr)
        AssertionFailed("inControl && inTest", kKSSource, 10);
    const SInt32 bucketCount = inControl->GetNBuckets();
    if (!(bucketCount == inTest->GetNBuckets()))
        AssertionFailed("bucketCount == inTest->GetNBuckets()", kKSSource, 11);

    const SInt32 controlTotal = inControl->GetTotal();
    const SInt32 testTotal = inTest->GetTotal();
    const float controlScale = 1.0f / static_cast<float>(controlTotal);
    const float testScale = 1.0f / static_cast<float>(testTotal);

    float maxDifference = 0.0f;
    SInt32 channel = 0;
    // An empty side has no fractions: its differences are not numbers and
    // never replace the kept bucket.
    for (SInt32 i = 0; i < bucketCount; ++i) {
        const float difference =
            std::fabs(inTest->GetValueAtBucket(i) * testScale - inControl->GetValueAtBucket(i) * controlScale);
        if (difference > maxDifference) {
            maxDifference = difference;
            channel = i;
        }
    }
    // A zero total beside a nonzero bucket gives an infinite difference, which does pass the
    // comparison above; it is reset to the empty-side answer.
    if (!std::isfinite(maxDifference)) {
        maxDifference = 0.0f;
        channel = 0;
    }

    const double sum = static_cast<double>(controlTotal) + static_cast<double>(testTotal);
    // Multiplied in double because the product of two SInt32 totals could overflow. With 1000
    // events on each side this is 500, so a difference of 0.06 gives lambda 1.34.
    const double effective = sum == 0.0 ? 0.0 : static_cast<double>(controlTotal) * testTotal / sum;

    outChannel = channel;
    outMaxDifference = maxDifference;
    outLambda = static_cast<float>(std::sqrt(effective) * maxDifference);
    outProbability = CalcQsubKS(outLambda, outText);
}

float KolmogorovSmirnoff::CalcQsubKS(float lambda, SString& outText)
{
    // NaN has to be caught here: it fails each comparison below and would land in the top band.
    if (lambda == 0.0f || std::isnan(lambda)) {
        outText.Assign("0%");
        return 0.0f;
    }
    if (lambda < D[0]) {
        outText.Assign("less than 80%");
        return pVal[0];
    }
    for (SInt32 i = 1; i < kNCriticalValues; ++i) {
        // The first critical value above lambda closes the band. Lambda 1.34 stops at i = 2 with
        // from 90, to 95 and the answer 0.05; a lambda equal to D[i] belongs to the next band.
        if (lambda < D[i]) {
            const float from = (1.0f - pVal[i - 1]) * 100.0f;
            const float to = (1.0f - pVal[i]) * 100.0f;
            outText.Assign("between ");
            outText.Append(from, 0);
            outText.Append("% and ");
            outText.Append(to, 0);
            outText.Append("%");
            return pVal[i];
        }
    }
    outText.Assign("greater than 99.9%");
    return 0.0f;
}

float KolmogorovSmirnoff::ChiSquared(GHistogram& reference, GHistogram& compared, int nBins)
{
    const SInt32 n = reference.GetNBuckets();
    const float total = static_cast<float>(reference.GetTotal());
    const float comparedTotal = static_cast<float>(compared.GetTotal());
    const float target = nBins > 0 ? total / static_cast<float>(nBins) : 0.0f;

    // Every bin takes at least one bucket, so bins past the vector's limit
    // (above any bucket count) would stay empty anyway.
    GVector p(nBins);
    GVector q(nBins);
    SInt32 start = 0;
    for (SInt32 k = 0; k < p.GetNItems(); ++k) {
        // An empty reference, or nBins of 0 or less, leaves target at 0 and no bin is cut.
        if (!(target > 0.0f) || start >= n)
            continue;
        // A bin takes whole buckets until its count reaches target, and the excess is not carried
        // into the next bin. Reference counts 3, 1, 4, 2 in two bins have target 5: buckets 0 to 2
        // give 0.8 and bucket 3 gives 0.2.
        SInt32 sum = 0;
        SInt32 last = start;
        // The last bin runs to the end, so compared events above the
        // reference's last event still count.
        const bool lastBin = k == nBins - 1;
        for (; last < n; ++last) {
            sum += static_cast<SInt32>(reference.GetValueAtBucket(last));
            // Breaking at n - 1 keeps last a valid bucket for Integrate; running out of the loop
            // would leave it at n.
            if ((!lastBin && static_cast<float>(sum) >= target) || last == n - 1)
                break;
        }
        p.SetItem(k, static_cast<float>(sum) / total);
        q.SetItem(k, static_cast<float>(compared.Integrate(start, last)) / comparedTotal);
        start = last + 1;
    }
    return ChiSquared(p, q);
}

float KolmogorovSmirnoff::ChiSquared(GVector& inControl, GVector& inTest)
{
    if (!(inControl.GetNItems() == inTest.GetNItems()))
        AssertionFailed("inControl.GetNItems() == inTest.GetNItems()", kKSSource, 125);
    float sum = 0.0f;
    for (SInt32 i = 0; i < inControl.GetNItems(); ++i) {
        const float a = inControl.GetItem(i);
        const float b = inTest.GetItem(i);
        const bool aZero = std::isnan(a) || a == 0.0f;
        const bool bZero = std::isnan(b) || b == 0.0f;
        // Avoids 0 / 0. A NaN opposite a nonzero entry still makes the sum NaN, which ChiSquaredT
        // scores as 0.
        if (aZero && bZero)
            continue;
        const float d = a - b;
        // Entries 0.5 and 0.25 add 0.0625 / 0.75, about 0.083. Fractions that total 1 on each side
        // but share no bin reach 2, the ceiling ChiSquaredT uses.
        sum += d * d / (a + b);
    }
    return sum;
}

ChiSquaredTScore ChiSquaredT(float chiSquared, SInt32 nBins, SInt32 smallerCount)
{
    const float binsPerEvent = static_cast<float>(nBins) / static_cast<float>(smallerCount);
    const double spread = std::sqrt(static_cast<double>(nBins)) / static_cast<double>(smallerCount);
    ChiSquaredTScore score;
    // 100 bins and a smaller count of 1000 give binsPerEvent 0.1 and spread 0.01, so a chi-squared
    // of 0.15 scores 5 and tMax is 190.
    const double t = (static_cast<double>(chiSquared) - binsPerEvent) / spread;
    score.t = std::isnan(t) ? 0.0f : static_cast<float>(std::max(0.0, t));
    // Without events there is no ceiling to report either.
    const double tMax = (2.0 - binsPerEvent) / spread;
    score.tMax = std::isfinite(tMax) ? static_cast<float>(tMax) : 0.0f;
    return score;
}

float SEDPercentPositive(GHistogram& control, GHistogram& test)
{
    const SInt32 last = control.GetNBuckets() - 1;
    if (!(last == test.GetNBuckets() - 1))
        AssertionFailed("ctrlHisto->GetNBuckets() == testHisto->GetNBuckets()", kKSSource, 0);
    if (last < 0)
        return 0.0f;

    std::unique_ptr<GHistogram> controlCDF(control.CDF(0, last));
    std::unique_ptr<GHistogram> testCDF(test.CDF(0, last));
    std::unique_ptr<GVector> gap(controlCDF->Difference(testCDF.get(), true, 0, last));
    const SInt32 p = KSFirstPeakIndex(*gap);

    // Both searches start at bucket 0, so an index into either gap vector serves directly as a
    // bucket number.
    std::unique_ptr<GHistogram> controlBelow(control.CDF(0, p));
    std::unique_ptr<GHistogram> testBelow(test.CDF(0, p));
    std::unique_ptr<GVector> gapBelow(controlBelow->Difference(testBelow.get(), true, 0, p));
    const SInt32 p2 = KSFirstPeakIndex(*gapBelow);

    const float controlTotal = static_cast<float>(controlCDF->GetTotal());
    const float testTotal = static_cast<float>(testCDF->GetTotal());
    const float fcP = static_cast<float>(controlCDF->EventsAt(p)) / controlTotal;
    const float ftP = static_cast<float>(testCDF->EventsAt(p)) / testTotal;
    // Read from the full curves, not the ones cut at p, so that the four fractions share the same
    // totals.
    const float fcP2 = static_cast<float>(controlCDF->EventsAt(p2)) / controlTotal;
    const float ftP2 = static_cast<float>(testCDF->EventsAt(p2)) / testTotal;
    // With fcP 0.9, ftP 0.3, fcP2 0.6 and ftP2 0.1 this is 100 * (1 - 0.333 + 0.222 - 0.111),
    // about 77.8.
    const double sed = 100.0 * (1.0 - static_cast<double>(ftP) / fcP +
                                static_cast<double>(ftP) * fcP2 / (static_cast<double>(fcP) * fcP) -
                                static_cast<double>(ftP2) / fcP);
    return std::isfinite(sed) ? static_cast<float>(sed) : 0.0f;
}
