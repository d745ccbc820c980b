/*
 * Fits two Gaussian peaks by repeated refinement and takes the S phase from the measured bucket
 * heights instead of a curve of its own. ComputeModel estimates each peak, then calls Iterate,
 * which sets the edge offsets from the data beside the peaks and refits both. It stops when no
 * peak coefficient changes by 2.5 percent or more, or after 51 rounds. All of this works on
 * fCoefficients, which the value, boundary and attribute methods read afterwards.
 */
#include "Source/Analysis/Platforms/DNACellCycle/CCWatsonPragmatic.h"

#include "Platform/Framework/LArray.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "SClass/Utilities/SAnimationCursor.h"
#include "Source/Data/GraphingAlgsAndObjs/GHistogram.h"
#include "Source/Analysis/Platforms/DNACellCycle/CCPeakFitting.h"
#include "Source/Analysis/Platforms/DNACellCycle/NonLinearFitting.h"
#include "Source/Data/Parameters/ParameterKinds.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

const RGBColor gWatsonModelColor = {0, 0, 65535};

namespace {

constexpr SInt16 kWatsonFittingTitle = 42;    // "Fitting Watson Model..."
constexpr SInt16 kInitialEstimatesTitle = 43;  // "Initial Estimates"
constexpr SInt16 kIterationTitle = 52;         // "Iteration number "
constexpr SInt32 kWatsonMaxIterations = 51;
constexpr float kWatsonConvergedChange = 0.025f;

inline float WatsonValue(GHistogram* histogram, float x) { return histogram->GetValueAtBucket(static_cast<SInt32>(x)); }

inline SInt32 Whole(float x) { return static_cast<SInt32>(x); }

// A high limit below the low one stands for no limit at all, while WatsonFixed pins a value by
// making both limits equal.
Bound WatsonFree() { return Bound{0.0f, -1.0f}; }
Bound WatsonFixed(float v) { return Bound{v, v}; }

// The smallest offset -3, -2.95, ... (101 values) whose erfc(-v) reaches t.
bool WatsonEdgeOffset(float t, float& offset)
{
    // erfc(-v) rises with v, so the first hit is the smallest offset. For t = 0.5 the value at
    // -0.50 is 0.480 and at -0.45 it is 0.525, so the result is -0.45. On failure offset is left
    // as it was.
    for (int k = 0; k <= 100; ++k) {
        const float v = -3.0f + 0.05f * static_cast<float>(k);
        if (CERFC(-v) >= t) {
            offset = v;
            return true;
        }
    }
    return false;
}

}  // namespace

CCWatsonPragmatic::CCWatsonPragmatic() { SetNCoefficients(kCount); }

void CCWatsonPragmatic::WriteModel(SCommonStreamIO& stream) { stream << static_cast<SInt16>(kCCTypeWatson); }

bool CCWatsonPragmatic::AttributeApplicable(SInt16 code, bool split) const
{
    return CCAttributeApplicable(kCCModelWatson, code, split);
}

// Scales the bucket height y by the difference of two edges. Well between the peaks the first erfc
// is near 2 and the second near 0, so the result is y; far below G1 both are near 0 and far above
// G2 both near 2, so it is 0. With kE1 at -0.45 the lower edge is half way up 0.45 widths above
// the G1 mean.
float CCWatsonPragmatic::SValue(float x, float y)
{
    const float* c = fCoefficients;
    return 0.5f * y * (CERFC(-((x - c[kM1]) / c[kW1] + c[kE1])) - CERFC(c[kE2] - (x - c[kM2]) / c[kW2]));
}

bool CCWatsonPragmatic::GetModelValue(float x, float& total, GHistogram* histogram, float& g1, float& s, float& g2)
{
    const float* c = fCoefficients;
    if (x < 0.0f || x > static_cast<float>(histogram->GetNBuckets())) {
        total = g1 = s = g2 = 0.0f;
        return true;
    }
    const float z1 = (x - c[kM1]) / c[kW1];
    const float z2 = (x - c[kM2]) / c[kW2];
    g1 = c[kH1] * std::exp(-z1 * z1);
    g2 = c[kH2] * std::exp(-z2 * z2);
    // S is a share of the data in this bucket, so the curve follows the histogram's own bumps and
    // cannot be computed without it.
    s = SValue(x, WatsonValue(histogram, x));
    total = g1 + s + g2;
    return true;
}

