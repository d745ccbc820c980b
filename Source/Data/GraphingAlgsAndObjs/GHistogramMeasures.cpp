// What is computed from a one-parameter histogram: sums and ranges,
// percentiles, means and spreads in channel or scale units, peak heights,
// cumulative curves, differences, Overton subtraction, smoothing and the
// peak finder. Every loop stays inside buckets 0 .. n - 1.
#include "Source/Data/GraphingAlgsAndObjs/GHistogram.h"

#include "Platform/Framework/LArray.h"
#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacErrors.h"
#include "Source/Data/GraphingAlgsAndObjs/Smoothing.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/GraphingAlgsAndObjs/GVector.h"
#include "Source/Data/Parameters/GParameter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <new>

namespace {

// Passed as the last bucket to mean the top of the histogram. The methods that receive it clamp it
// to fNBuckets - 1, so it needs to exceed any bucket count.
constexpr SInt32 kWholeHistogram = 99999999;

// A new histogram for the caller; memory full is the memory-full error.
template <class... Args>
GHistogram* NewHistogram(Args&&... args)
{
    try {
        return new GHistogram(std::forward<Args>(args)...);
    } catch (const std::bad_alloc&) {
        Throw_(memFullErr);
    }
}

}  // namespace

// Least-squares line through the points (i, y[i]), with the slope per index step. For y = 1, 3, 5
// the sums are sx 3, sxx 5, sy 9 and sxy 13, so d is 6, the slope (39 - 27) / 6 = 2 and the
// intercept 1. With n of 0 or 1, d is 0 and the slope is reported as 0; a null intercept is
// skipped.
float Slope(const float* y, SInt32 n, float* intercept)
{
    float sx = 0.0f, sxx = 0.0f, sy = 0.0f, sxy = 0.0f;
    for (SInt32 i = 0; i < n; ++i) {
        const float x = static_cast<float>(i);
        sx += x;
        sxx += x * x;
        sy += y[i];
        sxy += x * y[i];
    }
    const float fn = static_cast<float>(n);
    const float d = fn * sxx - sx * sx;
    const float slope = d != 0.0f ? (fn * sxy - sx * sy) / d : 0.0f;
    if (intercept != nullptr)
        *intercept = n > 0 ? (sy - sx * slope) / fn : 0.0f;
    return slope;
}

// ---- sums and ranges ------------------------------------------------------------------------------

SInt32 GHistogram::EventsBelow(SInt32 bucket) const
{
    // The named bucket itself is left out: EventsBelow(3) adds buckets 0, 1 and 2. A limit past
    // the end gives the sum of all buckets, and zero or a negative limit gives 0.
    SInt32 sum = 0;
    for (SInt32 i = 0; i < std::min(bucket, fNBuckets); ++i)
        sum += fBuckets[static_cast<size_t>(i)];
    return sum;
}

// Both ends are included. Each is clamped to a real bucket on its own, so a range lying wholly
// outside collapses onto the end bucket: with 256 buckets, 300 to 400 returns the count of bucket
// 255. A first bucket above the last gives 0.
SInt32 GHistogram::Integrate(SInt32 first, SInt32 last) const
{
    const SInt32 lo = std::min(std::max<SInt32>(first, 0), fNBuckets - 1);
    const SInt32 hi = std::min(std::max<SInt32>(last, 0), fNBuckets - 1);
    SInt32 sum = 0;
    for (SInt32 i = lo; i <= hi; ++i)
        sum += fBuckets[static_cast<size_t>(i)];
    return sum;
}

// Scans down from the top for a filled bucket and returns the channel where it starts, so bucket
// 10 of 256 at resolution 1024 gives 40. An argument of -1 stands for that end of the histogram.
// If nothing is filled, the result is the channel of the bucket before the range, -4 here for the
// whole histogram.
SInt32 GHistogram::BiggestValue(SInt32 first, SInt32 last) const
{
    if (last == -1)
        last = fNBuckets - 1;
    if (first == -1)
        first = 0;
    last = std::min(last, fNBuckets - 1);
    for (SInt32 i = last; i >= std::max<SInt32>(first, 0); --i)
        if (fBuckets[static_cast<size_t>(i)] > 0)
            return static_cast<SInt32>(static_cast<SInt64>(i) * fResolution / fNBuckets);
    // The 64-bit product keeps bucket times resolution from overflowing before the division.
    return static_cast<SInt32>(static_cast<SInt64>(first - 1) * fResolution / fNBuckets);
}

// Mirror of BiggestValue, scanning upwards. With no filled bucket it returns the channel just past
// the range, 1024 for the whole of a 1024-channel histogram, so for an empty range the smallest
// value comes out above the biggest.
SInt32 GHistogram::SmallestValue(SInt32 first, SInt32 last) const
{
    if (last == -1)
        last = fNBuckets - 1;
    if (first == -1)
        first = 0;
    last = std::min(last, fNBuckets - 1);
    for (SInt32 i = std::max<SInt32>(first, 0); i <= last; ++i)
        if (fBuckets[static_cast<size_t>(i)] > 0)
            return static_cast<SInt32>(static_cast<SInt64>(i) * fResolution / fNBuckets);
    return static_cast<SInt32>(static_cast<SInt64>(last + 1) * fResolution / fNBuckets);
}

