/*
 * Fits Gaussian G1 and G2 peaks with a polynomial S phase to a DNA histogram and judges the
 * result. Data flows from user slots and buckets into a first estimate, then into a
 * Levenberg-Marquardt run, then into the checks and displayed statistics. A population's state is
 * a flat float array of height, position and width for G1, then the same for G2, which the
 * functions read and change in place. Estimates must come before the fit, because each peak can
 * take its position or width from its partner. Failures travel back as CCFitFailure values, and
 * the cursor is polled for cancellation between steps.
 */
#include "Source/Analysis/Platforms/DNACellCycle/CCPeakFitting.h"

#include "Platform/Framework/LArray.h"
#include "SClass/Utilities/SAnimationCursor.h"
#include "Source/Data/Parameters/GParameter.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr SInt16 kPeakFitIterationTitle = 52;   // "Iteration number "
// The iteration loop gives up looking for a better step once lambda reaches this, and goes on to
// the closing step without reporting a failure.
constexpr float kPeakFitLambdaLimit = 10000.0f;
// Smallest drop in chi-square between two steps that still counts as progress.
constexpr float kPeakFitConvergedChange = 0.1f;
constexpr float kPeakFitSqrt2 = 1.4142135f;
constexpr float kPeakFitSqrt2Pi = 2.5066283f;
constexpr float kPeakFitExpUnderflow = 104.0f;   // expf(-104) rounds to 0

inline SInt32 PeakFitWhole(float x) { return static_cast<SInt32>(x); }

}  // namespace

float CCPeakValue(float x, float h, float m, float w)
{
    // The negated comparison also catches a NaN width, which w <= 0 would let through to the
    // division.
    if (!(w > 0.0f)) return 0.0f;
    const float z = (x - m) / w;
    return h * std::exp(-z * z);
}

void CCPeakValueDeriv(float x, const float* a, float& y, float* dyda)
{
    // Only the derivatives are written here; y keeps what other terms have already added to it.
    if (!(a[2] > 0.0f)) {
        dyda[0] = dyda[1] = dyda[2] = 0.0f;
        return;
    }
    const float z = (x - a[1]) / a[2];
    const float e = std::exp(-z * z);
    y += a[0] * e;
    dyda[0] = e;
    // The slope by position is 2hez/w and the slope by width is 2hez²/w, so the next line needs
    // just one more factor z.
    dyda[1] = a[0] * e * 2.0f * z / a[2];
    dyda[2] = z * dyda[1];
}

float CCBroadenedS(float x, const float* poly, float m1, float w1, float m2, float w2)
{
    float s = 0.0f;
    // Each step of one bucket contributes a Gaussian centred at t, weighted by the polynomial
    // there. With m1 at or above m2 the loop does not run, so the S phase is 0 and the division by
    // m2 - m1 is never reached.
    for (float t = m1; t < m2; t += 1.0f) {
        const float sigma = w1 + (w2 - w1) * (t - m1) / (m2 - m1);
        if (!(sigma > 0.0f)) continue;
        const float z = (x - t) / (sigma * kPeakFitSqrt2);
        // Beyond this exp(-z^2) is 0 in single precision; its slow underflow
        // path would dominate the sum.
        if (z * z > kPeakFitExpUnderflow) continue;
        // Here sigma is a true standard deviation, hence the factors sqrt(2) and sqrt(2 pi). The
        // peak functions use w without that factor, so w there is sqrt(2) times the SD.
        s += (poly[0] + poly[1] * t + poly[2] * t * t) * std::exp(-z * z) / (sigma * kPeakFitSqrt2Pi);
    }
    return s;
}