void CCWatsonPragmatic::GetSPhaseBounds(SInt32 nBuckets, SInt32& low, SInt32& high)
{
    const float* c = fCoefficients;
    PeakSPhaseBounds(nBuckets, c[kM1], c[kW1], c[kM2], c[kW2], low, high);
}

bool CCWatsonPragmatic::GetBoundary(GHistogram* histogram, float& low, float& high)
{
    if (!fValid) return false;
    const float* c = fCoefficients;
    low = std::max(0.0f, c[kM1] - 4.0f * c[kW1]);
    high = std::min(static_cast<float>(histogram->GetNBuckets()), c[kM2] + 4.0f * c[kW2]);
    return true;
}

void CCWatsonPragmatic::DrawOtherComponents(SDimension16 size, float xLow, float xHigh, float yLow, float yHigh,
                                            GHistogram* histogram, bool fill)
{
    DrawTransientComponent(size, xLow, xHigh, yLow, yHigh, histogram, 2, fill, kCCPattern4);
}

bool CCWatsonPragmatic::GetModelAttribute(GHistogram* histogram, SInt16 code, bool split, SString& text)
{
    text.Clear();
    const char* name = kQyntelCCModelNames[kCCModelWatson];
    if (!fValid) return InvalidModelAttribute(code, split, name, text);
    const float* c = fCoefficients;
    return CCPeakModelAttribute(*this, histogram, code, split, name, c,
                                std::min(static_cast<float>(histogram->GetNBuckets()), c[kM1]), std::max(c[kM2], 0.0f),
                                text);
}

// ---- the fit --------------------------------------------------------------------------------------

void CCWatsonPragmatic::ApplyConstraints(float* c, const CCParameterOptions* o)
{
    // The array is an argument so that Iterate can constrain its trial copy before it measures the
    // change, leaving fCoefficients alone until then.
    CCApplyPeakSlots(c, o);
    CCClampPeak(c + kH1);
    CCClampPeak(c + kH2);
}

void CCWatsonPragmatic::SetCrossReferencedParameters(CCParameterOptions* options)
{
    ApplyConstraints(fCoefficients, options);
}

// Refines the shared estimate with a Gaussian fit, unless the mean derives from G2 and must not
// move by itself. The fit window leans away from the S phase, which would distort the upper flank:
// mean 200 and width 10 use buckets 170 to 210. A width tied to a CV is kept fixed.
bool CCWatsonPragmatic::EstimateG1(GHistogram* histogram, const CCParameterOptions* o)
{
    float* c = fCoefficients;
    if (!CCEstimateG1(histogram, o, c)) return false;
    const CCParameterOptions& mean = o[kCCSlotG1Mean];
    const UInt8 meanKind = CCSlotKind(mean);
    const UInt8 widthKind = o[kCCSlotG1CV].kind;
    if (meanKind != BasedOnOther) {
        const Bound meanBound = meanKind == WithinRange ? Bound{mean.low, mean.high} : WatsonFree();
        const bool widthHeld = widthKind == BasedOnOther || widthKind == FixedToValue;
        FitGaussian(histogram, false, Whole(c[kM1] - 3.0f * c[kW1]), Whole(c[kM1] + c[kW1]), c[kH1], c[kM1], c[kW1],
                    meanBound, widthHeld ? WatsonFixed(c[kW1]) : WatsonFree());
    }
    return true;
}