// Works in bucket indices, not channels. An empty histogram leaves lo at fNBuckets and hi at 0, so
// lo > hi is how a caller recognises it.
void GHistogram::GetRange(SInt32& lo, SInt32& hi) const
{
    lo = fNBuckets;
    hi = 0;
    for (SInt32 i = 0; i < fNBuckets; ++i)
        if (fBuckets[static_cast<size_t>(i)] > 0) {
            lo = std::min(lo, i);
            hi = i;
        }
}

// ---- percentiles and means ------------------------------------------------------------------------

float GHistogram::ChannelPercentile(float pct, bool interpolate) const
{
    // These two exits keep the rank search below to percentages strictly between 0 and 100 of a
    // histogram that has events.
    if (fTotal == 0 || pct <= 0.0f)
        return 0.0f;
    if (pct >= 100.0f)
        return static_cast<float>(fResolution);
    // The rank looked for is pct percent of total + 1: for 99 events the median is event 50. Near
    // 100 percent the rank can exceed the total (99.9 percent of 99 events gives 99.9); the loop
    // then runs off the end and the last bucket is used.
    const double target = static_cast<double>(pct) * (static_cast<double>(fTotal) + 1.0) * 0.01;
    const double width = static_cast<double>(fResolution) / fNBuckets;
    double sum = 0.0;
    // Last filled bucket before the one that reaches the rank, or -1 while there is none. It tells
    // the interpolation how wide the empty gap below bucket i is.
    SInt32 g = -1;
    SInt32 i = 0;
    for (; i < fNBuckets; ++i) {
        const SInt32 c = fBuckets[static_cast<size_t>(i)];
        sum += c;
        if (sum >= target)
            break;
        if (c > 0)
            g = i;
    }
    if (i >= fNBuckets)
        i = fNBuckets - 1;
    // Without interpolation the answer is the lower edge of bucket i. The last bucket is treated
    // the same way in both modes.
    if (!interpolate || i == fNBuckets - 1)
        return static_cast<float>(i * width);
    if (g < 0)
        g = i;
    const SInt32 ci = fBuckets[static_cast<size_t>(i)];
    // Spreads the events of bucket i back over the gap down to g. With width 4, 40 events in
    // bucket 10, a running sum of 70 and a target of 50, the correction is 20 / 40 = 0.5 if bucket
    // 9 is filled, giving (11 - 0.5) x 4 = 42. If the last filled bucket is 7 it is 1.5, giving
    // 38.
    const double correction = ci != 0 ? (sum - target) / ci * (i - g) : 0.0;
    return static_cast<float>((i + 1 - correction) * width);
}

// Mean bucket index weighted by counts, both ends included. The last bucket is raised to at least
// the first, so a reversed range reads one bucket. An empty histogram gives 0, but a range without
// events in a filled histogram gives NaN, which callers must expect.
float GHistogram::BucketMean(SInt32 first, SInt32 last) const
{
    if (fTotal == 0)
        return 0.0f;
    const SInt32 lo = std::min(std::max<SInt32>(first, 0), fNBuckets - 1);
    const SInt32 hi = std::min(std::max(last, lo), fNBuckets - 1);
    float weighted = 0.0f, count = 0.0f;
    for (SInt32 i = lo; i <= hi; ++i) {
        const float c = static_cast<float>(fBuckets[static_cast<size_t>(i)]);
        weighted += static_cast<float>(i) * c;
        count += c;
    }
    return count != 0.0f ? weighted / count : std::numeric_limits<float>::quiet_NaN();
}

// Converts with the exact ratio of resolution to buckets, so the result may be fractional. A NaN
// from BucketMean passes through.
double GHistogram::ChannelMean(SInt32 first, SInt32 last) const
{
    return static_cast<double>(BucketMean(first, last)) * fResolution / fNBuckets;
}

// Only a strictly larger count replaces the best so far, so the lowest bucket wins a tie. The
// channel is cut to a whole number: bucket 3 of 256 at resolution 300 is 3.5 and returns 3.
double GHistogram::ChannelMode() const
{
    if (fTotal == 0)
        return 0.0;
    SInt32 best = 0;
    for (SInt32 b = 1; b < fNBuckets; ++b)
        if (fBuckets[static_cast<size_t>(b)] > fBuckets[static_cast<size_t>(best)])
            best = b;
    return std::trunc(static_cast<double>(best) * fResolution / fNBuckets);
}

// Sample deviation with divisor total - 1, computed in buckets and then multiplied by the channels
// per bucket. One event each in buckets 10 and 12 gives a mean of 11, q = 2 and a deviation of
// 1.41 buckets, or 5.66 channels at width 4. It relies on fTotal matching the sum of the buckets.
double GHistogram::ChannelStdDev() const
{
    if (fTotal < 2)
        return 0.0;
    const double m = BucketMean(0, kWholeHistogram);
    double q = 0.0;
    for (SInt32 b = 0; b < fNBuckets; ++b) {
        const double d = b - m;
        q += fBuckets[static_cast<size_t>(b)] * d * d;
    }
    return static_cast<double>(fResolution) / fNBuckets * std::sqrt(q / (fTotal - 1));
}

