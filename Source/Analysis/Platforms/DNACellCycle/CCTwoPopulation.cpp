/*
 * Fits a histogram as the sum of two populations and answers later questions from one shared
 * array, fCoefficients. ComputeModel estimates the peaks, then the S polynomials, and hands the
 * whole array to a joint fit that evaluates TwoPopValueDeriv. SetCrossReferencedParameters runs
 * after each second-population estimate and is also passed to the fit, so values tied to another
 * peak follow it. The drawing, total and attribute methods then read the array, using the second
 * G2 and S phase only when fDividing is set.
 */
#include "Source/Analysis/Platforms/DNACellCycle/CCTwoPopulation.h"

#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "SClass/Utilities/SAnimationCursor.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "Source/Data/GraphingAlgsAndObjs/GHistogram.h"
#include "Source/Analysis/Platforms/DNACellCycle/CCPeakFitting.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>

const RGBColor g2PopModelColor = {65535, 0, 0};

namespace {

constexpr SInt16 kTwoPopFittingTitle = 45;   // "Fitting 2Pop Model..."
constexpr SInt16 kTwoPopEstimatesTitle = 43;  // "Initial Estimates"

inline SInt32 TwoPopWhole(float x) { return static_cast<SInt32>(x); }

inline float TwoPopPeak(float x, const float* a) { return CCPeakValue(x, a[0], a[1], a[2]); }

inline float TwoPopPoly(float x, const float* p) { return p[0] + p[1] * x + p[2] * x * x; }

}  // namespace

CCTwoPop::CCTwoPop(bool dividing) : fDividing(dividing) { SetNCoefficients(VariantCount()); }

void CCTwoPop::WriteModel(SCommonStreamIO& stream)
{
    stream << static_cast<SInt16>(fDividing ? kCCTypeTwoPopDividing : kCCTypeTwoPop);
}

void CCTwoPop::ReadFromStream(SCommonStreamIO& stream)
{
    CCModel::ReadFromStream(stream);
    // A record with another count would be read past its end later.
    if (fNCoefficients != VariantCount()) SetNCoefficients(VariantCount());
}

bool CCTwoPop::AttributeApplicable(SInt16 code, bool split) const
{
    return CCAttributeApplicable(fDividing ? kCCModelTwoDividing : kCCModelTwoPops, code, split);
}

// Evaluates the fitted curve at x and its derivative for each coefficient. The parts add into y,
// which therefore starts at 0. The S phases are cut off sharply at the peak means, and the
// derivatives for the means leave out the effect of moving those cuts.
bool CCTwoPop::TwoPopValueDeriv(float x, float* a, float& y, float* dyda, SInt32 na)
{
    y = 0.0f;
    CCPeakValueDeriv(x, a + kH1, y, dyda + kH1);
    CCPeakValueDeriv(x, a + kH2, y, dyda + kH2);
    auto polynomial = [&](SInt32 at, float low, float high) {
        if (low <= x && x <= high) {
            y += TwoPopPoly(x, a + at);
            dyda[at] = 1.0f;
            dyda[at + 1] = x;
            dyda[at + 2] = x * x;
        } else {
            dyda[at] = dyda[at + 1] = dyda[at + 2] = 0.0f;
        }
    };
    polynomial(kC0, a[kM1], a[kM2]);
    CCPeakValueDeriv(x, a + kH3, y, dyda + kH3);
    // na is 12 or 18. At 12 the array ends where kH4 would begin, so the second G2 and its S must
    // not be touched.
    if (na > kCountSingle) {
        CCPeakValueDeriv(x, a + kH4, y, dyda + kH4);
        polynomial(kD0, a[kM3], a[kM4]);
    }
    return true;
}