void CCApplyPeakSlots(float* c, const CCParameterOptions* o)
{
    enum { h1, m1, w1, h2, m2, w2 };
    // Positions are settled before widths, because the CV slots below multiply by them. A G1 based
    // on G2 takes c[m2] as it stands on entry, before G2's own slot is applied.
    switch (CCSlotKind(o[kCCSlotG1Mean])) {
        case BasedOnOther: c[m1] = c[m2] * o[kCCSlotG1Mean].value; break;
        case WithinRange: c[m1] = std::min(o[kCCSlotG1Mean].high, std::max(c[m1], o[kCCSlotG1Mean].low)); break;
        default: break;
    }
    switch (CCSlotKind(o[kCCSlotG2Mean])) {
        case BasedOnOther: c[m2] = c[m1] * o[kCCSlotG2Mean].value; break;
        case WithinRange: c[m2] = std::min(o[kCCSlotG2Mean].high, std::max(c[m2], o[kCCSlotG2Mean].low)); break;
        default: break;
    }
    // Basing one CV on the other keeps w/m equal for both peaks: w2 = 8 at m2 = 200 gives w1 = 4
    // at m1 = 100. A fixed CV is a percentage, so 3 at m1 = 200 gives w1 = 6.
    if (o[kCCSlotG1CV].kind == BasedOnOther) c[w1] = c[w2] * c[m1] / c[m2];
    else if (o[kCCSlotG1CV].kind == FixedToValue) c[w1] = c[m1] * o[kCCSlotG1CV].value * 0.01f;
    if (o[kCCSlotG2CV].kind == BasedOnOther) c[w2] = c[w1] * c[m2] / c[m1];
    else if (o[kCCSlotG2CV].kind == FixedToValue) c[w2] = c[m2] * o[kCCSlotG2CV].value * 0.01f;
}

void CCClampPeak(float* c)
{
    c[0] = std::max(c[0], 0.0f);
    c[1] = std::max(c[1], 0.0f);
    // The position must be clamped first, since it is the upper limit of the width. A position of
    // 0 therefore forces a width of 0, which the peak functions treat as no peak.
    c[2] = std::min(c[1], std::max(c[2], 0.0f));
}

float CCFullestInRange(GHistogram* histogram, float low, float high, float fallback)
{
    // Starting below 0 lets an empty bucket win, so a range without events yields its first
    // bucket. The fallback is returned only when no whole bucket lies in the range.
    float best = -1.0f;
    float position = fallback;
    // Both ends are rounded inwards: a range of 10.2 to 12.9 looks at buckets 11 and 12.
    const SInt32 last = std::min(PeakFitWhole(std::floor(high)), histogram->GetNBuckets() - 1);
    for (SInt32 i = std::max(PeakFitWhole(std::ceil(low)), 0); i <= last; ++i) {
        if (histogram->GetValueAtBucket(i) > best) {
            best = histogram->GetValueAtBucket(i);
            position = static_cast<float>(i);
        }
    }
    return position;
}

float CCFullestWhole(GHistogram* histogram, SInt32 first, SInt32 end)
{
    SInt32 best = 0;
    SInt32 position = 0;
    for (SInt32 i = std::max<SInt32>(first, 0); i < end; ++i) {
        // Fractions are dropped before comparing, so 3.2 and 3.9 tie and the earlier bucket is
        // kept. The end is not checked against the histogram here; callers must limit it to the
        // bucket count.
        const SInt32 v = static_cast<SInt32>(histogram->GetValueAtBucket(i));
        if (v > best) {
            best = v;
            position = i;
        }
    }
    return static_cast<float>(position);
}