double GHistogram::ScaleOfChannel(GParameter* parm, SInt32 channel)
{
    // A histogram made from numbers has no scale: its channels stand in.
    return parm != nullptr ? parm->ChannelToScale(channel, false, true, 0) : static_cast<double>(channel);
}

// Mean and SD place bucket i at channel i x floor(resolution / n); the CV
// at trunc(i x resolution / n). The two differ when the buckets do not
// divide the channels evenly, and stored statistics rely on each.
void GHistogram::ScaleMoments(bool truncatedChannels, double& mean, double& sd)
{
    GParameter* parm = GetParm();
    // Integer division: 1000 channels over 256 buckets gives a step of 3, so bucket 200 sits at
    // channel 600 here and at channel 781 by the truncated rule.
    const SInt32 step = fResolution / fNBuckets;
    auto channelOf = [&](SInt32 i) {
        return truncatedChannels ? static_cast<SInt32>(static_cast<SInt64>(i) * fResolution / fNBuckets) : i * step;
    };
    // Holds each filled bucket's scale value for the second pass, so the parameter converts it
    // once. Empty buckets stay at 0 and are skipped in both passes.
    std::vector<double> scale(fBuckets.size(), 0.0);
    double sum = 0.0;
    for (SInt32 i = 0; i < fNBuckets; ++i)
        if (fBuckets[static_cast<size_t>(i)] != 0) {
            scale[static_cast<size_t>(i)] = ScaleOfChannel(parm, channelOf(i));
            sum += fBuckets[static_cast<size_t>(i)] * scale[static_cast<size_t>(i)];
        }
    // Divides by the total without a test; the callers return early when there are no events.
    mean = sum / fTotal;
    double q = 0.0;
    for (SInt32 i = 0; i < fNBuckets; ++i)
        if (fBuckets[static_cast<size_t>(i)] != 0) {
            const double d = scale[static_cast<size_t>(i)] - mean;
            q += fBuckets[static_cast<size_t>(i)] * d * d;
        }
    sd = fTotal > 1 ? std::sqrt(q / (fTotal - 1)) : 0.0;
}

double GHistogram::ScaleMean()
{
    if (fTotal == 0)
        return 0.0;
    double mean = 0.0, sd = 0.0;
    ScaleMoments(false, mean, sd);
    return mean;
}

double GHistogram::ScaleSD()
{
    if (fTotal < 2)
        return 0.0;
    double mean = 0.0, sd = 0.0;
    ScaleMoments(false, mean, sd);
    return sd;
}

double GHistogram::ScaleCV()
{
    if (fTotal < 2)
        return 0.0;
    double mean = 0.0, sd = 0.0;
    ScaleMoments(true, mean, sd);
    // A mean of 0 has no coefficient of variation.
    return mean != 0.0 ? 100.0 * sd / mean : 0.0;
}

double GHistogram::ScaleGeometricMean()
{
    if (fTotal == 0)
        return 0.0;
    GParameter* parm = GetParm();
    // On a log scale, equal channel steps are equal ratios, so the scale value at the arithmetic
    // mean channel is already the geometric mean.
    if (parm != nullptr && parm->IsLog())
        return parm->ChannelToScaleF(static_cast<float>(ChannelMean(0, kWholeHistogram)));
    // Bucket 0 has no logarithm; its events count as bucket 1.
    double sum = 0.0;
    for (SInt32 i = 1; i < fNBuckets; ++i)
        if (fBuckets[static_cast<size_t>(i)] != 0)
            sum += fBuckets[static_cast<size_t>(i)] * std::log10(static_cast<double>(i));
    // One event each in buckets 10 and 1000 averages the logarithms 1 and 3 to 2, which is bucket
    // 100. The conversion to channel and scale comes after the averaging.
    const double bucket = std::pow(10.0, sum / fTotal);
    const float channel = static_cast<float>(bucket * fResolution / fNBuckets);
    return parm != nullptr ? parm->ChannelToScaleF(channel) : channel;
}

// In a normal distribution the 15.87 and 84.13 percentiles lie one standard deviation below and
// above the median, so each half distance estimates the SD by itself. The rest decides whether to
// average the two or trust one. Five events or fewer give 0.
double GHistogram::ScaleRobustSD()
{
    if (fTotal <= 5)
        return 0.0;
    GParameter* parm = GetParm();
    auto scale = [&](float channel) { return parm != nullptr ? parm->ChannelToScaleF(channel) : channel; };
    const float lo = ChannelPercentile(15.87f, false);
    const float hi = ChannelPercentile(84.13f, false);
    const double med = scale(ChannelPercentile(50.0f, false));
    const double lowerHalf = med - scale(lo);
    const double upperHalf = scale(hi) - med;
    // Turns the percentile channels back into bucket positions, so that the edge tests do not
    // depend on the resolution.
    const double b = static_cast<double>(fNBuckets) / fResolution;
    // Events piled up at the top hide the true upper half, so the lower one stands alone. This
    // test comes first and therefore wins when both points are at the ends.
    if (hi * b > fNBuckets - 2)
        return lowerHalf;   // the upper point lies in the top two buckets
    if (lo * b < 1.0)
        return upperHalf;   // the lower point lies in the first bucket
    // From here both halves are usable. With 256 buckets, a lower half of 60 and an upper half of
    // 100, this test fails (60 < 75). If the lower point is in bucket 20 and the median is not
    // negative, the next test averages them to 80; in bucket 5, below the limit of 12.8, the upper
    // half of 100 is returned.
    if (lowerHalf >= 0.75 * upperHalf)
        return (lowerHalf + upperHalf) * 0.5;
    if (med >= 0.0 && lo * b >= 0.05 * fNBuckets)
        return (lowerHalf + upperHalf) * 0.5;
    return upperHalf;
}