void CCTwoPop::AllSValues(float x, float /*y*/, float& s1, float& s2)
{
    const float* c = fCoefficients;
    s1 = c[kM1] <= x && x <= c[kM2] ? TwoPopPoly(x, c + kC0) : 0.0f;
    s2 = fDividing && c[kM3] <= x && x <= c[kM4] ? TwoPopPoly(x, c + kD0) : 0.0f;
}

// Splits the model at x into its parts. The S phases go through CCBroadenedS with the means and
// widths of the peaks on either side, where the fit uses a sharp cut, so total can differ from
// TwoPopValueDeriv near the means.
bool CCTwoPop::GetAllModelValues(float x, float& total, GHistogram* /*histogram*/, float& g1, float& s1, float& g2,
                                 float& g3, float& s2, float& g4)
{
    const float* c = fCoefficients;
    g1 = TwoPopPeak(x, c + kH1);
    g2 = TwoPopPeak(x, c + kH2);
    g3 = TwoPopPeak(x, c + kH3);
    s1 = CCBroadenedS(x, c + kC0, c[kM1], c[kW1], c[kM2], c[kW2]);
    g4 = s2 = 0.0f;
    if (fDividing) {
        g4 = TwoPopPeak(x, c + kH4);
        s2 = CCBroadenedS(x, c + kD0, c[kM3], c[kW3], c[kM4], c[kW4]);
    }
    total = g1 + s1 + g2 + g3 + s2 + g4;
    return true;
}

// The total still holds the second population, so it exceeds g1 + s1 + g2 wherever that population
// adds something.
bool CCTwoPop::GetModelValue(float x, float& total, GHistogram* histogram, float& g1, float& s1, float& g2)
{
    float g3 = 0.0f, s2 = 0.0f, g4 = 0.0f;
    return GetAllModelValues(x, total, histogram, g1, s1, g2, g3, s2, g4);
}

float CCTwoPop::SValue(float x, float y)
{
    float s1 = 0.0f, s2 = 0.0f;
    AllSValues(x, y, s1, s2);
    return s1;
}

// The first S phase is left to the base class. The second is summed bucket by bucket with last
// left out: 100 to 103 adds buckets 100, 101 and 102. Without division it is 0.
float CCTwoPop::GetSPhaseTotals(GHistogram* histogram, SInt32 first, SInt32 last, bool second)
{
    if (!second) return CCModel::GetSPhaseTotals(histogram, first, last, false);
    if (!fDividing) return 0.0f;
    float sum = 0.0f;
    for (SInt32 i = first; i < last; ++i) {
        float total = 0.0f, g1 = 0.0f, s1 = 0.0f, g2 = 0.0f, g3 = 0.0f, s2 = 0.0f, g4 = 0.0f;
        GetAllModelValues(static_cast<float>(i), total, histogram, g1, s1, g2, g3, s2, g4);
        sum += s2;
    }
    return sum;
}

void CCTwoPop::GetSPhaseBounds(SInt32 nBuckets, SInt32& low, SInt32& high)
{
    const float* c = fCoefficients;
    PeakSPhaseBounds(nBuckets, c[kM1], c[kW1], c[kM2], c[kW2], low, high);
}

// For a single second G1, with means 200, 400 and 300 and widths 10, 15 and 12, low is 200 - 40 =
// 160 and high is 400 + 60 = 460, or the bucket count if that is smaller. Without a valid fit both
// limits stay untouched.
bool CCTwoPop::GetBoundary(GHistogram* histogram, float& low, float& high)
{
    if (!fValid) return false;
    const float* c = fCoefficients;
    const float nBuckets = static_cast<float>(histogram->GetNBuckets());
    low = std::max(0.0f, c[kM1] - 4.0f * c[kW1]);
    const float top = std::max(c[kM2], fDividing ? c[kM4] : c[kM3]);
    const float wide = std::max(c[kW2], c[kW3]);
    high = top + 4.0f * wide < nBuckets ? top + 4.0f * wide : nBuckets;
    return true;
}