void CCEstimateWidth(GHistogram* histogram, const CCParameterOptions& slot, float m, float h, float partnerW,
                     float partnerM, bool downward, float& w)
{
    // A slot of a kind not handled here leaves w as the caller had it.
    if (slot.kind == FixedToValue) {
        w = m * slot.value * 0.01f;
    } else if (slot.kind == BasedOnOther) {
        w = partnerW * m / partnerM;
    } else if (slot.kind == NotFixed) {
        const SInt32 nBuckets = histogram->GetNBuckets();
        // The walk starts in the bucket that holds m and tests the bounds before reading, so it
        // can end one bucket outside the histogram.
        SInt32 k = PeakFitWhole(m);
        if (downward) {
            while (k >= 0 && histogram->GetValueAtBucket(k) > 0.6f * h) --k;
            // With m = 100 and h = 50 the walk stops at the first bucket at or below 30; if that
            // is bucket 93, w becomes 14. A curve of this shape falls to 0.6 h about 0.71 w from
            // its centre, so the estimate starts somewhat wide, near 1.4 times w.
            w = (m - static_cast<float>(k)) * 2.0f;
        } else {
            while (k < nBuckets && histogram->GetValueAtBucket(k) > 0.6f * h) ++k;
            w = (static_cast<float>(k) - m) * 2.0f;
        }
    }
}

bool CCEstimateG1(GHistogram* histogram, const CCParameterOptions* o, float* c)
{
    enum { h1, m1, w1, h2, m2, w2 };
    const CCParameterOptions& mean = o[kCCSlotG1Mean];
    const UInt8 kind = CCSlotKind(mean);
    if (kind == BasedOnOther) {
        // Needs a G2 position already estimated, which is why CCEstimateFirstPopulation runs G2
        // first in this case.
        c[m1] = c[m2] * mean.value;
    } else if (kind == WithinRange) {
        c[m1] = CCFullestInRange(histogram, mean.low, mean.high, c[m1]);
    } else {
        c[m1] = 0.0f;
        // Takes the first listed peak beyond position 5, or the last one when none lies beyond it.
        // Peaks at 3, 60 and 118 give 60; a single peak at 3 gives 3.
        for (const PeakInfoT& peak : CCHistogramPeaks(histogram)) {
            c[m1] = peak.position;
            if (peak.position > 5.0f) break;
        }
        // Zero doubles as the sign that nothing was found, so an empty list ends here.
        if (c[m1] == 0.0f) return false;
    }
    c[h1] = histogram->GetValueAtBucket(PeakFitWhole(c[m1]));
    // The width is measured downwards, on the side away from the S phase, whose events would hold
    // the data up and make the peak look too wide. G2 is measured upwards for the same reason.
    CCEstimateWidth(histogram, o[kCCSlotG1CV], c[m1], c[h1], c[w2], c[m2], true, c[w1]);
    return true;
}

bool CCEstimateG2(GHistogram* histogram, const CCParameterOptions* o, float* c, SInt32 skipFromTop)
{
    enum { h1, m1, w1, h2, m2, w2 };
    const float nBuckets = static_cast<float>(histogram->GetNBuckets());
    const CCParameterOptions& mean = o[kCCSlotG2Mean];
    const UInt8 kind = CCSlotKind(mean);
    if (kind == BasedOnOther) {
        c[m2] = c[m1] * mean.value;
    } else if (kind == WithinRange) {
        c[m2] = CCFullestWhole(histogram, PeakFitWhole(mean.low), PeakFitWhole(std::min(mean.high, nBuckets)));
    } else if (CCSlotKind(o[kCCSlotG1Mean]) == BasedOnOther) {
        // G1 will be derived from G2 here, so there is no G1 position to search around and the
        // peak list has to supply G2 on its own.
        const std::vector<PeakInfoT> peaks = CCHistogramPeaks(histogram);
        c[m2] = peaks.empty() ? 0.0f : peaks.front().position;
        SInt32 skip = skipFromTop;
        for (auto peak = peaks.rbegin(); peak != peaks.rend(); ++peak) {
            // The bounds test comes first, so peaks at or past the last bucket do not use up a
            // skip. With peaks at 50, 100 and 200, a skip of 1 gives 100; a skip of 5 runs out of
            // peaks and leaves the front one, 50.
            if (peak->position < nBuckets && skip-- == 0) {
                c[m2] = peak->position;
                break;
            }
        }
        if (c[m2] == 0.0f) return false;
    } else {
        // G2 is expected near twice G1: with G1 at 60 the search covers buckets 105 to 134, as the
        // end is exclusive.
        c[m2] = CCFullestWhole(histogram, PeakFitWhole(1.75f * c[m1]), PeakFitWhole(std::min(2.25f * c[m1], nBuckets)));
    }
    c[h2] = histogram->GetValueAtBucket(PeakFitWhole(c[m2]));
    CCEstimateWidth(histogram, o[kCCSlotG2CV], c[m2], c[h2], c[w1], c[m1], false, c[w2]);
    return true;
}