double GHistogram::ScaleRobustCV()
{
    if (fTotal < 6)
        return 0.0;
    GParameter* parm = GetParm();
    const float channel = ChannelPercentile(50.0f, false);
    const double med = parm != nullptr ? parm->ChannelToScaleF(channel) : channel;
    // A median of 0 has no coefficient of variation.
    return med != 0.0 ? 100.0 * ScaleRobustSD() / med : 0.0;
}

// ---- peak heights ---------------------------------------------------------------------------------

float GHistogram::MaxPeakHeight(SInt32 a, SInt32 b) const
{
    if (fTotal == 0)
        return 0.0f;
    // The bounds may come in either order and are both included. A range that misses the histogram
    // leaves the loop empty and the height at 0.
    const SInt32 lo = std::max<SInt32>(std::min(a, b), 0);
    const SInt32 hi = std::min<SInt32>(std::max(a, b), fNBuckets - 1);
    float best = 0.0f;
    for (SInt32 i = lo; i <= hi; ++i)
        best = std::max(best, GetValueAtBucket(i));
    return best;
}

float GHistogram::CentralPeakHeight() const
{
    if (fTotal == 0)
        return 0.0f;
    // Leaves out a fiftieth of the buckets at each end, so events piled up there do not set the
    // height: 256 buckets search 5 to 250. Below 50 buckets the margin is 0 and the full width is
    // searched.
    const SInt32 m = fNBuckets / 50;
    if (m >= fNBuckets - m)
        return MaxPeakHeight(0, kWholeHistogram);
    return MaxPeakHeight(m, fNBuckets - m - 1);
}

float GHistogram::SlopedCentralPeakHeight(float slope) const
{
    if (fTotal == 0)
        return 0.0f;
    SInt32 lo = fNBuckets / 50;
    SInt32 hi = fNBuckets - lo - 1;
    if (lo >= fNBuckets - lo) {
        lo = 0;
        hi = fNBuckets - 1;
    }
    float best = 0.0f;
    for (SInt32 i = lo; i <= hi; ++i) {
        // The divisor rises in a straight line from 1 at bucket 0 towards slope at the right end.
        // With slope 3, bucket 128 of 256 is divided by 2, so a height of 100 there counts as 50.
        const float f = 1.0f + static_cast<float>(i) / static_cast<float>(fNBuckets) * (slope - 1.0f);
        best = std::max(best, GetValueAtBucket(i) / f);
    }
    return best;
}

// Here last is excluded, unlike in MaxPeakHeight. The lowest bucket wins a tie, and if no value is
// above 0 the clamped first bucket is returned, so the result alone does not prove that events
// were found.
SInt32 GHistogram::BucketMax(SInt32 first, SInt32 last) const
{
    if (fTotal == 0)
        return 0;
    const SInt32 lo = std::max<SInt32>(first, 0);
    const SInt32 end = std::min(fNBuckets, last);
    SInt32 best = lo;
    float value = 0.0f;
    for (SInt32 i = lo; i < end; ++i)
        if (GetValueAtBucket(i) > value) {
            value = GetValueAtBucket(i);
            best = i;
        }
    return best;
}

// ---- changing counts ------------------------------------------------------------------------------

void GHistogram::Chop(SInt32 lowChannel, SInt32 highChannel)
{
    // Channels become buckets by rounding down, and both limit buckets are kept: at 1024 channels
    // and 256 buckets, channels 100 to 200 keep buckets 25 to 50. The 64-bit product allows very
    // large limits.
    const SInt64 lo = static_cast<SInt64>(lowChannel) * fNBuckets / fResolution;
    const SInt64 hi = static_cast<SInt64>(highChannel) * fNBuckets / fResolution;
    for (SInt32 i = 0; i < fNBuckets; ++i)
        if (i < lo || i > hi)
            ZeroBucket(i);
}

void GHistogram::ZeroBins(SInt32 first, SInt32 last)
{
    for (SInt32 i = std::max<SInt32>(first, 0); i <= std::min(last, fNBuckets - 1); ++i)
        ZeroBucket(i);
}

// A bucket's events leave the total once. Zeroing the count and then the
// smoothed value through their setters took them off twice, and a cut of a
// smoothed histogram ended with a total below its buckets' sum, even negative.
void GHistogram::ZeroBucket(SInt32 i)
{
    // Must come before the count is cleared, which is the only record of how many events leave.
    fTotal -= fBuckets[static_cast<size_t>(i)];
    fBuckets[static_cast<size_t>(i)] = 0;
    if (fSmoothed && !fSmoothedBuckets.empty())
        fSmoothedBuckets[static_cast<size_t>(i)] = 0.0f;
}

// ---- cumulative curves and differences ------------------------------------------------------------