bool CCTwoPop::GetModelAttribute(GHistogram* histogram, SInt16 code, bool split, SString& text)
{
    text.Clear();
    const char* name = kQyntelCCModelNames[fDividing ? kCCModelTwoDividing : kCCModelTwoPops];
    if (!fValid) return InvalidModelAttribute(code, split, name, text);
    const float* c = fCoefficients;
    const float events = static_cast<float>(histogram->GetTotal());
    float value = 0.0f;
    switch (code) {
        case kAttrPct2ndS: case kAttrPct2ndS1: case kAttrPct2ndS2: case kAttrPct2ndS3: case kAttrPct2ndS4:
            if (!fDividing) return false;
            GetSPhaseAttribute(histogram, code, split, text);
            return true;
        // A peak h * exp(-((x - m) / w)^2) has the area h * w * sqrt(pi). A height of 500 and a
        // width of 10 give about 8862 events, which is 44.3 percent of 20000.
        case kAttrPct2ndG1: value = c[kH3] * c[kW3] * kCCSqrtPi / events * 100.0f; break;
        case kAttrPct2ndG2:
            if (!fDividing) return false;
            value = c[kH4] * c[kW4] * kCCSqrtPi / events * 100.0f;
            break;
        case kAttr2ndG1Mean: value = c[kM3] / CCBucketsPerUnit(histogram); break;
        case kAttr2ndG2Mean:
            if (!fDividing) return false;
            value = c[kM4] / CCBucketsPerUnit(histogram);
            break;
        // The CV here is width over mean in percent, the inverse of the fixed CV step in
        // SetCrossReferencedParameters: a width of 12 at mean 300 is 4.
        case kAttr2ndG1CV: value = c[kW3] / c[kM3] * 100.0f; break;
        case kAttr2ndG2CV:
            if (!fDividing) return false;
            value = c[kW4] / c[kM4] * 100.0f;
            break;
        default: {
            const float nBuckets = static_cast<float>(histogram->GetNBuckets());
            const float aboveStart = std::max({0.0f, c[kM2], fDividing ? c[kM4] : 0.0f});
            return CCPeakModelAttribute(*this, histogram, code, split, name, c, std::min({nBuckets, c[kM1], c[kM3]}),
                                        aboveStart, text);
        }
    }
    text.Assign(value, 0);
    return true;
}

void CCTwoPop::DrawOtherComponents(SDimension16 size, float xLow, float xHigh, float yLow, float yHigh,
                                   GHistogram* histogram, bool fill)
{
    // The four curves are traced at the same places; each place is computed once.
    std::unordered_map<float, std::array<float, 7>> computed;
    // Makes the callback for one component. The callbacks refer to computed, so they must not
    // outlive this call. The cache is keyed on the exact float x and helps only when curves ask
    // for identical positions.
    auto component = [this, histogram, &computed](int which) {
        return [this, histogram, which, &computed](float x, float& value) {
            auto [at, fresh] = computed.try_emplace(x);
            std::array<float, 7>& out = at->second;
            if (fresh) GetAllModelValues(x, out[0], histogram, out[1], out[2], out[3], out[4], out[5], out[6]);
            value = out[size_t(which)];
            return true;
        };
    };
    // These index the array in the order of GetAllModelValues' outputs: total 0, g1 1, s1 2, g2 3,
    // g3 4, s2 5, g4 6. Reordering those parameters means changing these too.
    enum { kS1 = 2, kG3 = 4, kS2 = 5, kG4 = 6 };
    DrawTransientCurve(size, xLow, xHigh, yLow, yHigh, component(kS1), fill, kCCPattern4);
    DrawTransientCurve(size, xLow, xHigh, yLow, yHigh, component(kG3), fill, kCCPattern26);
    if (!fDividing) return;
    sPicGraph.PenSize(1, 1);
    DrawTransientCurve(size, xLow, xHigh, yLow, yHigh, component(kS2), fill, kCCPattern4);
    DrawTransientCurve(size, xLow, xHigh, yLow, yHigh, component(kG4), fill, kCCPattern6);
}