bool CCWatsonPragmatic::EstimateG2(GHistogram* histogram, const CCParameterOptions* o)
{
    float* c = fCoefficients;
    if (!CCEstimateG2(histogram, o, c, 0)) return false;
    const CCParameterOptions& mean = o[kCCSlotG2Mean];
    const UInt8 meanKind = CCSlotKind(mean);
    const UInt8 widthKind = o[kCCSlotG2CV].kind;
    if (meanKind != BasedOnOther) {
        const Bound meanBound = meanKind == WithinRange ? Bound{mean.low, mean.high} : WatsonFree();
        const bool widthHeld = widthKind == BasedOnOther || widthKind == FixedToValue;
        // The window mirrors that of G1, with the S phase now on the lower side: mean 400 and
        // width 15 use buckets 385 to 445.
        FitGaussian(histogram, false, Whole(c[kM2] - c[kW2]), Whole(c[kM2] + 3.0f * c[kW2]), c[kH2], c[kM2], c[kW2],
                    meanBound, widthHeld ? WatsonFixed(c[kW2]) : WatsonFree());
    }
    return true;
}

// Sets the edge offsets in fCoefficients at once, but refits the peaks in the copy next. Windows
// and bounds thus come from the previous round for both peaks, and the old values are still there
// to measure change against.
bool CCWatsonPragmatic::Iterate(GHistogram* histogram, const CCParameterOptions* o, float& change)
{
    float* c = fCoefficients;
    SInt32 lo = Whole(c[kM1] + 3.0f * c[kW1]);
    SInt32 hi = Whole(c[kM2] - 3.0f * c[kW2]);
    // Peaks too close together leave no gap, so the middle half between the means is used. Means
    // 200 and 240 with widths of 10 give 230 and 210, which become 210 and 230.
    if (hi - lo <= 2) {
        lo = Whole(c[kM1] + 0.25f * (c[kM2] - c[kM1]));
        hi = Whole(c[kM1] + 0.75f * (c[kM2] - c[kM1]));
    }
    const SInt32 n = std::clamp<SInt32>((hi - lo) / 4, 3, 20);
    float sumLo = 0.0f, sumHi = 0.0f;
    for (SInt32 i = 0; i < n; ++i) {
        sumLo += histogram->GetValueAtBucket(lo + i);
        sumHi += histogram->GetValueAtBucket(hi - i);
    }
    // Compares the mean level beside the peak with the height at the peak, at most 1, and halves
    // it. A level of 90 against 300 gives 0.3, so tLo is 0.15 and the offset found is -1.0.
    const float tLo = 0.5f * std::min(1.0f, sumLo / static_cast<float>(n) / WatsonValue(histogram, c[kM1]));
    const float tHi = 0.5f * std::min(1.0f, sumHi / static_cast<float>(n) / WatsonValue(histogram, c[kM2]));
    if (!WatsonEdgeOffset(tLo, c[kE1]) || !WatsonEdgeOffset(tHi, c[kE2])) return false;

    float next[kCount];
    std::copy(c, c + kCount, next);
    auto meanBound = [&](const CCParameterOptions& slot, float otherMean) {
        const UInt8 kind = CCSlotKind(slot);
        if (kind == WithinRange) return Bound{slot.low, slot.high};
        if (kind == BasedOnOther) return WatsonFixed(otherMean * slot.value);
        return WatsonFree();
    };
    auto widthBound = [&](const CCParameterOptions& slot, float mean, float otherRatio) {
        if (slot.kind == BasedOnOther) return WatsonFixed(mean * otherRatio);
        if (slot.kind == FixedToValue) return WatsonFixed(mean * slot.value * 0.01f);
        return WatsonFree();
    };
    // The bounds are fixed before either refit, so a dependent peak is still bound to its
    // partner's old values. ApplyConstraints after each refit works on the new ones.
    const Bound g1Mean = meanBound(o[kCCSlotG1Mean], c[kM2]);
    const Bound g1Width = widthBound(o[kCCSlotG1CV], c[kM1], c[kW2] / c[kM2]);
    const Bound g2Mean = meanBound(o[kCCSlotG2Mean], c[kM1]);
    const Bound g2Width = widthBound(o[kCCSlotG2CV], c[kM2], c[kW1] / c[kM1]);
    auto refitG1 = [&] {
        FitGaussian(histogram, true, Whole(c[kM1] - 3.0f * c[kW1]), Whole(c[kM1] + c[kW1]), next[kH1], next[kM1],
                    next[kW1], g1Mean, g1Width);
        ApplyConstraints(next, o);
    };
    auto refitG2 = [&] {
        FitGaussian(histogram, true, Whole(c[kM2] - 3.0f * c[kW2]), Whole(c[kM2] + c[kW2]), next[kH2], next[kM2],
                    next[kW2], g2Mean, g2Width);
        ApplyConstraints(next, o);
    };
    // The independent peak is refitted first, because the other takes its mean from it.
    if (CCSlotKind(o[kCCSlotG1Mean]) == BasedOnOther) {
        refitG2();
        refitG1();
    } else {
        refitG1();
        refitG2();
    }
    change = 0.0f;
    for (SInt32 i = kH1; i <= kW2; ++i) {
        // A coefficient that was 0 changes by nothing if it stays 0, else wholly.
        const float d = c[i] == 0.0f ? (next[i] == 0.0f ? 0.0f : 1.0f) : std::fabs(next[i] - c[i]) / c[i];
        // Changes are relative, so heights and widths weigh alike: 500 to 510 counts 0.02, 10 to
        // 10.3 counts 0.03, and the larger one decides.
        change = std::max(change, d);
    }
    // Only the six peak values are copied back, as the two offsets were written to c directly.
    std::copy(next, next + kE1, c);
    return true;
}