GHistogram* GHistogram::CDF(SInt32 first, SInt32 last) const
{
    // Works on a copy that the caller owns. Counts 2, 0, 3 become 2, 2, 5.
    GHistogram* cdf = NewHistogram(*this);
    SInt32 sum = 0;
    for (SInt32 i = std::max<SInt32>(first, 0); i <= std::min(last, fNBuckets - 1); ++i) {
        sum += fBuckets[static_cast<size_t>(i)];
        cdf->fBuckets[static_cast<size_t>(i)] = sum;
    }
    // The total is the number of events accumulated, 5 in that case, and not the sum of the
    // curve's own buckets.
    cdf->fTotal = sum;
    return cdf;
}

// Running sum of the smoothed values, which this histogram must already have.
GHistogram* GHistogram::CDFSmooth(SInt32 first, SInt32 last) const
{
    if (fSmoothedBuckets.empty())
        AssertionFailed("fSmoothedBuckets", __FILE__, __LINE__);
    std::unique_ptr<GHistogram> cdf(NewHistogram(*this));
    // Gives the copy a full smoothed array before values are stored in it. The owner pointer
    // releases the copy if this throws.
    cdf->Smooth(-1, 0, kWholeHistogram);
    float sum = 0.0f;
    for (SInt32 i = std::max<SInt32>(first, 0); i <= std::min(last, fNBuckets - 1); ++i) {
        sum += fSmoothedBuckets[static_cast<size_t>(i)];
        cdf->SetSmoothedBucketValue(i, sum);
    }
    // Set after the loop, because the bucket setters adjust the total as they store.
    cdf->fTotal = static_cast<SInt32>(std::trunc(sum));
    return cdf.release();
}

// Each histogram is turned into fractions of its own events before subtracting, so different
// totals compare fairly: 30 of 200 against 10 of 100 gives 0.15 - 0.10 = 0.05. A null or
// differently sized partner returns null; otherwise the caller owns the vector.
GVector* GHistogram::Difference(GHistogram* other, bool cumulative, SInt32 first, SInt32 last) const
{
    if (other == nullptr || other->fNBuckets != fNBuckets)
        return nullptr;
    const SInt32 lo = std::max<SInt32>(first, 0);
    const SInt32 hi = std::min(last, fNBuckets - 1);
    // A cumulative curve already holds running sums, so its events in the range are the rise from
    // lo to hi; adding its buckets would count events repeatedly.
    auto normaliser = [&](const GHistogram& h) {
        return cumulative ? static_cast<float>(h.EventsAt(hi) - h.EventsAt(lo))
                          : static_cast<float>(h.Integrate(lo, hi));
    };
    const float e = normaliser(*this);
    const float eOther = normaliser(*other);
    GVector* v = nullptr;
    try {
        v = new GVector(fNBuckets);
    } catch (const std::bad_alloc&) {
        Throw_(memFullErr);
    }
    for (SInt32 i = lo; i <= hi; ++i) {
        // A histogram with nothing in the range contributes 0 rather than a division by zero.
        const float mine = e > 0.0f ? GetValueAtBucket(i) / e : 0.0f;
        const float theirs = eOther > 0.0f ? other->GetValueAtBucket(i) / eOther : 0.0f;
        v->SetItem(i, mine - theirs);
    }
    return v;
}

// Both histograms need the same number of buckets. The other's value may be fractional, and the
// result is cut towards zero and may be negative: 3 - 5.5 is stored as -2. The caller owns the
// result.
GHistogram* GHistogram::Subtract(GHistogram& other) const
{
    const SInt32 len = fNBuckets;
    if (!(len == other.GetNBuckets()))
        AssertionFailed("len == histo.GetNBuckets()", __FILE__, __LINE__);
    GHistogram* result = NewHistogram(*this);
    for (SInt32 i = 0; i < len; ++i)
        result->SetBucketValue(
            i, static_cast<SInt32>(std::trunc(static_cast<float>(fBuckets[static_cast<size_t>(i)]) -
                                              other.GetValueAtBucket(i))));
    return result;
}

// Percentage of this histogram's events left over after the control's share is taken away. Both
// are scaled to fractions first, so their totals may differ.
float GHistogram::OvertonPositive(GHistogram* control) const
{
    if (control == nullptr || fNBuckets != control->GetNBuckets())
        AssertionFailed("fNBuckets == ctrlHisto->GetNBuckets()", __FILE__, __LINE__);
    // An empty histogram contributes no fractions (rather than 0 / 0).
    const float total = static_cast<float>(fTotal);
    const float controlTotal = static_cast<float>(control->fTotal);
    // Holds the surplus or deficit of each bucket so far. Fractions 0.3, 0.2, 0.5 against 0.1,
    // 0.6, 0.3 start with a surplus of 0.2; the deficit of 0.4 in bucket 1 uses it up and keeps
    // -0.2, and bucket 2 adds 0.2. Deficits cancel only surpluses below them, so the answer is 20
    // percent.
    std::vector<float> d(static_cast<size_t>(fNBuckets), 0.0f);
    for (SInt32 i = 0; i < fNBuckets; ++i) {
        float& di = d[static_cast<size_t>(i)];
        di = (total > 0.0f ? GetValueAtBucket(i) / total : 0.0f) -
             (controlTotal > 0.0f ? control->GetValueAtBucket(i) / controlTotal : 0.0f);
        // A deficit cancels the earliest surpluses first.
        for (SInt32 j = 0; di < 0.0f && j < i; ++j) {
            float& dj = d[static_cast<size_t>(j)];
            if (dj > 0.0f && dj >= -di) {
                dj += di;
                di = 0.0f;
            } else if (dj > 0.0f && dj < -di) {
                di += dj;
                dj = 0.0f;
            }
        }
    }
    float positive = 0.0f;
    // Deficits that found no surplus to cancel stay negative and must not reduce the sum.
    for (float v : d)
        if (v > 0.0f)
            positive += v;
    return 100.0f * positive;
}