CCFitFailure CCEstimateFirstPopulation(GHistogram* histogram, const CCParameterOptions* o, float* c,
                                       SInt32 skipFromTop, const std::function<void()>& crossReference)
{
    enum { h1, m1, w1, h2, m2, w2 };
    const bool g2First = CCSlotKind(o[kCCSlotG1Mean]) == BasedOnOther;
    for (int pass = 0; pass < 2; ++pass) {
        if (SAnimationCursor::AnyTick()) return CCFitFailure::kCancelled;
        // Without g2First, pass 0 is G1 and pass 1 is G2; with it the order is reversed.
        const bool g1 = (pass == 0) != g2First;
        if (g1 && !CCEstimateG1(histogram, o, c)) return CCFitFailure::kNoG1Peak;
        if (!g1 && !CCEstimateG2(histogram, o, c, skipFromTop)) return CCFitFailure::kNoG2Peak;
        // A G2 search where no bucket holds an event finds nothing to fit.
        if (!g1 && !(c[m2] > 0.0f && c[h2] > 0.0f)) return CCFitFailure::kNoG2Peak;
        // Runs after each single estimate, so the second one already sees whatever the callback
        // changed.
        crossReference();
    }
    return CCFitFailure::kNone;
}

void CCEstimateSLine(GHistogram* histogram, SInt32 lo, SInt32 hi, float* poly, std::vector<float>* residuals)
{
    // Both ends are included. If hi is below lo, n is 0, the line becomes flat at 0 and the
    // residuals are emptied.
    const SInt32 n = std::max<SInt32>(hi - lo + 1, 0);
    std::vector<float> v(static_cast<size_t>(n));
    for (SInt32 k = 0; k < n; ++k) v[static_cast<size_t>(k)] = histogram->GetValueAtBucket(lo + k);
    float intercept = 0.0f;
    const float slope = n > 0 ? Slope(v.data(), n, &intercept) : 0.0f;
    // The line was fitted against k counted from lo, so the intercept is moved back to bucket 0.
    // With lo = 100, slope 0.5 and intercept 20, poly[0] is -30, and the line at bucket 100 is
    // again 20.
    poly[0] = intercept - static_cast<float>(lo) * slope;
    poly[1] = slope;
    poly[2] = 0.0f;
    if (residuals == nullptr) return;
    residuals->resize(static_cast<size_t>(n));
    for (SInt32 k = 0; k < n; ++k)
        (*residuals)[static_cast<size_t>(k)] = v[static_cast<size_t>(k)] - (slope * static_cast<float>(k) + intercept);
}

bool CCHasFitData(GHistogram* histogram)
{
    // Uses the same threshold as the point selection in CCFitAllCoefficients, so a true result
    // means that fit has at least one point.
    for (SInt32 i = 0; i < histogram->GetNBuckets(); ++i)
        if (histogram->GetValueAtBucket(i) > 0.1f) return true;
    return false;
}