bool CCWatsonPragmatic::ComputeModel(GHistogram* histogram, CCParameterOptions* options)
{
    histogram->Smooth(-1, 0, histogram->GetNBuckets() - 1);
    SAnimationCursor cursor(0, 0, 0, kWatsonFittingTitle);
    cursor.SetTitle(kInitialEstimatesTitle);
    if (histogram->GetTotal() < kCCMinFitEvents) return Fail(CCFitFailure::kTooFewEvents);

    const bool g2First = CCSlotKind(options[kCCSlotG1Mean]) == BasedOnOther;
    for (int pass = 0; pass < 2; ++pass) {
        if (SAnimationCursor::AnyTick()) return Fail(CCFitFailure::kCancelled);
        const bool g1 = (pass == 0) != g2First;
        if (g1 && !EstimateG1(histogram, options)) return Fail(CCFitFailure::kNoG1Peak);
        if (!g1 && !EstimateG2(histogram, options)) return Fail(CCFitFailure::kNoG2Peak);
        SetCrossReferencedParameters(options);
    }
    // The edges divide by both peaks' heights and widths.
    const float* c = fCoefficients;
    // Written as a negated test so that a NaN fails as well.
    if (!(c[kH1] > 0.0f && c[kW1] > 0.0f)) return Fail(CCFitFailure::kPeakCollapsed);
    if (!(c[kH2] > 0.0f && c[kM2] > c[kM1])) return Fail(CCFitFailure::kNoG2Peak);
    if (!(c[kW2] > 0.0f)) return Fail(CCFitFailure::kPeakCollapsed);
    for (SInt32 j = 1;; ++j) {
        SString title(SAnimationCursor::TaskTitle(kIterationTitle).c_str());
        title.Append(j);
        cursor.SetTitle(title);
        if (SAnimationCursor::AnyTick()) return Fail(CCFitFailure::kCancelled);
        float change = 0.0f;
        if (!Iterate(histogram, options, change)) return Fail(CCFitFailure::kNotConverged);
        // Reaching the round limit counts as success just like convergence; only a cancel or a
        // failed Iterate ends the loop otherwise.
        if (j >= kWatsonMaxIterations || change < kWatsonConvergedChange) return true;
    }
}

CCFitFailure CCWatsonPragmatic::CheckFit(GHistogram* histogram, const CCParameterOptions* options)
{
    const bool twice = CCG2SoughtFreely(options, kCCSlotG1Mean, kCCSlotG2Mean);
    return CCCheckPeakFit(*this, histogram, {{kH1, -1}, {kH2, kH1, twice}},
                          {kAttrPctG1, kAttrPctG2},
                          {kAttrPctBelowG1, kAttrPctAboveG2});
}