// ---- smoothing ------------------------------------------------------------------------------------

void GHistogram::Smooth(SInt16 width, SInt32 first, SInt32 last)
{
    // Width -1 runs the full smoothing from the raw counts, whatever range is given. Other widths
    // take a moving average of the current values inside lo to hi.
    const SInt32 lo = std::max<SInt32>(first, 0);
    const SInt32 hi = std::min<SInt32>(last, fNBuckets - 1);
    if (!fSmoothed && fSmoothedBuckets.size() != static_cast<size_t>(fNBuckets)) {
        try {
            fSmoothedBuckets.assign(static_cast<size_t>(fNBuckets), 0.0f);
        } catch (const std::bad_alloc&) {
            Throw_(memFullErr);
        }
    }
    if (width == -1) {
        // Keeps existing smoothed values, including further averaging already applied to them.
        if (fSmoothed)
            return;
        // The first argument is 16 bits wide, so a larger bucket count is capped there; the last
        // argument still passes the full count.
        SmoothHistogram(static_cast<SInt16>(std::min<SInt32>(fNBuckets, 0x7FFF)), fBuckets.data(),
                        fSmoothedBuckets.data(), fNBuckets);
    } else if (lo <= hi) {
        // The window reaches h buckets to each side, so an even width acts as the next odd one: 10
        // averages 11 buckets. Near lo and hi it is cut short and divided by the buckets it really
        // holds, which avoids pulling the ends down.
        const SInt32 h = width / 2;
        // Averages are collected here and copied back once all windows are read, so no window
        // mixes in values this pass has already replaced.
        std::vector<float> scratch(static_cast<size_t>(hi - lo + 1));
        for (SInt32 k = lo; k <= hi; ++k) {
            const SInt32 a = std::max(k - h, lo);
            const SInt32 b = std::min(k + h, hi);
            double sum = 0.0;
            for (SInt32 j = a; j <= b; ++j)
                sum += GetValueAtBucket(j);
            scratch[static_cast<size_t>(k - lo)] = static_cast<float>(sum / (b - a + 1));
        }
        for (SInt32 k = lo; k <= hi; ++k)
            fSmoothedBuckets[static_cast<size_t>(k)] = scratch[static_cast<size_t>(k - lo)];
    }
    fSmoothed = true;
}

// Turns a histogram upside down on a log scale: the fullest bucket becomes 0 and empty buckets
// become the highest. Adding 1 gives empty buckets a logarithm. With a largest count of 99, l is
// 2; a count of 9 gives base 1 and an empty bucket 2, which power 2 raises to 4.
GHistogram* GHistogram::InvertHistogramLog(float power) const
{
    std::unique_ptr<GHistogram> inv(NewHistogram(*this));
    // Needed for the array and the smoothed state it sets up; the values themselves are all
    // overwritten below.
    inv->Smooth(-1, 0, kWholeHistogram);
    SInt32 largest = 0;
    for (SInt32 c : fBuckets)
        largest = std::max(largest, c);
    const float l = fNBuckets > 0 ? std::log10(static_cast<float>(largest) + 1.0f) : 0.0f;
    float bases = 0.0f;
    for (SInt32 i = 0; i < fNBuckets; ++i) {
        const float base = l - std::log10(static_cast<float>(fBuckets[static_cast<size_t>(i)]) + 1.0f);
        inv->fSmoothedBuckets[static_cast<size_t>(i)] = std::pow(base, power);
        bases += base;
    }
    // Sums the bases before the power is applied, cut to a whole number.
    inv->fTotal = static_cast<SInt32>(std::trunc(bases));
    return inv.release();
}

// Requires a parameter, whereas the scale statistics fall back to channels without one.
bool GHistogram::IsLog()
{
    GParameter* parm = GetParm();
    if (parm == nullptr)
        AssertionFailed("parm", __FILE__, __LINE__);
    return parm->IsLog();
}

// ---- the peak finder ------------------------------------------------------------------------------