CCFitFailure CCFitAllCoefficients(GHistogram* histogram, float* a, SInt32 na, std::vector<bool> held,
                                  const std::vector<SInt32>& droppable, MRQModelFunc model,
                                  const std::function<void()>& crossReference, SAnimationCursor& cursor)
{
    std::vector<float> xs, ys;
    for (SInt32 i = 0; i < histogram->GetNBuckets(); ++i) {
        const float y = histogram->GetValueAtBucket(i);
        // Buckets at or below the threshold are left out altogether and not fitted as zeros, so
        // the points in xs may have gaps.
        if (!(y > 0.1f)) continue;
        xs.push_back(static_cast<float>(i));
        ys.push_back(y);
    }
    if (xs.empty()) return CCFitFailure::kTooFewEvents;
    std::vector<float> sigs(xs.size(), 1.0f);
    std::vector<SInt32> lista(static_cast<size_t>(na), 0);
    SInt32 mfit = 0;
    // Packs the indices of the free coefficients into the front of lista; entries from mfit on are
    // stale and must not be read. It has to run again whenever held changes.
    auto listFitted = [&] {
        mfit = 0;
        for (SInt32 k = 0; k < na; ++k)
            if (!held[static_cast<size_t>(k)]) lista[static_cast<size_t>(mfit++)] = k;
    };
    listFitted();
    std::vector<float> covar(static_cast<size_t>(na * na)), alpha(static_cast<size_t>(na * na));
    MRQFitState state;
    const SInt32 n = static_cast<SInt32>(xs.size());
    float chisq = 0.0f;
    // A negative lambda tells MRQMin to initialise its state, so it is set at the start and again
    // after peaks are dropped.
    float lambda = -1.0f;
    auto step = [&] {
        return MRQMin(state, xs.data(), ys.data(), sigs.data(), n, a, na, lista.data(), mfit, covar.data(),
                      alpha.data(), na, chisq, model, lambda);
    };
    // A droppable peak whose derivatives vanish (no height, or too narrow to
    // reach a bucket) leaves the curvature matrix singular: it is held out of
    // the fit, absent, and the fit starts again without it.
    auto dropVanishedPeaks = [&] {
        bool dropped = false;
        // Takes out all droppable peaks still in the fit at once and marks them held. A second
        // call then finds none and returns false, which bounds the retry loop in stepOrRestart.
        for (SInt32 p : droppable) {
            if (held[static_cast<size_t>(p)]) continue;
            held[static_cast<size_t>(p)] = held[static_cast<size_t>(p + 1)] = held[static_cast<size_t>(p + 2)] = true;
            // Height and width go to 0 so that the peak adds nothing, while its position is kept.
            a[p] = a[p + 2] = 0.0f;
            dropped = true;
        }
        if (dropped) {
            listFitted();
            lambda = -1.0f;
        }
        return dropped;
    };
    // One step; a singular step with a peak to drop starts the fit again.
    auto stepOrRestart = [&](bool& restarted) {
        restarted = false;
        unsigned char code = step();
        while (code == kMRQSingular && dropVanishedPeaks()) {
            restarted = true;
            code = step();
        }
        return code;
    };
    // A singular step with nothing left to drop ends up here as not converged, like any other code
    // except too few points.
    auto failure = [](unsigned char code) {
        return code == kMRQTooFewPoints ? CCFitFailure::kTooFewEvents : CCFitFailure::kNotConverged;
    };
    auto iterationTitle = [&](SInt32 j) {
        SString title(SAnimationCursor::TaskTitle(kPeakFitIterationTitle).c_str());
        title.Append(j);
        cursor.SetTitle(title);
    };

    if (SAnimationCursor::AnyTick()) return CCFitFailure::kCancelled;
    iterationTitle(1);
    bool restarted = false;
    if (const unsigned char code = stepOrRestart(restarted); code != kMRQOk) return failure(code);
    crossReference();
    // Negative means there is no earlier chi-square to compare with, so the step of iteration 2
    // can never count as converged.
    float previousChi = -1.0f;
    for (SInt32 j = 2; lambda < kPeakFitLambdaLimit; ++j) {
        iterationTitle(j);
        if (SAnimationCursor::AnyTick()) return CCFitFailure::kCancelled;
        const float previousLambda = lambda;
        if (const unsigned char code = stepOrRestart(restarted); code != kMRQOk) return failure(code);
        // A step counts as converged only if lambda did not rise, since a rejected step raises
        // lambda and leaves chi-square unchanged, which would look like no progress left. A drop
        // from 250.30 to 250.25 ends the loop; a restart makes the old chi-square meaningless.
        const bool converged = !restarted && lambda <= previousLambda && previousChi > 0.0f &&
                               previousChi - chisq < kPeakFitConvergedChange;
        // The callback runs before the convergence exit, so the last iteration's coefficients get
        // it too.
        crossReference();
        if (converged) break;
        previousChi = restarted ? -1.0f : chisq;
    }
    // Lambda 0 asks MRQMin for its closing evaluation at the final coefficients. The matrices are
    // discarded, but an error code from it still fails the whole fit.
    lambda = 0.0f;
    const unsigned char code = step();
    return code == kMRQOk ? CCFitFailure::kNone : failure(code);
}