// ---- the fit --------------------------------------------------------------------------------------

UInt8 CCTwoPop::SecondG1MeanKind(const CCParameterOptions* o) const
{
    const UInt8 kind = CCSlotKind(o[kCCSlotSecondG1Mean]);
    return kind == BasedOnOther && !fDividing ? static_cast<UInt8>(NotFixed) : kind;
}

// Recomputes the coefficients that depend on others, in place. Means are settled before widths,
// because a width tied to a CV scales with its mean, and the clamps come last so that derived
// values pass through them too.
void CCTwoPop::SetCrossReferencedParameters(CCParameterOptions* o)
{
    float* c = fCoefficients;
    CCApplyPeakSlots(c, o);
    const CCParameterOptions& mean3 = o[kCCSlotSecondG1Mean];
    const UInt8 kind3 = SecondG1MeanKind(o);
    if (kind3 == BasedOnOther) c[kM3] = c[kM4] * mean3.value;
    else if (kind3 == WithinRange) c[kM3] = std::min(mean3.high, std::max(c[kM3], mean3.low));
    if (fDividing) {
        const CCParameterOptions& mean4 = o[kCCSlotSecondG2Mean];
        const UInt8 kind4 = CCSlotKind(mean4);
        if (kind4 == BasedOnOther) c[kM4] = c[kM3] * mean4.value;
        else if (kind4 == WithinRange) c[kM4] = std::min(mean4.high, std::max(c[kM4], mean4.low));
    }
    const CCParameterOptions& cv3 = o[kCCSlotSecondG1CV];
    // This keeps the CV of the first G1: width 10 at mean 200 becomes 15 at mean 300. A fixed CV
    // of 5 percent also gives 15 there.
    if (cv3.kind == BasedOnOther) c[kW3] = c[kW1] * c[kM3] / c[kM1];
    else if (cv3.kind == FixedToValue) c[kW3] = c[kM3] * cv3.value * 0.01f;
    if (fDividing) {
        const CCParameterOptions& cv4 = o[kCCSlotSecondG2CV];
        if (cv4.kind == BasedOnOther) c[kW4] = c[kW3] * c[kM4] / c[kM3];
        else if (cv4.kind == FixedToValue) c[kW4] = c[kM4] * cv4.value * 0.01f;
    }
    CCClampPeak(c + kH1);
    CCClampPeak(c + kH2);
    CCClampPeak(c + kH3);
    if (fDividing) CCClampPeak(c + kH4);
}

// A mean based on the second G2 needs c[kM4] to be estimated already, and ComputeModel orders its
// passes for that. The height is read from the bucket that holds the mean, so the mean must be set
// first.
bool CCTwoPop::EstimateSecondG1(GHistogram* histogram, const CCParameterOptions* o)
{
    float* c = fCoefficients;
    const CCParameterOptions& mean = o[kCCSlotSecondG1Mean];
    const UInt8 kind = SecondG1MeanKind(o);
    if (kind == BasedOnOther) {
        c[kM3] = c[kM4] * mean.value;
    } else if (kind == WithinRange) {
        c[kM3] = CCFullestInRange(histogram, mean.low, mean.high, c[kM3]);
    } else {
        // A free search keeps the latest peak seen and stops at the second one beyond 5. Peaks
        // listed as 3, 200, 300 and 400 give 300, while 3 and 200 alone give 200. With no peak the
        // mean stays 0 and the estimate fails.
        c[kM3] = 0.0f;
        int above5 = 0;
        for (const PeakInfoT& peak : CCHistogramPeaks(histogram)) {
            c[kM3] = peak.position;
            if (peak.position > 5.0f && ++above5 == 2) break;
        }
        if (c[kM3] == 0.0f) return false;
    }
    c[kH3] = histogram->GetValueAtBucket(TwoPopWhole(c[kM3]));
    CCEstimateWidth(histogram, o[kCCSlotSecondG1CV], c[kM3], c[kH3], c[kW1], c[kM1], true, c[kW3]);
    return true;
}