void GHistogram::ChannelFindPeaks(LArray*& peaks, UInt32 flags)
{
    // Cleared first so that the caller holds no stale pointer if something below throws. The
    // finished array is handed over at the end and belongs to the caller.
    peaks = nullptr;
    auto result = std::make_unique<LArray>(static_cast<UInt32>(sizeof(PeakInfoT)));
    const SInt32 n = fNBuckets;
    const float width = static_cast<float>(fResolution) / static_cast<float>(n);

    Smooth(-1, 0, kWholeHistogram);
    // Evens out the low end in two steps, the second wider and nearer the edge. With 256 buckets,
    // width 10 covers buckets 0 to 76, then width 20 covers 0 to 38. This changes the histogram's
    // own smoothed values.
    if (flags & kPeaksSmoothLowEnd) {
        Smooth(static_cast<SInt16>(n / 25), 0, static_cast<SInt32>(n * 0.3));
        Smooth(static_cast<SInt16>(2 * (n / 25)), 0, static_cast<SInt32>(n * 0.15));
    }
    // A working copy, because each peak is erased from it once measured; the smoothed values in
    // the histogram must survive.
    std::vector<float> w(fSmoothedBuckets.begin(), fSmoothedBuckets.end());
    auto at = [&](SInt32 i) { return w[static_cast<size_t>(std::clamp<SInt32>(i, 0, n - 1))]; };

    const SInt32 start = (flags & kPeaksSkipLowEnd) ? static_cast<SInt32>(n * 0.15) : 0;
    const float total = static_cast<float>(fTotal);
    // Smallest area a peak may have: 1 percent of the events but at most 100, or 0.01 percent and
    // at most 10 with the flag. For 5000 events that is 50 or 0.5.
    const float areaThreshold =
        (flags & kPeaksLowAreaThreshold) ? std::min(total * 0.0001f, 10.0f) : std::min(total * 0.01f, 100.0f);
    float assigned = 0.0f;
    float heightSum = 0.0f, areaSum = 0.0f;
    SInt32 k = 0;
    std::vector<PeakInfoT> found;

    // Each round takes the tallest remaining bucket, walks out to its edges, measures the peak,
    // erases it and then accepts or rejects it. Bucket p is erased even on rejection, so the
    // search always advances.
    while (static_cast<SInt32>(found.size()) < MaxPeaksToFind) {
        float m = 0.0f;
        SInt32 p = start;
        for (SInt32 i = start; i < n; ++i)
            if (w[static_cast<size_t>(i)] > m) {
                m = w[static_cast<size_t>(i)];
                p = i;
            }
        if (m <= 0.0f)
            break;
        const float half = m * 0.5f;

        // edge bounds what is measured, while clear bounds what is erased and can reach further
        // out along the tail.
        SInt32 edge[2] = {p, p};
        SInt32 clear[2] = {p, p};
        for (SInt32 side = 0; side < 2; ++side) {
            const SInt32 s = side == 0 ? -1 : 1;
            // a is the signed distance from the peak. h is the distance at which the height falls
            // to half, and 0 until that is known. e equal to p means no edge has been found yet.
            SInt32 a = 0;
            float h = 0.0f;
            SInt32 e = p;
            bool low = false;
            SInt32 i = p;
            while (start <= i && i < n) {
                // The slope is fitted over a window that grows with the peak, so small ripples on
                // a broad peak do not look like a new rise. For 256 buckets h is held between
                // 10.24 and 32, and t therefore between 5 and 16.
                const SInt32 t =
                    static_cast<SInt32>(std::trunc(std::min(std::max(h, 0.04f * n), 0.125f * n))) / 2;
                const SInt32 from = std::max(i - t, 0);
                const SInt32 to = std::min(i + t, n - 1);
                const float sigma = Slope(w.data() + from, to - from + 1, nullptr);
                // True when the curve climbs while moving away from the peak, which is a negative
                // slope on the left and a positive one on the right.
                const bool turned = s < 0 ? sigma < 0.0f : sigma > 0.0f;
                const float wi = w[static_cast<size_t>(i)];
                bool ends = false;
                if (!(h > 0.0f)) {
                    if (wi < half) {
                        // The bucket before the first one at the left end is the first one.
                        const float denominator = half - at(i - 1);
                        h = (denominator != 0.0f ? (half - wi) / denominator : 0.0f) + static_cast<float>(std::abs(a));
                    } else if ((flags & kPeaksEndAtRise) && turned && low) {
                        e = i;
                        ends = true;
                    }
                } else if (e == p) {
                    const float d = static_cast<float>(std::abs(a));
                    // Distance at which a straight flank through the half-height point would have
                    // dropped to wi. With m = 100, h = 10 and wi = 20 it is 16. Beyond 24 buckets
                    // the tail is too long and the edge is set; beyond 16, a new rise also ends
                    // the peak.
                    const float delta = std::abs(m - wi) / half * h;
                    if (wi == 0.0f) {
                        e = i;
                        ends = true;
                    } else if ((flags & kPeaksHoldTenPercent) && wi > 0.1f * m) {
                    } else if (d > 1.5f * delta) {
                        // The edge is fixed but the walk goes on until the curve reaches 0 or
                        // rises, so the rest of the tail is erased with this peak.
                        e = i;
                    } else if (d > delta && turned) {
                        e = i;
                        ends = true;
                    }
                } else if (wi == 0.0f || turned) {
                    ends = true;
                }
                if (ends)
                    break;
                // Below three quarters of the peak height, a rise may count as a valley under
                // kPeaksEndAtRise; nearer the top it is ignored as ripple.
                if (wi < 1.5f * half)
                    low = true;
                a += s;
                i += s;
            }
            // The walk can step one bucket past either end, hence the clamp.
            clear[side] = std::clamp<SInt32>(i, 0, n - 1);
            if (e == p) {
                // No edge was met, so the peak runs to the end of the searched range.
                e = side == 0 ? start : n - 1;
                clear[side] = e;
            }
            edge[side] = e;
        }

        // An edge at the start of the search is extended to bucket 0, so a peak that touches a
        // skipped low end takes in those buckets too.
        const SInt32 lo = edge[0] > start ? edge[0] : 0;
        const SInt32 hi = edge[1];
        const SInt32 clearFrom = clear[0] > start ? clear[0] : 0;
        const SInt32 clearTo = clear[1];

        PeakInfoT peak;
        peak.height = m;
        peak.leftEdge = static_cast<float>(lo) * width;
        peak.rightEdge = static_cast<float>(hi) * width;
        float area = 0.0f;
        for (SInt32 j = lo; j <= hi; ++j)
            area += w[static_cast<size_t>(j)];
        peak.area = area;
        if (flags & kPeaksWeightedPosition) {
            float moment = 0.0f;
            for (SInt32 j = lo; j <= hi; ++j)
                moment += w[static_cast<size_t>(j)] * static_cast<float>(j);
            // The centroid uses plain bucket indices. Values 10, 20, 10 in buckets 5 to 7 give 6,
            // or channel 24 at width 4.
            peak.position = area != 0.0f ? moment / area * width : static_cast<float>(p) * width;
        } else {
            // Otherwise the position is the point that splits the area in half, interpolated
            // within its bucket. For the same values the sum reaches 30 at bucket 6 against a half
            // of 20, so the position is 7 - 10 / 20 = 6.5 buckets, channel 26.
            float sum = 0.0f;
            SInt32 j = lo;
            for (; j <= hi; ++j) {
                sum += w[static_cast<size_t>(j)];
                if (sum >= area * 0.5f)
                    break;
            }
            j = std::min(j, hi);
            const float wj = w[static_cast<size_t>(j)];
            peak.position = (static_cast<float>(j + 1) - (wj != 0.0f ? (sum - area * 0.5f) / wj : 0.0f)) * width;
        }

        // Without erasing the tail as well, its leftovers would turn up as the next peak. assigned
        // also counts what rejected peaks cover.
        for (SInt32 j = clearFrom; j <= clearTo; ++j) {
            assigned += w[static_cast<size_t>(j)];
            w[static_cast<size_t>(j)] = 0.0f;
        }

        bool rejected = false;
        if (!(flags & kPeaksAcceptAll)) {
            // Averages over the peaks counted in k, so the first peak faces only the area test.
            // With a mean height of 200, a later peak is normally rejected below 20. Under
            // kPeaksStrictSmall the limit drops to 2, and kPeaksRejectFlatSmall restores 20 for
            // peaks with less than a quarter of the mean area.
            const float meanHeight = k > 0 ? heightSum / static_cast<float>(k) : 0.0f;
            const float meanArea = k > 0 ? areaSum / static_cast<float>(k) : 0.0f;
            if (area < areaThreshold)
                rejected = true;
            else if (k > 0 && (flags & kPeaksStrictSmall))
                rejected = meanHeight * 0.01f > m ||
                           ((flags & kPeaksRejectFlatSmall) && meanHeight * 0.1f > m && area < 0.25f * meanArea);
            else if (k > 0)
                rejected = meanHeight * 0.1f > m;
            if (!rejected && (flags & kPeaksRejectAtEdges) && (p <= 1 || p > n - 2))
                rejected = true;
        }
        if (rejected) {
            // Checked only after a rejection: once 97 percent of the events are assigned the
            // search stops, otherwise a smaller candidate is tried.
            if (total > 0.0f && assigned / total > 0.97f)
                break;
            continue;
        }
        found.push_back(peak);
        // Peaks within two channels of either end are reported but kept out of the averages, so a
        // pile-up there does not raise the bar for real peaks.
        if (peak.position >= 2.0f && peak.position <= static_cast<float>(fResolution - 2)) {
            ++k;
            heightSum += m;
            areaSum += area;
        }
    }

    // Peaks were found tallest first and are delivered from left to right; the stable sort keeps
    // the taller first at equal positions.
    std::stable_sort(found.begin(), found.end(),
                     [](const PeakInfoT& x, const PeakInfoT& y) { return x.position < y.position; });
    for (const PeakInfoT& peak : found)
        result->InsertItemsAt(1, LArray::index_Last, &peak);
    peaks = result.release();
}

// Runs the channel search and rescales its results to bucket units. Height and area do not depend
// on the channel width and stay as they are.
void GHistogram::BucketFindPeaks(LArray*& peaks, UInt32 flags)
{
    ChannelFindPeaks(peaks, flags);
    const float width = static_cast<float>(fResolution) / static_cast<float>(fNBuckets);
    // LArray counts from 1. Each item is fetched into a local copy, so it has to be written back
    // after the change.
    for (ArrayIndexT i = 1; i <= static_cast<ArrayIndexT>(peaks->GetCount()); ++i) {
        PeakInfoT peak;
        peaks->FetchItemAt(i, &peak);
        peak.position /= width;
        peak.leftEdge /= width;
        peak.rightEdge /= width;
        peaks->SetItemAt(i, &peak);
    }
}