float CCBucketsPerUnit(GHistogram* histogram)
{
    // Histograms built apart from a sample span their resolution.
    const float nBuckets = static_cast<float>(histogram->GetNBuckets());
    GParameter* parm = histogram->GetParm();
    if (parm == nullptr) return nBuckets / static_cast<float>(histogram->GetResolution());
    // With 256 buckets over a data range of 1024 and a gain of 2, this is 0.5 buckets per unit, so
    // a mean at bucket 50 is shown as 100.
    return nBuckets / static_cast<float>(parm->GetDataRange(true)) * parm->GetGain();
}

bool CCPeakModelAttribute(CCModel& model, GHistogram* histogram, SInt16 code, bool split, const char* name,
                          const float* c, float belowEnd, float aboveStart, SString& text)
{
    enum { h1, m1, w1, h2, m2, w2 };
    const float events = static_cast<float>(histogram->GetTotal());
    // Data minus model, summed over buckets and given as a percentage of all events. It is
    // negative where the model lies above the data.
    auto residual = [&](SInt32 first, float end) {
        float sum = 0.0f;
        for (SInt32 i = first; static_cast<float>(i) < end; ++i) {
            float total = 0.0f, g1 = 0.0f, s = 0.0f, g2 = 0.0f;
            model.GetModelValue(static_cast<float>(i), total, histogram, g1, s, g2);
            sum += histogram->GetValueAtBucket(i) - total;
        }
        return sum / events * 100.0f;
    };
    float value = 0.0f;
    switch (code) {
        case kAttrModel: text.Assign(name); return true;
        case kAttrRMSD: value = model.GetRMS(); break;
        case kAttrRMSV: value = model.GetRMS() / events * 1000.0f; break;
        // The area under h exp(-((x - m) / w)^2) is h w sqrt(pi). With h = 100, w = 4 and 10000
        // events that is about 709 events, or 7.1 %.
        case kAttrPctG1: value = c[h1] * c[w1] * kCCSqrtPi / events * 100.0f; break;
        case kAttrPctS: case kAttrPctS1: case kAttrPctS2: case kAttrPctS3: case kAttrPctS4:
            model.GetSPhaseAttribute(histogram, code, split, text);
            return true;
        case kAttrPctG2: value = c[h2] * c[w2] * kCCSqrtPi / events * 100.0f; break;
        case kAttrG1Mean: value = c[m1] / CCBucketsPerUnit(histogram); break;
        case kAttrG2Mean: value = c[m2] / CCBucketsPerUnit(histogram); break;
        // The inverse of the fixed CV slot, so a width set from a CV of 3 reads back as 3.
        case kAttrG1CV: value = c[w1] / c[m1] * 100.0f; break;
        case kAttrG2CV: value = c[w2] / c[m2] * 100.0f; break;
        case kAttrPctBelowG1: value = residual(0, belowEnd); break;
        case kAttrPctAboveG2: value = residual(PeakFitWhole(aboveStart), static_cast<float>(histogram->GetNBuckets())); break;
        default: return false;
    }
    text.Assign(value, 0);
    return true;
}