bool CCTwoPop::EstimateSecondG2(GHistogram* histogram, const CCParameterOptions* o)
{
    float* c = fCoefficients;
    const float nBuckets = static_cast<float>(histogram->GetNBuckets());
    const CCParameterOptions& mean = o[kCCSlotSecondG2Mean];
    const UInt8 kind = CCSlotKind(mean);
    if (kind == BasedOnOther) {
        c[kM4] = c[kM3] * mean.value;
    } else if (kind == WithinRange) {
        c[kM4] = CCFullestWhole(histogram, TwoPopWhole(mean.low), TwoPopWhole(std::min(mean.high, nBuckets)));
    } else if (SecondG1MeanKind(o) == BasedOnOther) {
        // The second G1 waits for this peak, so its mean cannot frame the search. Reading the list
        // backwards finds its last peak inside the histogram; the front one stands in if none is,
        // and an empty list fails.
        const std::vector<PeakInfoT> peaks = CCHistogramPeaks(histogram);
        c[kM4] = peaks.empty() ? 0.0f : peaks.front().position;
        for (auto peak = peaks.rbegin(); peak != peaks.rend(); ++peak) {
            if (peak->position < nBuckets) {
                c[kM4] = peak->position;
                break;
            }
        }
        if (c[kM4] == 0.0f) return false;
    } else {
        // G2 cells hold twice the DNA of G1 cells, so the search covers 1.75 to 2.25 times the G1
        // mean: 300 gives buckets 525 to 675, capped at the bucket count.
        c[kM4] = CCFullestWhole(histogram, TwoPopWhole(1.75f * c[kM3]), TwoPopWhole(std::min(2.25f * c[kM3], nBuckets)));
    }
    c[kH4] = histogram->GetValueAtBucket(TwoPopWhole(c[kM4]));
    CCEstimateWidth(histogram, o[kCCSlotSecondG2CV], c[kM4], c[kH4], c[kW3], c[kM3], false, c[kW4]);
    return true;
}