bool CCG2SoughtFreely(const CCParameterOptions* options, SInt16 g1MeanSlot, SInt16 g2MeanSlot)
{
    // Matches the case in which CCEstimateG2 searches from 1.75 to 2.25 times G1.
    return CCSlotKind(options[g2MeanSlot]) == NotFixed && CCSlotKind(options[g1MeanSlot]) != BasedOnOther;
}

CCFitFailure CCCollapsedFit(const float* c, std::initializer_list<SInt32> peaks, CCFitFailure failure)
{
    if (failure != CCFitFailure::kNotConverged) return failure;
    for (SInt32 at : peaks)
        if (!(c[at] > 0.0f) || !(c[at + 1] > 0.0f) || !(c[at + 2] >= kCCMinPeakWidth))
            return CCFitFailure::kPeakCollapsed;
    return failure;
}

namespace {

// The events of the whole buckets within half a width of x.
double CCEventsNear(GHistogram* histogram, float x, float w)
{
    double events = 0.0;
    // Counts whole buckets only: x = 100 and w = 5 cover buckets 98 to 102. Bounds are not checked
    // here, so callers must pass a window inside the histogram.
    for (SInt32 i = SInt32(std::ceil(x - 0.5f * w)); float(i) <= x + 0.5f * w; ++i) events += histogram->EventsAt(i);
    return events;
}

// Whether the peak at m of width w stands out of the data (kCCStandOutWidths).
bool CCStandsOut(GHistogram* histogram, float m, float w, SInt32 firstData, SInt32 lastData)
{
    // The first and last buckets hold what fell off the scale.
    const float low = float(std::max<SInt32>(firstData, 1));
    const float high = float(std::min(lastData, histogram->GetNBuckets() - 2));
    const double centre = CCEventsNear(histogram, m, w);
    for (float side : {m - kCCStandOutWidths * w, m + kCCStandOutWidths * w}) {
        // A side whose window is not wholly inside the data is skipped; if both are, the peak
        // passes without a comparison.
        if (side - 0.5f * w < low || side + 0.5f * w > high) continue;
        const double flank = CCEventsNear(histogram, side, w);
        // A centre of 400 events against 225 passes, as 175 exceeds 2 * sqrt(625) = 50. A centre
        // of 120 against 100 fails, as 20 is below about 29.7.
        if (centre - flank <= kCCStandOutNoise * std::sqrt(centre + flank)) return false;
    }
    return true;
}

}  // namespace