bool CCTwoPop::ComputeModel(GHistogram* histogram, CCParameterOptions* options)
{
    SAnimationCursor cursor(0, 0, 0, kTwoPopFittingTitle);
    cursor.SetTitle(kTwoPopEstimatesTitle);
    histogram->Smooth(-1, 0, histogram->GetNBuckets() - 1);
    if (!CCHasFitData(histogram) || histogram->GetTotal() < kCCMinFitEvents) return Fail(CCFitFailure::kTooFewEvents);
    SetNCoefficients(VariantCount());
    float* c = fCoefficients;
    auto crossReference = [&] { SetCrossReferencedParameters(options); };
    const CCFitFailure estimated = CCEstimateFirstPopulation(histogram, options, c, fDividing ? 1 : 0, crossReference);
    if (estimated != CCFitFailure::kNone) return Fail(estimated);

    // The second G2 goes first only when the second G1 derives from it: pass 0 then has g1 false
    // and pass 1 has it true. Without division there is one pass, for the G1.
    const bool g2First = fDividing && SecondG1MeanKind(options) == BasedOnOther;
    for (int pass = 0; pass < (fDividing ? 2 : 1); ++pass) {
        if (SAnimationCursor::AnyTick()) return Fail(CCFitFailure::kCancelled);
        const bool g1 = (pass == 0) != g2First;
        if (g1 && !EstimateSecondG1(histogram, options)) return Fail(CCFitFailure::kNoG1Peak);
        if (!g1 && !EstimateSecondG2(histogram, options)) return Fail(CCFitFailure::kNoG2Peak);
        crossReference();
    }

    // The S polynomial is estimated from data clear of both peaks. Means 200 and 400 with widths
    // 10 and 15 give buckets 230 to 355. With both widths at 30 the limits become 250 and 350, so
    // broad peaks cannot close the window.
    CCEstimateSLine(histogram, TwoPopWhole(std::min(c[kM1] + 3.0f * c[kW1], 1.25f * c[kM1])),
                    TwoPopWhole(std::max(c[kM2] - 3.0f * c[kW2], 1.75f * c[kM1])), c + kC0, nullptr);
    // Held coefficients get their values from crossReference rather than from the fit. A mean
    // within a range is not held, since it may move and is clamped instead. The second G2's
    // indices exist only among 18 coefficients, hence the test on fDividing.
    std::vector<bool> held(static_cast<size_t>(fNCoefficients), false);
    if (fDividing) {
        CCEstimateSLine(histogram, TwoPopWhole(std::min(c[kM3] + 3.0f * c[kW3], 1.25f * c[kM3])),
                        TwoPopWhole(std::max(c[kM4] - 3.0f * c[kW4], 1.75f * c[kM3])), c + kD0, nullptr);
        held[kW4] = options[kCCSlotSecondG2CV].kind != NotFixed;
        held[kM4] = options[kCCSlotSecondG2Mean].kind == BasedOnOther;
    }
    held[kW3] = options[kCCSlotSecondG1CV].kind != NotFixed;
    held[kM3] = SecondG1MeanKind(options) == BasedOnOther;
    held[kW2] = options[kCCSlotG2CV].kind != NotFixed;
    held[kM2] = options[kCCSlotG2Mean].kind == BasedOnOther;
    held[kW1] = options[kCCSlotG1CV].kind != NotFixed;
    held[kM1] = options[kCCSlotG1Mean].kind == BasedOnOther;
    const CCFitFailure fitted =
        CCFitAllCoefficients(histogram, c, fNCoefficients, held, {}, TwoPopValueDeriv, crossReference, cursor);
    return fitted == CCFitFailure::kNone ||
           Fail(fitted == CCFitFailure::kNotConverged && fDividing ? CCCollapsedFit(c, {kH1, kH2, kH3, kH4}, fitted)
                                                                   : CCCollapsedFit(c, {kH1, kH2, kH3}, fitted));
}

CCFitFailure CCTwoPop::CheckFit(GHistogram* histogram, const CCParameterOptions* options)
{
    // A second population is told from the first by its own G1: one that
    // the first's G1 covers is the same peak counted twice.
    const float* c = fCoefficients;
    // Means 200 and 215 with widths 10 and 12 are 15 apart, under the 22 needed, and fail; 200 and
    // 230 pass. The absolute values keep a negative width from lowering the limit.
    if (std::fabs(c[kM3] - c[kM1]) < std::fabs(c[kW1]) + std::fabs(c[kW3])) return CCFitFailure::kNoSecondG1Peak;
    const bool twice = CCG2SoughtFreely(options, kCCSlotG1Mean, kCCSlotG2Mean);
    if (fDividing) {
        const bool secondTwice = CCG2SoughtFreely(options, kCCSlotSecondG1Mean, kCCSlotSecondG2Mean);
        return CCCheckPeakFit(*this, histogram,
                              {{kH1, -1}, {kH2, kH1, twice}, {kH3, -1}, {kH4, kH3, secondTwice}},
                              {kAttrPctG1, kAttrPctG2, kAttrPct2ndG1, kAttrPct2ndG2},
                              {kAttrPctBelowG1, kAttrPctAboveG2}, true);
    }
    return CCCheckPeakFit(*this, histogram, {{kH1, -1}, {kH2, kH1, twice}, {kH3, -1}},
                          {kAttrPctG1, kAttrPctG2, kAttrPct2ndG1},
                          {kAttrPctBelowG1, kAttrPctAboveG2});
}