CCFitFailure CCCheckPeakFit(CCModel& model, GHistogram* histogram, std::initializer_list<CCCheckedPeak> peaks,
                            std::initializer_list<SInt16> shareCodes, std::initializer_list<SInt16> residualCodes,
                            bool secondSPhase)
{
    if (histogram->GetTotal() < kCCMinFitEvents) return CCFitFailure::kTooFewEvents;
    const float* c = model.GetCoefficients();
    // Coefficients must be known to be finite before the range tests below can be relied on.
    for (SInt32 i = 0; i < model.GetNCoefficients(); ++i)
        if (!std::isfinite(c[i])) return CCFitFailure::kNotConverged;
    if (!std::isfinite(model.GetRMS())) return CCFitFailure::kNotConverged;
    const SInt32 nBuckets = histogram->GetNBuckets();
    SInt32 firstData = 0, lastData = 0;
    histogram->GetRange(firstData, lastData);
    for (const CCCheckedPeak& peak : peaks) {
        const float h = c[peak.at], m = c[peak.at + 1], w = c[peak.at + 2];
        const bool g2 = peak.g1At >= 0;
        if (!(m > 0.0f) || !(w >= kCCMinPeakWidth)) return CCFitFailure::kPeakCollapsed;
        if (!(h > 0.0f)) return g2 ? CCFitFailure::kNoG2Peak : CCFitFailure::kPeakCollapsed;
        if (g2 && !(m > c[peak.g1At + 1])) return CCFitFailure::kNoG2Peak;
        // Together with the off-scale test below, this keeps the window of w around m inside the
        // histogram, as CCEventsNear requires.
        if (w >= m) return CCFitFailure::kPeakTooBroad;
        // Events beyond the scale pile up in its last bucket: a "peak" there
        // is no measured one.
        if (m + w > float(nBuckets - 1)) return CCFitFailure::kPeakOffScale;
        // Where the data stop within a width of a peak, or where it would
        // still put events, its position and share are the cut's.
        if (m < float(firstData) || m > float(lastData)) return CCFitFailure::kPeakCut;
        for (SInt32 beyond : {firstData - 1, lastData + 1}) {
            // Where the data reach the end of the histogram there is no empty bucket beyond, so
            // that side cannot show a cut.
            if (beyond < 0 || beyond >= nBuckets) continue;
            // With data ending at 200 and a peak at 195 of width 4, bucket 201 is 6 away. A height
            // of 100 still puts about 10.5 events there and is cut; a height of 20 puts about 2.1
            // and passes.
            if (std::fabs(float(beyond) - m) < w || CCPeakValue(float(beyond), h, m, w) > kCCCutPeakEvents)
                return CCFitFailure::kPeakCut;
        }
        // A G2 that wandered off twice its G1 is another population's peak.
        if (g2 && peak.twice && std::fabs(m / c[peak.g1At + 1] - 2.0f) > 2.0f * kCCG2RatioTolerance)
            return CCFitFailure::kNoG2Peak;
        if (!CCStandsOut(histogram, m, w, firstData, lastData))
            return g2 ? CCFitFailure::kNoG2Peak : CCFitFailure::kNoG1Peak;
    }
    for (bool second : {false, true}) {
        if (second && !secondSPhase) break;
        double below = 0.0, noise = 0.0, above = 0.0;
        for (SInt32 i = 0; i < nBuckets; ++i) {
            // Summed bucket by bucket, so that a dip in one place is not cancelled by a surplus
            // elsewhere.
            const float s = model.GetSPhaseTotals(histogram, i, i + 1, second);
            if (!std::isfinite(s)) return CCFitFailure::kNotConverged;
            if (s >= 0.0f) {
                above += s;
            } else {
                below -= s;
                noise += histogram->EventsAt(i);
            }
        }
        // With no events there the uncertainty is still about one.
        if (below > std::max(kCCNegativeSPhaseShare * above, std::sqrt(std::max(noise, 1.0))))
            return CCFitFailure::kNegativeSPhase;
        // No S-phase share, whole or a quarter, can then exceed this one.
        if (above > double(histogram->GetTotal())) return CCFitFailure::kShareOutOfRange;
    }
    // The values as they are shown: their texts read back.
    auto value = [&](SInt16 code, float& v) {
        SString text;
        model.GetModelAttribute(histogram, code, false, text);
        return text.CopyTo(v) == 1 && std::isfinite(v);
    };
    for (SInt16 code : shareCodes) {
        float v = 0.0f;
        if (!value(code, v)) return CCFitFailure::kNotConverged;
        if (v < 0.0f || v > 100.0f) return CCFitFailure::kShareOutOfRange;
    }
    for (SInt16 code : residualCodes) {
        float v = 0.0f;
        if (!value(code, v)) return CCFitFailure::kNotConverged;
        // Residuals may be negative, as the model can exceed the data, so their lower limit is
        // -100 and not 0.
        if (v < -100.0f || v > 100.0f) return CCFitFailure::kShareOutOfRange;
    }
    return CCFitFailure::kNone;
}
